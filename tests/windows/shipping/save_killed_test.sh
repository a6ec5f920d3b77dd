#!/bin/sh
# SPDX-License-Identifier: MIT
# The Windows program's save killed at random moments under wine, TRIALS
# times: in a directory seeded with a configuration (and, drawn at random, a
# backup), `configmaker.exe --set 1.FilesToSwap=V` runs under wine and its
# process (the one the wine loader turns into the program: the pid started)
# gets a SIGKILL after a random delay within the run's own duration. After
# each kill:
#   - TOVALINE.CFG is the complete old or the complete new file;
#   - TL_CFG.BAK is the previous backup (or none) or the old file while the
#     old file is in place, and the old file once the new one is;
#   - nothing but the save's own waiting names (TOVALINE.$$$, TL_BAK.$$$,
#     TL_CFG.$$$) and the lock's file (TOVALINE.LCK) lies beside them;
#   - the next save, uninterrupted, succeeds (exit 0) and leaves exactly the
#     new TOVALINE.CFG, as TL_CFG.BAK the file it replaced, and the lock's
#     file.
# Prints how many kills landed before the save had changed a file, while it
# was under way and after the program had ended, the file states seen, and
# every broken promise; exits 1 when any broke. A run that ends by itself
# before its lock, saying nothing and touching nothing, breaks no promise of
# the save's: it is counted apart (wine's start does this now and then).
#
#   save_killed_test.sh PROGRAM TRIALS SEED WORKDIR
#
# WINEPREFIX is the caller's (made if it is not yet), or a prefix of its own
# in WORKDIR; WORKDIR is made and removed.
set -u
program=$1 trials=$2 seed=$3 work=$4
export LC_ALL=C

rm -rf "$work"
mkdir -p "$work" || exit 2
own_prefix=false
if [ -z "${WINEPREFIX:-}" ]; then
    # Its server's socket and lock go under TMPDIR, where it leaves them.
    mkdir "$work/tmp" || exit 2
    export WINEPREFIX=$work/wineprefix TMPDIR=$work/tmp
    own_prefix=true
