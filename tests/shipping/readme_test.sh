#!/bin/sh
# SPDX-License-Identifier: MIT
# The README as a newcomer meets it. Its Debian package commands, on a
# minimal Debian: they begin by making sure of the packages they need, as
# scripts/run and scripts/test do, and that list holds every program the
# commands run, cpack runs, and the package promises (man configmaker), by
# the package that holds it on this host; what scripts/run needs to build is
# in it too; and nothing calls sudo, which a minimal system lacks. And the
# key that ends a run, which differs between the two: the README ships with
# the Windows packages too, so every sentence about Ctrl-C outside the
# section on Windows says where it holds.
# Arguments: the source directory.
set -eu
source=$1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The first indented block under "**Debian package**".
block=$(awk '/\*\*Debian package\*\*/ { under = 1; next }
    under && /^      / { sub(/^      /, ""); print; inside = 1; next }
    inside && !/^$/ { exit }' "$source/README.md")
[ -n "$block" ] || fail "no Debian package commands in README.md"
echo "$block" | grep -qw sudo && fail "the commands call sudo: $(echo "$block" | grep -w sudo)"
first=$(echo "$block" | head -n 1)
case $first in
scripts/need-packages\ *) named=" ${first#scripts/need-packages } " ;;
*) fail "the commands do not begin with scripts/need-packages: $first"; named="" ;;
esac

# cmake and cpack run the build; the configure runs dpkg-buildflags for
# Debian's flags, cpack runs dpkg-shlibdeps for the dependencies and file
# to find the binaries; man configmaker needs man.
for program in cmake cpack dpkg-buildflags dpkg-shlibdeps file man; do
    package=$(dpkg -S "/usr/bin/$program" 2>/dev/null | head -n 1 | cut -d: -f1) || true
    if [ -z "$package" ]; then
        fail "no package holds /usr/bin/$program here"
        continue
    fi
    case $named in *" $package "*) ;; *) fail "$program is in $package, which the commands do not name" ;; esac
done
# And what scripts/run installs to build the program at all.
run_needs=$(sed -n 's|.*scripts/need-packages" ||p' "$source/scripts/run")
for package in $run_needs; do
    case $named in *" $package "*) ;; *) fail "scripts/run needs $package, which the commands do not name" ;; esac
done
echo "$block" | grep -q '^dpkg -i build-deb/configmaker_\*_\*\.deb' || fail "the package is not installed with dpkg -i"

# Each paragraph's sentences, with the section they stand in.
unscoped=$(awk '
    function sentences(text,    n, i, part) {
        n = split(text, part, /[.;] /)
        for (i = 1; i <= n; i++)
            if (part[i] ~ /Ctrl-C/ && section != "On Windows" && part[i] !~ /terminal|Windows/) print part[i]
    }
    /^## / { sentences(paragraph); paragraph = ""; section = substr($0, 4); next }
    /^$/ { sentences(paragraph); paragraph = ""; next }
    { paragraph = paragraph " " $0 }
    END { sentences(paragraph) }' "$source/README.md")
[ -z "$unscoped" ] || fail "the README says what Ctrl-C does without saying where it holds:$unscoped"

[ "$failures" = 0 ]
