# SPDX-License-Identifier: MIT
# What the screen-reader and braille tests share: the command bar as the
# operator walks it, the texts compared as a reader speaks them, scratch
# directories and the processes a test starts, ended however it ends.
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The command bar: number, label, label while highlighted, 1-based column and row.
COMMANDS = {
    1: ("[ prior record ]", "[ prior record ]", 6, 12),
    2: ("[ edit record ]", "[ edit record ]", 24, 12),
    3: ("[ next record ]", "[ next record ]", 42, 12),
    4: ("[ save & quit ]", "[ quit & save ]", 60, 12),
    5: ("[ delete record ]", "[ delete record ]", 6, 13),
    6: ("[ goto record # ]", "[ goto record # ]", 24, 13),
    7: ("[ insert record ]", "[ insert record ]", 42, 13),
}
# The command each arrow key moves the highlight to: Left, Right, Up, Down.
NAVIGATION = {
    1: (4, 2, 5, 5),
    2: (1, 3, 6, 6),
    3: (2, 4, 7, 7),
    4: (3, 1, 4, 4),
    5: (7, 6, 1, 1),
    6: (5, 7, 2, 2),
    7: (6, 5, 3, 3),
}
ARROWS = ("Left", "Right", "Up", "Down")
# From "[ edit record ]", where every pass starts: along the first row both
# ways, down, along the second row both ways, up, and onto and off the save
# & quit command, whose label changes: every command, every arrow.
WALK = ("Right", "Right", "Right", "Down", "Right", "Right", "Right", "Left", "Left", "Up", "Left", "Left", "Left")

# Box drawing and block elements: the frames and the shadows.
FRAME_GLYPHS = re.compile("[\u2500-\u259f]")


def walk_moves(keys=WALK):
    """(key, command left, command reached) for every key of the walk."""
    moves = []
    selected = 2
    for key in keys:
        target = NAVIGATION[selected][ARROWS.index(key)]
        moves.append((key, selected, target))
        selected = target
    return moves


def spoken(text):
    """Letters, digits and single spaces: what is compared of an utterance,
    with punctuation and frame glyphs left out."""
    return " ".join(re.sub(r"[^A-Za-z0-9]+", " ", text).split())


def highlighted_label(command):
    return COMMANDS[command][1]


ENDING_SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)


# The signal that is ending the test, and whether a clean-up is under way,
# which a signal must not cut short: it ends the test once the clean-up is done.
ending = {"signal": 0, "cleaning": False}


def end_by_signal(number, frame):
    first = not ending["signal"]
    ending["signal"] = ending["signal"] or number
    if first and not ending["cleaning"]:
        sys.exit(128 + number)


class Scratch:
    """A directory for one test's files and the process sessions it started;
    close() ends every process of those sessions and removes the directory."""

    def __init__(self, prefix):
        self.path = tempfile.mkdtemp(prefix=prefix)
        self.sessions = []
        # A test ended by a signal (ctest's timeout, Ctrl-C) still cleans up.
        for sig in ENDING_SIGNALS:
            signal.signal(sig, end_by_signal)

    def file(self, name):
        return os.path.join(self.path, name)

    def own_session(self, pid):
        """Marks the session led by pid as this test's: its processes end with it."""
        self.sessions.append(pid)

    def session_processes(self):
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            # After the command: state, parent, process group, session.
            if int(fields[3]) in self.sessions:
                found.append(int(entry))
        return found

    def end_sessions(self):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in self.session_processes():
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            if wait_for(lambda: not self.session_processes(), 10):
                return

    def close(self):
        ending["cleaning"] = True
        self.end_sessions()
        shutil.rmtree(self.path, ignore_errors=True)
        ending["cleaning"] = False
        if ending["signal"]:
            sys.exit(128 + ending["signal"])


def wait_for(condition, seconds):
    """Polls condition until it holds; the bound is only a safety net."""
    deadline = time.monotonic() + seconds
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            return result
        time.sleep(0.02)


failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text, file=sys.stderr)


def finish(passed):
    """The exit code: 1 after any failure, else 0 with passed printed."""
    if failures:
        print("%d failures" % len(failures), file=sys.stderr)
        return 1
    print(passed)
    return 0


def skip(text):
    print("SKIPPED: " + text)
    sys.exit(77)


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs)
