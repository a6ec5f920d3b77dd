#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs scripts/check-layering over small trees made for each case and checks
# that it passes the sound ones and fails the others, naming the include or
# the cycle; then over small object files, compiled with CXX, that use each
# other's symbols or do not. Usage: check_layering_test.sh [CHECK [CXX]]
set -u
check=${1:-$(dirname "$0")/../../scripts/check-layering}
cxx=${2:-c++}
check=$(cd "$(dirname "$check")" && pwd)/$(basename "$check")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A case: its name | "pass", or the texts its report must hold, joined by & |
# its files, each
# PATH or PATH>INCLUDE,INCLUDE,... (the file is made with those include lines;
# an INCLUDE written #NAME is spelled with blanks, as "  #  include").
cases=$(cat <<'END'
three floors, each file with its header | pass | app/a.cpp>app/a.h,toolkit/t.h,platform/p.h app/a.h>toolkit/t.h toolkit/t.cpp>toolkit/t.h,platform/p.h toolkit/t.h>platform/p.h platform/p.cpp>platform/p.h platform/p.h
the program and its editor folder include each other's modules, with no cycle | pass | app/flow.cpp>app/editor/editor.h app/editor/editor.cpp>app/editor/editor.h,app/config.h app/editor/editor.h app/config.cpp>app/config.h app/config.h
two ways down to one header are no cycle | pass | app/a.cpp>app/b.h,app/c.h app/b.cpp>app/d.h app/c.cpp>app/d.h app/b.h app/c.h app/d.h
platform includes the toolkit | platform/p.cpp:2: #include "toolkit/t.h" | platform/p.cpp>platform/p.h,toolkit/t.h platform/p.h toolkit/t.h
a platform header includes the program | platform/p.h:1: #include "app/a.h" | platform/p.h>app/a.h app/a.h
the toolkit includes the program | toolkit/t.cpp:1: #include "app/a.h" | toolkit/t.cpp>app/a.h app/a.h
a directive spelled with blanks | toolkit/t.cpp:2: #include "app/a.h" | toolkit/t.cpp>toolkit/t.h,#app/a.h toolkit/t.h app/a.h
an include found beside the file climbs a floor | platform/terminal/x.cpp:1: #include "../../toolkit/t.h" | platform/terminal/x.cpp>../../toolkit/t.h toolkit/t.h
two headers include each other | app/editor/a -> app/editor/b -> app/editor/a | app/editor/a.h>app/editor/b.h app/editor/b.h>app/editor/a.h
two source files reach each other through their headers | platform/terminal/x -> platform/terminal/y -> platform/terminal/x | platform/terminal/x.cpp>y.h platform/terminal/x.h platform/terminal/y.cpp>x.h platform/terminal/y.h
a cycle through three modules across app/ and app/editor/, each include named | app/a -> app/editor/b -> app/editor/c -> app/a & app/a.cpp:1: #include "app/editor/b.h" & app/editor/b.cpp:1: #include "app/editor/c.h" & app/editor/c.cpp:1: #include "app/a.h" | app/a.cpp>app/editor/b.h app/a.h app/editor/b.cpp>app/editor/c.h app/editor/b.h app/editor/c.cpp>app/a.h app/editor/c.h
a generated header and its template are one module | app/build -> app/version -> app/build | app/build.cpp>app/version.h app/build.h app/version.h.in>app/build.h
a tree with no sources | no sources found | tests/t.cpp>app/a.h
each console back end on the shared parts and its own | pass | platform/terminal/t.cpp>platform/terminal/t.h,platform/console_back_end.h,platform/pc/keys.h platform/terminal/t.h platform/windows/w.cpp>w.h,../console_back_end.h,../pc/keys.h platform/windows/w.h platform/console_back_end.h platform/pc/keys.h
the Win32 console includes the terminal's | platform/windows/w.cpp:1: #include "platform/terminal/keys.h" & platform/terminal/ is a console back end | platform/windows/w.cpp>platform/terminal/keys.h platform/terminal/keys.h
the terminal includes the Win32 console's, beside it | platform/terminal/t.cpp:1: #include "../windows/frame.h" | platform/terminal/t.cpp>../windows/frame.h platform/windows/frame.h
the in-memory console includes the terminal's | platform/memory/m.h:1: #include "platform/terminal/t.h" | platform/memory/m.h>platform/terminal/t.h platform/terminal/t.h
the program includes a console back end | app/main.cpp:1: #include "platform/terminal/t.h" | app/main.cpp>platform/terminal/t.h platform/terminal/t.h
a shared part includes a console back end | platform/pc/keys.cpp:1: #include "platform/windows/w.h" | platform/pc/keys.cpp>platform/windows/w.h platform/windows/w.h
END
)

