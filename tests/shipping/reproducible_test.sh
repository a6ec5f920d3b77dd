#!/bin/sh
# SPDX-License-Identifier: MIT
# Two builds of the same sources give the same package, byte for byte: the
# package the first build left, against a second build from a copy of the
# sources in another directory, built later, in another time zone, with
# another umask and in another locale. The second build is given
# SOURCE_DATE_EPOCH from the last commit, as a packager's build would be,
# where the first found it itself.
# Arguments: the source directory, the test build's directory (left out of
# the copy, wherever it is), the first build's output directory, a
# directory for the second build, then the cmake settings both builds use.
set -eu
source=$(cd "$1" && pwd -P)
build=$(cd "$2" && pwd -P)
first=$3
work=$4
shift 4
trap 'rm -rf "$work"' EXIT
rm -rf "$work"
mkdir -p "$work/src"
case $build in
"$source"/*) inside="--exclude=./${build#"$source"/}" ;;
*) inside="--exclude=./build" ;;
esac
(cd "$source" && tar -c --exclude='./build*' --exclude=./.git "$inside" .) | (cd "$work/src" && tar -x)
epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null || true)
[ -z "$epoch" ] || export SOURCE_DATE_EPOCH="$epoch"
sleep 1
(umask 027 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 sh "$(dirname "$0")/package_build.sh" "$work/src" "$work/out" "$@")

one=$(ls "$first"/package/*.deb)
two=$(ls "$work"/out/package/*.deb)
[ "$(basename "$one")" = "$(basename "$two")" ] || { echo "FAIL: $(basename "$one") against $(basename "$two")" >&2; exit 1; }
cmp -s "$one" "$two" && exit 0

# Where they differ: the archive's headers and members, its file list,
# then its files.
echo "FAIL: two builds of the same sources give different packages" >&2
mkdir "$work/a" "$work/b"
(cd "$work/a" && ar x "$one" && dpkg-deb -R "$one" root && dpkg-deb -c "$one" >list)
(cd "$work/b" && ar x "$two" && dpkg-deb -R "$two" root && dpkg-deb -c "$two" >list)
ar tv "$one" >"$work/a/headers"
ar tv "$two" >"$work/b/headers"
diff "$work/a/headers" "$work/b/headers" >&2 || true
for member in debian-binary control.tar.gz data.tar.gz; do
    cmp -s "$work/a/$member" "$work/b/$member" || echo "  the archive's $member differs" >&2
done
diff "$work/a/list" "$work/b/list" >&2 || true
diff -r "$work/a/root" "$work/b/root" >&2 || true
exit 1
