#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How long a lone Esc takes to act, in real terminal emulators.

    python3 bench/esc_latency_bench.py BUILD_DIR [ROUNDS [EMULATOR...]]

In kitty and foot (which answer the kitty keyboard protocol's question, so
ConfigMaker gets Esc as ESC [ 27 u) and in xterm (which does not: a lone ESC
byte, decided by the 25 ms wait), ConfigMaker, dialog and whiptail are each
run under key_relay, which times every read at a pseudo-terminal between
the emulator and the program. Esc is typed with the emulator's own key
injection (xdotool, wtype) into a field being edited: in ConfigMaker the
field ends and the cursor moves on, in dialog's and whiptail's input box
the box is cancelled. The latency is the time from the Esc's bytes coming in
to the program's first output after them; the medians are printed, one line
per emulator and program. The emulators run as the emulator screenshot test
runs them (tests/emulators/). dialog and whiptail are installed first where
missing (scripts/need-packages, as root).
"""

import importlib.util
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def load_harness():
    path = os.path.join(ROOT, "tests", "emulators", "emulator_screens_test.py")
    found = importlib.util.spec_from_file_location("emulator_harness", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


H = load_harness()

EMULATORS = ["kitty", "foot", "xterm"]
ESC_BYTES = {"1b", "1b5b323775"}  # a lone ESC, or ESC [ 27 u
QUIET_S = 0.4  # no output for this long: the program waits for a key
LIMIT_S = 30.0


def read_log(path):
    events = []
    try:
        with open(path) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3:
                    events.append((parts[0], int(parts[1]), parts[2]))
    except FileNotFoundError:
        pass
    return events


def wait_quiet(path):
    """Until the program has written something and then nothing for QUIET_S."""
    deadline = time.monotonic() + LIMIT_S
    while time.monotonic() < deadline:
        events = read_log(path)
        outs = [e for e in events if e[0] == "out"]
        if outs and time.time() - os.path.getmtime(path) > QUIET_S:
            return
        time.sleep(0.05)
    said = ""
    log_dir = os.path.dirname(path)
    for entry in os.listdir(log_dir):
        if entry.endswith(".log"):
            with open(os.path.join(log_dir, entry), errors="replace") as f:
                said += f.read()[-1500:]
    H.fail("the program never settled: %s\nrelay log: %s\nemulator said: %s" % (path, read_log(path)[-5:], said))


def type_until_read(display, window, path, key):
    """Types key until the relay has read it from the terminal: foot under
    sway at times loses a wtype run's key altogether."""
    for _ in range(5):
        seen = len([e for e in read_log(path) if e[0] == "in"])
        if isinstance(display, H.XDisplay):  # the window has the keyboard by now
            subprocess.run(["xdotool", "key", key], env=display.env, check=True)
        else:
            display.keys(window, [key])
        deadline = time.monotonic() + 2.0
        while time.monotonic() < deadline:
            if len([e for e in read_log(path) if e[0] == "in"]) > seen:
                return
            time.sleep(0.05)
    H.fail("%s never reached the program: %s" % (key, path))


def wait_answer(path, seen):
    """Until an Esc has come in after the first seen events and the program
    has written something after it (dialog waits a second first), then
    until it is quiet."""
    deadline = time.monotonic() + LIMIT_S
    while time.monotonic() < deadline:
        events = read_log(path)[seen:]
        escs = [i for i, e in enumerate(events) if e[0] == "in" and e[2] in ESC_BYTES]
        if escs and any(e[0] == "out" for e in events[escs[0]:]):
            wait_quiet(path)
            return
        time.sleep(0.05)
    H.fail("no answer to Esc: %s" % path)


def latencies(path):
    """For each Esc that came in, microseconds until the next output."""
    events = read_log(path)
    found = []
    for i, (kind, us, data) in enumerate(events):
        if kind != "in" or data not in ESC_BYTES:
            continue
        after = [e for e in events[i + 1:] if e[0] == "out"]
        if after:
            found.append(((after[0][1] - us) / 1000.0, data))
    return found


def one_run(display, processes, emulator, work, name, command, before, escs):
    log = os.path.join(work, name + ".relay")
    session = H.Session(display, processes, emulator, work, name,
                        [os.path.join(BUILD, "bench", "key_relay"), log] + command, {})
    try:
        wait_quiet(log)
        # The window shown (a screenshot of it taken) before keys go to it,
        # as the screenshot test does; the first keys give it the keyboard
        # (on X, with the pointer).
        session.shot()
        display.keys(session.window, [])
        for key in before:
            type_until_read(display, session.window, log, key)
        wait_quiet(log)
        for _ in range(escs):
            seen = len(read_log(log))
            type_until_read(display, session.window, log, "Escape")
            wait_answer(log, seen)
        return latencies(log)
    finally:
        session.close()


def main():
    global BUILD
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    BUILD = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    subprocess.run(["sh", os.path.join(ROOT, "scripts", "need-packages"), "dialog", "whiptail"], check=False)
    program = os.path.join(BUILD, "configmaker")
    subjects = [
        # Enter on "edit record", a letter in the first field, then Esc ends
        # one field after another.
        ("configmaker", [program], ["Return", "c"], 5),
        ("dialog", ["dialog", "--inputbox", "Name", "8", "40"], [], 1),
        ("whiptail", ["whiptail", "--inputbox", "Name", "8", "40"], [], 1),
    ]
    print("Esc latency, ms from its bytes to the program's first output (median of n; what the terminal sent)")
    for name in sys.argv[3:] or EMULATORS:
        emulator = H.EMULATORS[name]
        if not H.package_installed(emulator.package):
            print("%-6s skipped: %s is not installed" % (name, emulator.package))
            continue
        processes = H.Processes()
        work = tempfile.mkdtemp(prefix="esc-latency-")
        try:
            H.give_to_runner(work)
            display = H.WaylandDisplay(processes, work) if emulator.wayland else H.XDisplay(processes, work)
            for subject, command, before, escs in subjects:
                found = []
                runs = rounds if escs == 1 else 1
                for r in range(runs):
                    run_dir = os.path.join(work, "%s-%d" % (subject, r))
                    os.makedirs(run_dir)
                    H.give_to_runner(run_dir)
                    found += one_run(display, processes, emulator, run_dir, subject, command, before, escs)
                if not found:
                    print("%-6s %-11s no Esc seen" % (name, subject))
                    continue
                ms = [f[0] for f in found]
                sent = sorted({"ESC [ 27 u" if f[1] != "1b" else "ESC" for f in found})
                print("%-6s %-11s %8.1f ms  (n=%d; min %.1f, max %.1f; %s)"
                      % (name, subject, statistics.median(ms), len(ms), min(ms), max(ms), ", ".join(sent)),
                      flush=True)
        finally:
            processes.stop_all()
            H.remove_tree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