fi
export WINEDEBUG=-all
# No menu entries or file associations in the user's home.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
# A prefix of its own goes with its server; a caller's is left as it is,
# its server to others who may be using it.
finish() {
    exec 9>&-
    if [ -n "$holder" ]; then
        # It ends at the pipe's end; a process that got the pipe some other
        # way would keep it open, and then it is ended here.
        waited=0
        while running $holder && [ $waited -lt 50 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        kill $holder 2>/dev/null
        wait $holder
    fi
    $own_prefix && wineserver -k 2>/dev/null
    rm -rf "$work"
}
holder=""
trap finish EXIT
trap 'exit 2' INT TERM HUP
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1 || exit 2
# One Windows program that waits the whole run: with none running, wine
# stops its own services between two runs, and the next start waits seconds
# for them, which is no part of the save (Windows' services run always).
# The program itself, reading a document for --apply from a pipe that stays
# open until the end (then it refuses the empty document, in a directory of
# its own).
mkfifo "$work/hold"
mkdir "$work/holder"
(cd "$work/holder" && exec wine "$program" --apply - <"$work/hold" >/dev/null 2>&1) &
holder=$!
exec 9>"$work/hold"

# The records, byte by byte: each field its length byte, its characters and
# zero bytes up to its capacity, as the program writes a field it loaded.
field() {
    printf "\\$(printf %03o ${#2})%s" "$2"
    head -c $(($1 - ${#2})) /dev/zero
}
record() {
    field 32 "$1"
    field 12 MASTER.DAT
    field 32 'D:\SWAP'
    field 8 SWAP
    field 2 "$2"
    field 1 n
}
fixtures=$work/fixtures
mkdir "$fixtures"
for v in 2 3 4 5; do
    { record 'C:\FIRST' $v && record 'C:\SECOND' 3; } >"$fixtures/config$v"
done
record 'C:\BACKUP' 3 >"$fixtures/backup"

# The state of one file, for the checks and the figures: which fixture it
# is, none, or its size.
state_of() {
    if [ ! -e "$1" ]; then
        echo none
        return
    fi
    for f in "$fixtures"/*; do
        if cmp -s "$1" "$f"; then
            basename "$f"
            return
        fi
    done
    echo "$(wc -c <"$1")-bytes"
}
names_in() { (cd "$1" && ls -A | tr '\n' ' '); }

# The program's run, in the directory, in the background; its pid in $!.
# The holder's pipe (9) is not passed on: a wine server or service started
# by a run would keep it open.
run_set() { (cd "$1" && exec wine "$program" --set "1.FilesToSwap=$2" >/dev/null 2>"$1.stderr" 9>&-) & }

now_us() { echo $(($(date +%s%N) / 1000)); }

# Whether the process runs still (an ended one stays a zombie until it is
# waited for). The shell's own test and read: no process is started while
# it waits.
running() {
    [ -r "/proc/$1/stat" ] && read -r stat <"/proc/$1/stat" 2>/dev/null || return 1
    case ${stat##*) } in Z* | X*) return 1 ;; esac
}
# Until the name is there in the directory, or the program has ended.
until_there() {
    while [ ! -e "$1/$2" ] && running "$3"; do :; done
}

# An uninterrupted run's times from its start to its end, and from its lock
# (taken first, before the load) and from its new file (TOVALINE.$$$) to
# the new file in place (a TOVALINE.CFG newer than the one copied in): the
# medians of three. Each kill counts its delay from the start, from the
# lock or from the new file, a third of them each, so that the kills fall
# all over the run (the start of wine, the load) and most in the save.
measure=$work/measure
runs="" locked="" written=""
for i in 1 2 3; do
    rm -rf "$measure" && mkdir "$measure" && cp "$fixtures/config3" "$measure/TOVALINE.CFG"
    sleep 0.01
    touch "$work/copied"
    start=$(now_us)
    run_set "$measure" 4
    pid=$!
    until_there "$measure" TOVALINE.LCK $pid
    lock=$(now_us)
    # The pid started is the program's own process once wine has loaded it:
    # a kill of it is a kill of the program.
    case $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) in
    *configmaker.exe*) ;;
    *)
        printf "the process started is not the program's: %s\n" "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
        exit 1
        ;;
    esac
    until_there "$measure" 'TOVALINE.$$$' $pid
    temporary=$(now_us)
    while [ ! "$measure/TOVALINE.CFG" -nt "$work/copied" ] && running $pid; do :; done
    placed=$(now_us)
    wait $pid || {
        printf 'the uninterrupted save failed: %s\n' "$(cat "$measure.stderr")"
        exit 1
    }
    runs="$runs $(($(now_us) - start))"
    locked="$locked $((placed - lock))"
    written="$written $((placed - temporary))"
done
median() { echo $* | tr ' ' '\n' | sort -n | sed -n 2p; }
run_us=$(median $runs) lock_us=$(median $locked) written_us=$(median $written)
echo "save kill test under wine: $trials kills at random moments, seed $seed, program $program"
echo "  an uninterrupted run takes $run_us us; the new file is in place $lock_us us after the lock,"
echo "  $written_us us after it was made"

# For each kill, drawn from the seed: the start state, what the delay counts
# from, the delay, the value saved.
awk -v seed="$seed" -v n="$trials" -v run="$run_us" -v lock="$lock_us" -v written="$written_us" 'BEGIN {
    srand(seed)
    for (i = 0; i < n; i++) {
        backup = int(rand() * 2); from = int(rand() * 3)
        span = from == 0 ? run * 1.1 : from == 1 ? lock * 1.1 : written * 1.5
        printf "%d %s %.6f %d\n", backup, from == 0 ? "start" : from == 1 ? "lock" : "file", rand() * span / 1e6, int(rand() * 3)
    }
}' >"$work/draws"

before=0 during=0 after=0 broken=0 silent=0
: >"$work/problems"
: >"$work/silent"
: >"$work/seen"
trial=0
while read -r with_backup from delay pick; do
    trial=$((trial + 1))
    dir=$work/trial
    rm -rf "$dir" "$dir.stderr" && mkdir "$dir"
    # The value on disk and the one the save writes differ.
    old=3
    new=$((2 + (pick + 1) % 3))
    [ "$new" -ge "$old" ] && new=$((new + 1))
    cp "$fixtures/config$old" "$dir/TOVALINE.CFG"
    state=configuration_only
    prior=none
    if [ "$with_backup" = 1 ]; then
        cp "$fixtures/backup" "$dir/TL_CFG.BAK"
        state=configuration_and_backup
        prior=backup
    fi
    start_names=$(names_in "$dir")

    run_set "$dir" $new
    pid=$!
    case $from in
    lock) until_there "$dir" TOVALINE.LCK $pid ;;
    file) until_there "$dir" 'TOVALINE.$$$' $pid ;;
    esac
    sleep "$delay"
    kill -9 $pid 2>/dev/null
    wait $pid 2>/dev/null
    code=$?
    # 137 when the kill ended it; 0 when it had ended by itself first.
    ended=false
    [ $code -ne 137 ] && ended=true

    cfg=$(state_of "$dir/TOVALINE.CFG")
    bak=$(state_of "$dir/TL_CFG.BAK")
    names=$(names_in "$dir")
    problem=""
    if $ended && [ $code -ne 0 ] && [ ! -s "$dir.stderr" ] && [ "$names" = "$start_names" ] &&
        [ "$cfg" = "config$old" ] && [ "$bak" = "$prior" ]; then
        # Ended by itself, without a word, before it took the lock: nothing
        # of the save's was touched, so no promise of the save's broke. Wine
        # does this about once in several thousand starts (the program's own
        # failures all say why on standard error); counted apart, and the
        # next save below must still succeed.
        silent=$((silent + 1))
        echo "kill $trial: the run ended by itself with $code before its lock, saying nothing" >>"$work/silent"
    elif $ended && [ $code -ne 0 ]; then
        problem="the save ended by itself with $code: $(cat "$dir.stderr")"
    elif [ "$cfg" != "config$old" ] && [ "$cfg" != "config$new" ]; then
        problem="TOVALINE.CFG is neither the old nor the new file ($cfg)"
    elif [ "$cfg" = "config$new" ] && [ "$bak" != "config$old" ]; then
        problem="the new file is in place, but TL_CFG.BAK is $bak, not the old file"
    elif [ "$cfg" = "config$old" ] && [ "$bak" != "$prior" ] && [ "$bak" != "config$old" ]; then
        problem="TL_CFG.BAK is $bak, neither the previous backup ($prior) nor the old file"
    else
        for n in $names; do
            case $n in
            TOVALINE.CFG | TL_CFG.BAK | TOVALINE.LCK | 'TOVALINE.$$$' | 'TL_BAK.$$$' | 'TL_CFG.$$$') ;;
            *) problem="a stray file after the kill: $n" ;;
            esac
        done
    fi
    if $ended; then
        after=$((after + 1))
    elif [ "$(echo "$names" | sed 's/TOVALINE.LCK //')" = "$start_names" ] && [ "$cfg" = "config$old" ] &&
        [ "$bak" = "$prior" ]; then
        before=$((before + 1))
    else
        during=$((during + 1))
    fi
    temporaries=$(echo "$names" | tr ' ' '\n' | grep -c '\$\$\$$')
    echo "$state cfg=$cfg bak=$bak temporaries=$temporaries" >>"$work/seen"

    # The next save, uninterrupted, from whatever the kill left.
    if [ -z "$problem" ]; then
        loaded=$cfg
        next=2
        [ "$loaded" = config2 ] && next=5
        run_set "$dir" $next
        if ! wait $!; then
            problem="the next save failed: $(cat "$dir.stderr")"
        elif [ "$(state_of "$dir/TOVALINE.CFG")" != "config$next" ]; then
            problem="the next save did not write its records"
        elif [ "$(state_of "$dir/TL_CFG.BAK")" != "$loaded" ]; then
            problem="after the next save TL_CFG.BAK is not the file it replaced"
        elif [ "$(names_in "$dir")" != "TL_CFG.BAK TOVALINE.CFG TOVALINE.LCK " ]; then
            problem="files left behind after the next save: $(names_in "$dir")"
        fi
    fi
    if [ -n "$problem" ]; then
        broken=$((broken + 1))
        # printf, not echo: the program's words may hold backslashes.
        printf 'kill %s (%s, %s s after the %s, cfg=%s bak=%s, files: %s): %s\n' \
            $trial $state $delay $from $cfg $bak "$names" "$problem" >>"$work/problems"
    fi
done <"$work/draws"

printf '%6s %7s %7s %7s %7s\n' kills before during after broken
printf '%6d %7d %7d %7d %7d\n' "$trial" $before $during $after $broken
sort "$work/seen" | uniq -c | sed 's/^/    /'
[ $silent -eq 0 ] || echo "  $silent of the runs ended by themselves before their lock, saying nothing (wine's start):"
sed 's/^/    /' "$work/silent"
sed 's/^/broken: /' "$work/problems"
[ $broken -eq 0 ]
