#!/bin/sh
# SPDX-License-Identifier: MIT
# The manual page: no groff warnings on any output device and nothing for
# mandoc's checker, the standard sections in the order of man-pages(7), the
# build's version and date, where bugs go and where the documents are,
# every option --help lists, every exit status --help names and every one
# the manual lists in --help; and a changelog with an Unreleased section and
# the version's entry of the same date.
# Arguments: the built manual page, the program, the version, the date, the
# changelog, the bug-report address, the home page and the documents'
# directory the build was configured with.
set -eu
manual=$1
program=$2
version=$3
date=$4
changelog=$5
bug_report=$6
home_page=$7
docdir=$8
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for device in ascii utf8 ps; do
    warnings=$(groff -ww -z -man -T"$device" "$manual" 2>&1) || fail "groff -T$device failed"
    [ -z "$warnings" ] || fail "groff -T$device: $warnings"
done
status=0
lint=$(mandoc -T lint -W style "$manual" 2>&1) || status=$?
[ -z "$lint" ] && [ "$status" = 0 ] || fail "mandoc -T lint ($status): $lint"
grep -q "^\.TH CONFIGMAKER 1 $date \"ConfigMaker $version\"" "$manual" || fail "the .TH line does not carry $version of $date"

# The sections man-pages(7) names, in its order; the page's own sections
# may stand between them.
order="NAME SYNOPSIS CONFIGURATION DESCRIPTION OPTIONS EXIT_STATUS RETURN_VALUE ERRORS ENVIRONMENT FILES ATTRIBUTES
VERSIONS STANDARDS HISTORY NOTES CAVEATS BUGS EXAMPLES AUTHORS REPORTING_BUGS COPYRIGHT SEE_ALSO"
headings=$(sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$manual" | tr ' ' _)
last=0
for heading in $headings; do
    position=$(echo $order | tr ' ' '\n' | grep -nx "$heading" | cut -d: -f1)
    [ -n "$position" ] || continue
    [ "$position" -gt "$last" ] || fail "section $heading stands after a section man-pages(7) puts behind it"
    last=$position
done
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS EXIT_STATUS ENVIRONMENT FILES BUGS REPORTING_BUGS SEE_ALSO; do
    echo "$headings" | grep -qx "$heading" || fail "no section $heading"
done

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

section() { echo "$text" | sed -n "/^$1\$/,/^[A-Z]/p" | sed '1d;$d'; }
# And the other way round: every exit status the manual lists is in --help.
for code in $(section "EXIT STATUS" | grep -o '^       [0-9][0-9+n]*  ' | tr -d ' '); do
    [ "$code" = 128+n ] && code=128+N
    echo "$help" | sed -n '/^Exit status:/,/^$/p' | grep -q "^  $code " || fail "exit status $code of the manual is not in --help"
done
section "REPORTING BUGS" | grep -qF "$bug_report" || fail "REPORTING BUGS does not name $bug_report"
section "REPORTING BUGS" | grep -qF "$home_page" || fail "REPORTING BUGS does not name $home_page"
section "SEE ALSO" | grep -qF "$docdir/" || fail "SEE ALSO does not name $docdir/"
echo "$help" | grep -qF "$bug_report" || fail "--help does not name $bug_report"

# The changelog: what is not released yet first, then each release, newest
# first, this one with the project's date.
first=$(grep '^## ' "$changelog" | head -n 1)
[ "$first" = "## [Unreleased]" ] || fail "CHANGELOG.md does not begin with an Unreleased section: $first"
grep -qx "## \[$version\] - $date" "$changelog" || fail "CHANGELOG.md has no entry for $version of $date"
dates=$(sed -n 's/^## \[[0-9.]*\] - \([0-9-]*\)$/\1/p' "$changelog")
[ "$dates" = "$(echo "$dates" | sort -r)" ] || fail "CHANGELOG.md's releases are not newest first: $dates"
[ "$(grep -c '^## \[[0-9]' "$changelog")" = "$(echo "$dates" | wc -l)" ] || fail "CHANGELOG.md has a release without its date"

[ "$failures" = 0 ]
