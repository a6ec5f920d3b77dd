#!/bin/sh
# SPDX-License-Identifier: MIT
# The README's screen picture is the program's own screen as it is now: the
# tool's output today equals the picture in the repository.
# Arguments: the tool and the picture.
set -eu
tool=$1
picture=$2
work=$(mktemp -d /tmp/configmaker-picture-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$tool" "$work/screen.svg"
cmp -s "$work/screen.svg" "$picture" || {
    echo "FAIL: $picture is not the screen the program shows now; regenerate it with" >&2
    echo "  build/tools/screen_picture docs/screen.svg" >&2
    exit 1
}
