#!/bin/sh
# SPDX-License-Identifier: MIT
# The Windows installer as shipped, under wine in a prefix of its own:
# installed silently (/S) into Program Files, listed for uninstalling, its
# bin folder on the system PATH (read back from the registry), the installed
# configmaker.exe found through that PATH from another folder and answering
# --version; then uninstalled silently, and nothing of it left: no file, no
# registry entry, the PATH as before.
#
#   installer_test.sh INSTALLER VERSION WORKDIR
set -u
installer=$1 version=$2 work=$3
failed=0
# printf, not echo: the messages hold Windows paths, whose backslashes
# echo would read as escapes.
fail() {
    printf 'FAIL: %s\n' "$*"
    failed=1
}

rm -rf "$work" && mkdir -p "$work/elsewhere" "$work/tmp" || exit 2
# The server's socket and lock go under TMPDIR, where it leaves them.
export WINEPREFIX=$work/prefix WINEDEBUG=-all TMPDIR=$work/tmp
# No Start-menu entries or icons in the user's home; no prompts for the
# .NET and HTML runtimes the prefix does not need.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
trap 'wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
wineboot -i >/dev/null 2>&1 || {
    echo "FAIL: wine cannot make a prefix"
    exit 1
}

environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ConfigMaker'
folder='C:\Program Files\ConfigMaker'
unix_folder="$WINEPREFIX/drive_c/Program Files/ConfigMaker"
# A value from the registry, as reg prints it.
value() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }
on_path() { value "$environment" PATH | tr ';' '\n' | grep -qixF "$folder\\bin"; }
files() { (cd "$WINEPREFIX/drive_c" && find . | LC_ALL=C sort); }

files >"$work/files-before"
path_before=$(value "$environment" PATH)

wine "$installer" /S
code=$?
[ $code -eq 0 ] || fail "the silent install ended with $code"
for f in bin/configmaker.exe Uninstall.exe README.md LICENSE.txt CHANGELOG.md docs/WINDOWS.md; do
    [ -f "$unix_folder/$f" ] || fail "$folder\\$f is not installed"
done
[ "$(value "$uninstall_key" DisplayName)" = "ConfigMaker $version" ] ||
    fail "no \"ConfigMaker $version\" among the programs to uninstall"
[ "$(value "$uninstall_key" UninstallString)" = "\"$folder\\Uninstall.exe\"" ] ||
    fail "the uninstaller is not registered as $folder\\Uninstall.exe"
on_path || fail "$folder\\bin is not on the system PATH: $(value "$environment" PATH)"

# A new console finds the program by name alone, through that PATH.
answer=$(cd "$work/elsewhere" && wine cmd /c configmaker --version 2>&1 | tr -d '\r' | head -n 1)
[ "$answer" = "configmaker $version" ] || fail "configmaker --version in a new console gave: $answer"

wine "$folder\\Uninstall.exe" /S
code=$?
[ $code -eq 0 ] || fail "the silent uninstall ended with $code"
# The uninstaller runs on as a copy of itself, and takes the PATH entry off
# last.
waited=0
while on_path && [ $waited -lt 100 ]; do
    sleep 0.2
    waited=$((waited + 1))
done
on_path && fail "$folder\\bin is still on the system PATH"
[ "$(value "$environment" PATH)" = "$path_before" ] ||
    fail "the PATH is not as before: $(value "$environment" PATH) instead of $path_before"
# The registry is on disk once the server has stopped.
wineserver -k
files >"$work/files-after"
# The uninstaller's copy of itself in the temporary folder goes at the next
# start of Windows, as NSIS has it.
left=$(LC_ALL=C comm -13 "$work/files-before" "$work/files-after" | grep -v '^\./users/[^/]*/Temp/~nsu[^/]*\.tmp\(/Un\.exe\)\{0,1\}$')
[ -z "$left" ] || fail "left after the uninstall: $left"
[ -e "$unix_folder" ] && fail "$folder is still there"
grep -il configmaker "$WINEPREFIX"/*.reg >/dev/null &&
    fail "the registry still names configmaker: $(grep -ih configmaker "$WINEPREFIX"/*.reg | head -n 5)"

[ $failed -eq 0 ] && echo "installed, run through the PATH and uninstalled, nothing left"
exit $failed
