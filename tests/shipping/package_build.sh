#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package as a packager does, in a build of its own: the
# Debian build of the program only (no tests), then cpack. The other
# package tests take the package it leaves in OUT/package. One compile job:
# the suite's timing tests run beside it.
# Arguments: the source directory, the output directory, then cmake
# settings for the configure step.
set -eu
source=$1
out=$2
shift 2
mkdir -p "$out"
log=$out/build.log
if ! { cmake -S "$source" -B "$out/build" -DCONFIGMAKER_TESTS=OFF -DCONFIGMAKER_DEBIAN_PACKAGE=ON "$@" &&
    cmake --build "$out/build" --target configmaker -j1 &&
    (cd "$out/build" && cpack -B "$out/package"); } >"$log" 2>&1; then
    cat "$log" >&2
    echo "FAIL: the package build in $out failed" >&2
    exit 1
fi
