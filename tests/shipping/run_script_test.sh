#!/bin/sh
# SPDX-License-Identifier: MIT
# scripts/run as the README has an operator use it: started from another
# directory on a checkout that was never built, it says that it builds,
# builds into the checkout's own build/, and runs the program in the caller's
# directory; a second start builds nothing and says nothing.
# Arguments: the source directory and the version the build carries.
set -eu
source=$1
version=$2
work=$(mktemp -d /tmp/configmaker-run-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mkdir "$work/checkout" "$work/here"
(cd "$source" && tar -c --exclude='./build*' --exclude=./.git .) | (cd "$work/checkout" && tar -x)

cd "$work/here"
"$work/checkout/scripts/run" --version >"$work/out" 2>"$work/err" || fail "the first start failed: $(cat "$work/err")"
grep -qx "building ConfigMaker…" "$work/err" || fail "no build message on standard error: $(cat "$work/err")"
head -n 1 "$work/out" | grep -qx "configmaker $version" || fail "first start: $(head -n 1 "$work/out")"
[ -x "$work/checkout/build/configmaker" ] || fail "not built into the checkout's build/"
[ -z "$(ls -A "$work/here")" ] || fail "the caller's directory changed: $(ls -A "$work/here")"

"$work/checkout/scripts/run" --version >"$work/out" 2>"$work/err" || fail "the second start failed"
[ ! -s "$work/err" ] || fail "the second start wrote to standard error: $(cat "$work/err")"
head -n 1 "$work/out" | grep -qx "configmaker $version" || fail "second start: $(head -n 1 "$work/out")"

[ "$failures" = 0 ]
