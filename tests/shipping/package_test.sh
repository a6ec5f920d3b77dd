#!/bin/sh
# SPDX-License-Identifier: MIT
# The install and the Debian package, as an operator and a packager meet
# them: cmake --install into a prefix; cpack -G DEB, its file list and control
# fields, the unpacked program's --version and its documents.
# Arguments: the build directory and the version the build carries.
set -eu
build=$1
version=$2
work=$(mktemp -d /tmp/configmaker-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# cmake --install: exactly the program, the manual page and the documents.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
expected="bin/configmaker
share/doc/configmaker/CHANGELOG.md
share/doc/configmaker/LICENSE
share/doc/configmaker/README.md
share/doc/configmaker/TERMINALS.md
share/man/man1/configmaker.1"
installed=$(cd "$work/prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$installed" = "$expected" ] || fail "cmake --install gave: $installed"
[ -x "$work/prefix/bin/configmaker" ] || fail "bin/configmaker is not executable"
"$work/prefix/bin/configmaker" --version | head -n 1 | grep -qx "configmaker $version" ||
    fail "installed --version is not configmaker $version"
grep -q "^\.TH CONFIGMAKER 1 .*\"ConfigMaker $version\"" "$work/prefix/share/man/man1/configmaker.1" ||
    fail "the installed manual page does not carry $version"

# The package.
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log" >&2
    fail "cpack -G DEB failed"
    exit 1
}
arch=$(dpkg --print-architecture)
deb="$work/package/configmaker_${version}_${arch}.deb"
[ -f "$deb" ] || { fail "no $(basename "$deb"): $(ls "$work/package")"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = configmaker ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
echo "$(field Maintainer)" | grep -q '^[^<]\+ <[^@ ]\+@[^> ]\+>$' || fail "Maintainer: $(field Maintainer)"
# Found from the binary by dpkg-shlibdeps: the terminfo library and the C library.
echo "$(field Depends)" | grep -q 'libtinfo[0-9]' || fail "Depends lacks libtinfo: $(field Depends)"
echo "$(field Depends)" | grep -q 'libc6' || fail "Depends lacks libc6: $(field Depends)"
# A summary line, then one paragraph of continuation lines, none too long.
description=$(field Description)
[ "$(echo "$description" | wc -l)" -ge 3 ] || fail "Description is not a summary and a paragraph"
echo "$description" | tail -n +2 | grep -q '^ *\.$' && fail "Description has more than one paragraph"
echo "$description" | awk 'length > 80 { bad = 1 } END { exit bad }' || fail "Description has lines over 80 characters"

# The same files, with the documents as Debian's policy has them: the manual
# page and the changelog compressed, the licence as the copyright file.
packaged="usr/bin/configmaker
usr/share/doc/configmaker/README.md
usr/share/doc/configmaker/TERMINALS.md
usr/share/doc/configmaker/changelog.gz
usr/share/doc/configmaker/copyright
usr/share/man/man1/configmaker.1.gz"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | LC_ALL=C sort)
[ "$files" = "$packaged" ] || fail "package files: $files"

# Unpacked into a root of its own, the program runs and the documents read
# as the installed ones.
dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/configmaker" --version >"$work/version" || fail "the unpacked program's --version failed"
head -n 1 "$work/version" | grep -qx "configmaker $version" || fail "unpacked --version: $(head -n 1 "$work/version")"
packed=$work/root/usr/share
gzip -dc "$packed/man/man1/configmaker.1.gz" | cmp -s - "$work/prefix/share/man/man1/configmaker.1" ||
    fail "the packaged manual page is not the installed one"
gzip -dc "$packed/doc/configmaker/changelog.gz" | cmp -s - "$work/prefix/share/doc/configmaker/CHANGELOG.md" ||
    fail "the packaged changelog is not CHANGELOG.md"
cmp -s "$packed/doc/configmaker/copyright" "$work/prefix/share/doc/configmaker/LICENSE" ||
    fail "the packaged copyright file is not the licence"
# Compressed without a name or time stamp, so the same sources give the same bytes.
[ "$(od -An -tu1 -j4 -N4 "$packed/man/man1/configmaker.1.gz" | tr -d ' ')" = 0000 ] ||
    fail "the manual page's gzip header carries a time stamp"

[ "$failures" = 0 ]
