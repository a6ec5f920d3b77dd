#!/bin/sh
# SPDX-License-Identifier: MIT
# The install and the Debian package, as an operator and a packager meet
# them: cmake --install --strip into a prefix; the package that
# package_build.sh made, its file list, modes, times and control fields, the
# unpacked program and its documents in Debian's forms.
# Arguments: the test build's directory, the source directory, the version
# and date the project carries, the package build's output directory, and
# the bug-report address and home page that build was configured with.
set -eu
build=$1
source=$2
version=$3
date=$4
packaged=$5
bug_report=$6
home_page=$7
work=$(mktemp -d /tmp/configmaker-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# The manual page as a reader sees it, hyphens plain.
manual_text() { groff -man -Tascii -P-cbou "$1" 2>/dev/null | sed 's/\xe2\x80\x90/-/g'; }
# Every relative link of a Markdown document leads to a file beside it (or
# to the file compressed, in the package).
check_links() {
    for document in "$@"; do
        name=${document%.gz}
        case $document in *.gz) text=$(gzip -dc "$document") ;; *) text=$(cat "$document") ;; esac
        for link in $(echo "$text" | grep -o '](\([^)#]*\)[)#]' | sed 's/^](//; s/[)#]$//'); do
            case $link in http*://* | mailto:* | '') continue ;; esac
            target=$(dirname "$name")/$link
            [ -e "$target" ] || [ -e "$target.gz" ] || fail "$(basename "$name") links $link, which is not installed"
        done
    done
}

# The Ansible collection's files, as it is installed and packaged.
collection=share/ansible/collections/ansible_collections/configmaker/bbs
collection_files="$collection/README.md
$collection/examples/configure-nodes.yml
$collection/examples/nodes.yml
$collection/galaxy.yml
$collection/meta/runtime.yml
$collection/plugins/module_utils/configmaker.py
$collection/plugins/modules/configmaker_records.py
$collection/plugins/modules/configmaker_records_info.py"

# cmake --install --strip: exactly the program, the manual page, the
# documents, the documents where the README's links expect them, and the
# collection.
cmake --install "$build" --prefix "$work/prefix" --strip >/dev/null
expected="bin/configmaker
$collection_files
share/doc/configmaker/CHANGELOG.md
share/doc/configmaker/LICENSE
share/doc/configmaker/README.md
share/doc/configmaker/docs/TERMINALS.md
share/doc/configmaker/docs/screen.svg
share/man/man1/configmaker.1"
installed=$(cd "$work/prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$installed" = "$expected" ] || fail "cmake --install gave: $installed"
[ -x "$work/prefix/bin/configmaker" ] || fail "bin/configmaker is not executable"
readelf -S "$work/prefix/bin/configmaker" | grep -q '\.debug_\|\.symtab' && fail "cmake --install --strip left symbols in bin/configmaker"
"$work/prefix/bin/configmaker" --version | head -n 1 | grep -qx "configmaker $version" ||
    fail "installed --version is not configmaker $version"
grep -q "^\.TH CONFIGMAKER 1 $date \"ConfigMaker $version\"" "$work/prefix/share/man/man1/configmaker.1" ||
    fail "the installed manual page does not carry $version of $date"
manual_text "$work/prefix/share/man/man1/configmaker.1" | grep -qF "$work/prefix/share/doc/configmaker/" ||
    fail "the installed manual page does not name the documents under $work/prefix"
check_links "$work/prefix/share/doc/configmaker/README.md" "$work/prefix/share/doc/configmaker/docs/TERMINALS.md"

# The package.
arch=$(dpkg --print-architecture)
deb="$packaged/package/configmaker_${version}_${arch}.deb"
[ -f "$deb" ] || { fail "no $(basename "$deb"): $(ls "$packaged/package")"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = configmaker ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ "$(field Homepage)" = "$home_page" ] || fail "Homepage: $(field Homepage)"
maintainer=$(field Maintainer)
echo "$maintainer" | grep -q '^[^<]\+ <[^@ ]\+@[^> ]\+>$' || fail "Maintainer: $maintainer"
# Found from the binary by dpkg-shlibdeps: the terminfo library and the C library.
echo "$(field Depends)" | grep -q 'libtinfo[0-9]' || fail "Depends lacks libtinfo: $(field Depends)"
echo "$(field Depends)" | grep -q 'libc6' || fail "Depends lacks libc6: $(field Depends)"
[ "$(field Suggests)" = ansible-core ] || fail "Suggests: $(field Suggests)"
# A summary line, then one paragraph of continuation lines, none too long.
description=$(field Description)
[ "$(echo "$description" | wc -l)" -ge 3 ] || fail "Description is not a summary and a paragraph"
echo "$description" | tail -n +2 | grep -q '^ *\.$' && fail "Description has more than one paragraph"
echo "$description" | awk 'length > 80 { bad = 1 } END { exit bad }' || fail "Description has lines over 80 characters"

# The installed files, with the documents as Debian's policy has them:
# Debian's changelog and the project's, the manual page and every document
# over 4 kB compressed, the licence as the copyright file.
listing=$(dpkg-deb -c "$deb")
files=$(echo "$listing" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | LC_ALL=C sort)
docs=usr/share/doc/configmaker
for name in usr/bin/configmaker usr/share/man/man1/configmaker.1.gz $docs/changelog.gz $docs/CHANGELOG.md.gz \
    $docs/copyright $docs/docs/screen.svg; do
    echo "$files" | grep -qx "$name" || fail "the package lacks $name"
