#!/bin/sh
# SPDX-License-Identifier: MIT
# The Windows ZIP as shipped: exactly the program and its documents under
# one folder named for the version; the text files the sources' with CR LF
# line ends, the picture as it stands; the program a 64-bit console
# program without debugging symbols that needs no DLL beside it.
#
#   zip_test.sh ZIP SOURCE_DIR VERSION OBJDUMP CMAKE WORKDIR
set -u
zip=$1 source=$2 version=$3 objdump=$4 cmake=$5 work=$6
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

rm -rf "$work" && mkdir -p "$work" || exit 2
trap 'rm -rf "$work"' EXIT
top=configmaker-$version-win64
(cd "$work" && "$cmake" -E tar xf "$zip") || {
    echo "FAIL: cannot unpack $zip"
    exit 1
}

expected=$(printf '%s\n' bin/ bin/configmaker.exe README.md LICENSE.txt CHANGELOG.md \
    docs/ docs/WINDOWS.md docs/TERMINALS.md docs/screen.svg | sed "s|^|$top/|" | LC_ALL=C sort)
listed=$("$cmake" -E tar tf "$zip" | LC_ALL=C sort)
[ "$listed" = "$expected" ] || fail "the ZIP holds
$listed
instead of
$expected"

# Each text file is its source line for line, every line ending in CR LF.
for pair in README.md:README.md LICENSE:LICENSE.txt CHANGELOG.md:CHANGELOG.md \
    docs/WINDOWS.md:docs/WINDOWS.md docs/TERMINALS.md:docs/TERMINALS.md; do
    from=${pair%%:*} to=${pair#*:}
    sed 's/$/\r/' "$source/$from" >"$work/expected"
    cmp -s "$work/expected" "$work/$top/$to" || fail "$to is not $from with CR LF line ends"
done
cmp -s "$source/docs/screen.svg" "$work/$top/docs/screen.svg" || fail "docs/screen.svg is not the source's"
# Every relative link of a document leads to a file in the ZIP.
for document in README.md CHANGELOG.md docs/WINDOWS.md docs/TERMINALS.md; do
    for link in $(grep -o '](\([^)#]*\)[)#]' "$work/$top/$document" | sed 's/^](//; s/[)#]$//'); do
        case $link in http*://* | mailto:* | '') continue ;; esac
        [ -e "$(dirname "$work/$top/$document")/$link" ] || fail "$document links $link, which is not in the ZIP"
    done
done

exe=$work/$top/bin/configmaker.exe
headers=$("$objdump" -p "$exe") || {
    echo "FAIL: bin/configmaker.exe is no Windows program"
    exit 1
}
echo "$headers" | grep -q 'file format pei-x86-64' || fail "bin/configmaker.exe is not a 64-bit program"
echo "$headers" | grep -q 'Subsystem.*(Windows CUI)' || fail "bin/configmaker.exe is not a console program"
"$objdump" -h "$exe" | grep -q '\.debug' && fail "bin/configmaker.exe keeps its debugging symbols"
# Only DLLs that come with Windows: the C++ runtime and the threads are
# linked in, so that nothing has to be installed beside the program.
for dll in $(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r'); do
    case $(echo "$dll" | tr 'A-Z' 'a-z') in
    kernel32.dll | user32.dll | msvcrt.dll | advapi32.dll | shell32.dll) ;;
    *) fail "bin/configmaker.exe needs $dll, which Windows does not have" ;;
    esac
done
size=$(wc -c <"$exe")
echo "bin/configmaker.exe: $size bytes"
[ $failed -eq 0 ] && echo "the ZIP is as it should be"
exit $failed