failures=0
number=0
while IFS='|' read -r name want files; do
    [ -z "$name" ] && continue
    number=$((number + 1))
    name=$(echo "$name" | sed 's/^ *//; s/ *$//')
    want=$(echo "$want" | sed 's/^ *//; s/ *$//')
    tree="$scratch/$number"
    mkdir -p "$tree"
    for entry in $files; do
        path=${entry%%>*}
        mkdir -p "$tree/$(dirname "$path")"
        : >"$tree/$path"
        if [ "$path" != "$entry" ]; then
            echo "${entry#*>}" | tr ',' '\n' | while read -r include; do
                case $include in
                '#'*) echo "  #  include \"${include#\#}\"" ;;
                *) echo "#include \"$include\"" ;;
                esac >>"$tree/$path"
            done
        fi
    done
    report=$(sh "$check" "$tree" 2>&1)
    status=$?
    if [ "$want" = pass ]; then
        if [ $status -ne 0 ]; then
            echo "FAIL: $name: expected a pass, got status $status:"
            echo "$report"
            failures=$((failures + 1))
            continue
        fi
    elif [ $status -eq 0 ]; then
        echo "FAIL: $name: expected a failure naming '$want', got a pass"
        failures=$((failures + 1))
        continue
    else
        missing=$(echo "$want" | tr '&' '\n' | sed 's/^ *//; s/ *$//' | while read -r text; do
            printf '%s\n' "$report" | grep -qF -- "$text" || echo "$text"
        done)
        if [ -n "$missing" ]; then
            echo "FAIL: $name: the report does not name '$missing':"
            echo "$report"
            failures=$((failures + 1))
            continue
        fi
    fi
    echo "ok: $name"
done <<END
$cases
END

# The objects' cases: name | "pass", or the texts the report must hold,
# joined by & | its sources, each NAME.cpp=CODE (an archive: LIB.a=NAME,...,
# of the objects made before it) | the files given to the check.
object_cases=$(cat <<'END'
one object uses another | pass | a.cpp=int G(); int F() { return G(); } @ b.cpp=int G() { return 1; } | a.o b.o
two objects call each other | a.o <-> b.o & a.o uses G() of b.o & b.o uses F() of a.o | a.cpp=int G(); int F() { return G(); } @ b.cpp=int F(); int G() { return F(); } | a.o b.o
a variable read one way and a function called the other | a.o uses Counter of b.o & b.o uses Count() of a.o | a.cpp=extern int Counter; int Count() { return Counter; } @ b.cpp=int Count(); int Counter = 0; int Twice() { return 2 * Count(); } | a.o b.o
an inline function both carry is neither one's | pass | a.cpp=inline int Shared() { return 7; } int UseA() { return Shared(); } @ b.cpp=inline int Shared() { return 7; } int UseA(); int UseB() { return Shared() + UseA(); } | a.o b.o
members of one archive that call each other | lib.a[a.o] <-> lib.a[b.o] | a.cpp=int G(); int F() { return G(); } @ b.cpp=int F(); int G() { return F(); } @ lib.a=a.o,b.o | lib.a
an object the check cannot read | nm cannot read | a.cpp=int F() { return 1; } | a.o missing.o
END
)

while IFS='|' read -r name want sources given; do
    [ -z "$name" ] && continue
    number=$((number + 1))
    name=$(echo "$name" | sed 's/^ *//; s/ *$//')
    want=$(echo "$want" | sed 's/^ *//; s/ *$//')
    dir="$scratch/$number"
    mkdir -p "$dir/tree/platform"
    : >"$dir/tree/platform/p.h"
    made=yes
    echo "$sources" | tr '@' '\n' | while read -r source; do
        file=${source%%=*}
        case $file in
        *.a) (cd "$dir" && ar rcs "$file" $(echo "${source#*=}" | tr ',' ' ')) || exit 1 ;;
        *) printf '%s\n' "${source#*=}" >"$dir/$file" && "$cxx" -c -O0 -o "$dir/${file%.cpp}.o" "$dir/$file" || exit 1 ;;
        esac
    done || made=no
    if [ $made = no ]; then
        echo "FAIL: $name: its objects could not be made"
        failures=$((failures + 1))
        continue
    fi
    report=$(cd "$dir" && sh "$check" tree $given 2>&1)
    status=$?
    if [ "$want" = pass ]; then
        if [ $status -ne 0 ]; then
            echo "FAIL: $name: expected a pass, got status $status:"
            echo "$report"
            failures=$((failures + 1))
            continue
        fi
    elif [ $status -eq 0 ]; then
        echo "FAIL: $name: expected a failure naming '$want', got a pass"
        failures=$((failures + 1))
        continue
    else
        missing=$(echo "$want" | tr '&' '\n' | sed 's/^ *//; s/ *$//' | while read -r text; do
            printf '%s\n' "$report" | grep -qF -- "$text" || echo "$text"
        done)
        if [ -n "$missing" ]; then
            echo "FAIL: $name: the report does not name '$missing':"
            echo "$report"
            failures=$((failures + 1))
            continue
        fi
    fi
    echo "ok: $name"
done <<END
$object_cases
END
[ $failures -eq 0 ]