done
for name in README.md docs/TERMINALS.md; do
    echo "$files" | grep -qx "$docs/$name\(\.gz\)\?" || fail "the package lacks $docs/$name"
done
for name in $collection_files; do
    echo "$files" | grep -qx "usr/$name" || fail "the package lacks usr/$name"
done
[ "$(echo "$files" | wc -l)" = $((8 + $(echo "$collection_files" | wc -l))) ] || fail "package files: $files"
# Debian's rule is for /usr/share/doc: the collection's README stays as
# ansible-galaxy reads it.
echo "$listing" | awk '$6 ~ /^\.\/usr\/share\/doc\/.*\.md$/ && $3 > 4096 { print; bad = 1 } END { exit bad }' >&2 ||
    fail "the documents above are over 4 kB and not compressed"
echo "$listing" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" || $1 ~ /^-/ && $1 != "-rw-r--r--" && $6 != "./usr/bin/configmaker" ||
        $6 == "./usr/bin/configmaker" && $1 != "-rwxr-xr-x" || $2 != "root/root" { print; bad = 1 } END { exit bad }' >&2 ||
    fail "the package's modes or owners above are not Debian's"
# Every time in the archive is the sources' last change.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null || date -u -d "$date" +%s)}
stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
times=$(TZ=UTC dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -t --full-time -v | awk '{ print $4 " " $5 }' | sort -u)
[ "$times" = "$stamp" ] || fail "the archive's times are not $stamp: $times"

# Unpacked into a root of its own, the program runs and names where bugs go.
dpkg-deb -x "$deb" "$work/root"
program=$work/root/usr/bin/configmaker
"$program" --version >"$work/version" || fail "the unpacked program's --version failed"
head -n 1 "$work/version" | grep -qx "configmaker $version" || fail "unpacked --version: $(head -n 1 "$work/version")"
for option in --help --version; do
    "$program" $option | grep -qF "$bug_report" || fail "$option does not name $bug_report"
    "$program" $option | grep -qF "<$home_page>" || fail "$option does not name <$home_page>"
done
readelf -S "$program" | grep -q '\.comment' && fail "the packaged program has a .comment section"

# The packaged collection is found where Ansible looks on the machine it
# runs on, and builds into a tarball to install elsewhere, as the README
# has it.
ansible_env="HOME=$work/home ANSIBLE_CONFIG=$work/ansible.cfg ANSIBLE_COLLECTIONS_PATH=$work/root/usr/share/ansible/collections"
mkdir "$work/home" && : >"$work/ansible.cfg"
for module in configmaker_records configmaker_records_info; do
    env $ansible_env ansible-doc "configmaker.bbs.$module" 2>&1 | grep -q "RETURN VALUES:" ||
        fail "ansible-doc does not find configmaker.bbs.$module in the package"
done
env $ansible_env ansible-galaxy collection build "$work/root/usr/$collection" --output-path "$work/built" >/dev/null 2>&1 &&
    [ -f "$work/built/configmaker-bbs-$version.tar.gz" ] ||
    fail "the packaged collection does not build into configmaker-bbs-$version.tar.gz"

# The manual page: compressed without a name or time stamp, naming the
# package's documents and where bugs go.
page=$work/root/usr/share/man/man1/configmaker.1.gz
[ "$(od -An -tu1 -j3 -N5 "$page" | tr -s ' ')" = " 0 0 0 0 0" ] || fail "the manual page's gzip header carries a name or a time stamp"
gzip -dc "$page" >"$work/configmaker.1"
text=$(manual_text "$work/configmaker.1")
echo "$text" | grep -qF "/usr/share/doc/configmaker/" || fail "the packaged manual page does not name /usr/share/doc/configmaker/"
echo "$text" | grep -qF "/usr/local" && fail "the packaged manual page names /usr/local"
echo "$text" | sed -n '/^REPORTING BUGS/,/^[A-Z]/p' | grep -qF "$bug_report" ||
    fail "the packaged manual page's REPORTING BUGS does not name $bug_report"

# Debian's changelog in Debian's form, from the project's version and date.
gzip -dc "$work/root/$docs/changelog.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] || fail "changelog.gz is not for $version"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Date)" = "$(date -u -R -d "$date")" ] || fail "changelog.gz is not of $date"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Maintainer)" = "$maintainer" ] || fail "changelog.gz's maintainer is not $maintainer"
gzip -dc "$work/root/$docs/CHANGELOG.md.gz" | cmp -s - "$source/CHANGELOG.md" || fail "CHANGELOG.md.gz is not CHANGELOG.md"

# The copyright file in Debian's machine-readable form, with the licence's
# own words.
copyright=$work/root/$docs/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright: no Format line"
grep -qx "Source: $home_page" "$copyright" || fail "copyright: no Source: $home_page"
grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$source/LICENSE")" "$copyright" || fail "copyright: not the licence's holders"
sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' >"$work/licence"
tail -n +5 "$source/LICENSE" | cmp -s - "$work/licence" || fail "copyright: the licence text is not LICENSE's"

check_links "$work/root/$docs"/README.md* "$work/root/$docs"/docs/TERMINALS.md*

[ "$failures" = 0 ]
