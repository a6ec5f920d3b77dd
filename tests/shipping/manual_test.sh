#!/bin/sh
# SPDX-License-Identifier: MIT
# The manual page: no groff warnings on any output device, the build's
# version, every option --help lists, every exit status --help names, and a
# changelog entry for the version.
# Arguments: the built manual page, the program, the version, the changelog.
set -eu
manual=$1
program=$2
version=$3
changelog=$4
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for device in ascii utf8 ps; do
    warnings=$(groff -ww -z -man -T"$device" "$manual" 2>&1) || fail "groff -T$device failed"
    [ -z "$warnings" ] || fail "groff -T$device: $warnings"
done
grep -q "^\.TH CONFIGMAKER 1 .*\"ConfigMaker $version\"" "$manual" || fail "the .TH line does not carry $version"

# The page as a reader sees it, with its hyphens plain.
text=$(groff -man -Tascii -P-cbou "$manual" 2>/dev/null | sed 's/\xe2\x80\x90/-/g')
help=$("$program" --help)
for option in $(echo "$help" | grep -o -- '--[a-z][a-z-]*\|^ *-[a-zA-Z],' | tr -d ' ,' | sort -u); do
    echo "$text" | grep -q -- "$option" || fail "--help lists $option, the manual does not"
done
for code in $(echo "$help" | sed -n '/^Exit status:/,/^$/p' | grep -o '^  [0-9][0-9+N-]*' | tr -d ' '); do
    case $code in
    *-*) first=${code%-*}; last=${code#*-}
        for c in "$first" "$last"; do
            echo "$text" | grep -q "^       $c " || fail "exit status $c of --help is not in the manual"
        done ;;
    128+N) echo "$text" | grep -q "^       128+n " || fail "exit status 128+N is not in the manual" ;;
    *) echo "$text" | grep -q "^       $code " || fail "exit status $code of --help is not in the manual" ;;
    esac
done

grep -q "^## \[$version\] - [0-9-]\+$" "$changelog" || fail "CHANGELOG.md has no entry for $version"

[ "$failures" = 0 ]
