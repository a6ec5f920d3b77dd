#!/bin/sh
# SPDX-License-Identifier: MIT
# Times the Windows program's start on the Win32 console under wine: the
# console_start benchmark in a wineconsole window on an Xvfb display of its
# own, in a wine prefix of its own, both gone at the end. Prints the medians
# and the ratio of the first screen to --version's whole run.
#   sh bench/windows/console_start_bench.sh BUILD-DIR [ROUNDS]
set -eu
build=$(cd "${1:?the Windows build directory}" && pwd)
rounds=${2:-20}
for tool in Xvfb wine wineconsole wineserver winepath; do
    command -v "$tool" >/dev/null || { echo "console_start_bench: needs $tool" >&2; exit 2; }
done
scratch=$(mktemp -d)
display=57
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all DISPLAY=":$display"
cleanup() {
    wineserver -k 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1
mkdir "$scratch/work"
cp "$build/configmaker.exe" "$build/bench/windows/console_start.exe" "$scratch/work/"
cd "$scratch/work"
wineconsole console_start.exe "$(winepath -w "$scratch/work/configmaker.exe")" \
    "$(winepath -w "$scratch/results.txt")" "$rounds" >/dev/null 2>&1 || status=$?
cat "$scratch/results.txt"
exit "${status:-0}"
