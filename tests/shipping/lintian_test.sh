#!/bin/sh
# SPDX-License-Identifier: MIT
# The package as Debian's lintian reviews it, with every check it has
# (experimental, informational and pedantic ones too) and no overrides:
# any error or warning fails, and so does every other note that is not
# allowed, by name, in cmake/packaging.cmake (CONFIGMAKER_LINTIAN_ALLOWED,
# where each has its reason).
# Arguments: the directory that holds the package, then the allowed tags.
set -eu
deb=$(ls "$1"/*.deb)
shift
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

command -v lintian >/dev/null || { fail "lintian is not installed (scripts/test installs it)"; exit 1; }
# lintian leaves files of its own (mldbm-elf-*) in the temporary directory:
# it is given one of the test's, removed with all it holds at the end.
scratch=$(mktemp -d /tmp/configmaker-lintian-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
status=0
report=$(TMPDIR=$scratch lintian --no-cfg --ignore-lintian-env --no-override --color never -EvIL +pedantic "$deb" 2>&1) || status=$?
# lintian's own failures (not a tag: it could not check the package) are
# told apart from its verdict by the tag lines.
tags=$(echo "$report" | grep '^[A-Z]: ' || true)
[ "$status" = 0 ] || [ -n "$tags" ] || fail "lintian failed ($status): $report"
allowed=" $* "
newline='
'
IFS=$newline
for line in $tags; do
    level=${line%%:*}
    tag=$(echo "$line" | awk '{ print $3 }')
    case $level in
    E | W) fail "lintian: $line" ;;
    N) ;;
    *) case $allowed in
        *" $tag "*) echo "allowed: $line" ;;
        *) fail "lintian: $line (not allowed in cmake/packaging.cmake)" ;;
        esac ;;
    esac
done
unset IFS

[ "$failures" = 0 ]
