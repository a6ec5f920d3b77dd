#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# ConfigMaker as fenrir reads it: the program under `fenrir -e` (fenrir's own
# pseudo-terminal, which it reads with its terminal emulator and speaks from)
# in a tmux pane of 80 x 25, fenrir's generic speech driver appending every
# utterance to a log, the arrow keys sent with tmux. For a walk over all seven
# commands of the command bar:
#   highlight tracking: each move speaks the highlighted label; a move onto
#     the save & quit command, whose label turns into "[ quit & save ]", is
#     new text on the row, which fenrir reads after the label;
#   cursor tracking (fenrir's default): a move along a row speaks the first
#     word of the command reached (fenrir speaks the word the cursor lands
#     on); a move to the other row speaks that row (fenrir reads the line the
#     cursor moves to), and so does a move onto save & quit (the row's text
#     changed around the cursor);
#   --screen-reader: the same as cursor tracking, and no utterance, from the
#     first screen on, holds a frame or shadow glyph.
# Arguments: the configmaker program; --record prints each move's utterances
# instead of checking them.
import argparse
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reader_walk import (COMMANDS, FRAME_GLYPHS, WALK, Scratch, fail, finish, highlighted_label, run, skip,  # noqa: E402
                         spoken, wait_for, walk_moves)

SEPARATOR = "\x1e"
# fenrir's settings of the test's own: speech only, through the generic
# driver into the log; no sound, braille or remote socket; no debug file.
# ConfigParser reads the file, so a percent sign is written twice.
SETTINGS = """[sound]
enabled=False
driver=dummyDriver
[speech]
enabled=True
driver=genericDriver
genericSpeechCommand=sh -c 'printf "%%s\\036" "$1" >> {log}' sh "fenrirText"
autoReadIncoming=True
[braille]
enabled=False
driver=dummyDriver
[screen]
driver=ptyDriver
encoding=auto
screenUpdateDelay=0.05
suspendingScreen=
autodetectSuspendingScreen=False
[keyboard]
driver=ptyDriver
keyboardLayout=pty
charEcho=False
charDeleteEcho=False
wordEcho=False
interruptOnKeyPress=False
[general]
debugLevel=0
punctuationProfile=default
punctuationLevel=some
hasAttributes=False
shell={shell}
[focus]
cursor=True
highlight=False
[remote]
enable=False
driver=dummyDriver
"""
# The runs: name, the program's extra option, fenrir's -o overrides.
RUNS = (
    ("cursor", "", ""),
    ("highlight", "", "focus#highlight=True"),
    ("screen-reader", " --screen-reader", ""),
)
class Pane:
    """fenrir in a tmux pane on a server of the test's own."""

    def __init__(self, scratch, program, extra_option, overrides):
        self.scratch = scratch
        self.socket = scratch.file("tmux.sock")
        self.log = scratch.file("speech.log")
        work = scratch.file("work")
        os.mkdir(work)
        settings = scratch.file("settings.conf")
        with open(settings, "w") as out:
            out.write(SETTINGS.format(log=self.log, shell="%s -C %s%s" % (os.path.abspath(program), work, extra_option)))
        fenrir = "fenrir -e -s %s" % settings
        if overrides:
            fenrir += " -o '%s'" % overrides
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "env LC_ALL=C.UTF-8 " + fenrir)
        # The server and the pane each lead a session of their own.
        for pid in self.tmux("display-message", "-p", "#{pid} #{pane_pid}").split():
            scratch.own_session(int(pid))

    def tmux(self, *args):
        return run(["tmux", "-S", self.socket, "-f", "/dev/null"] + list(args)).stdout

    def utterances(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as log:
                return log.read().split(SEPARATOR)[:-1]
        except FileNotFoundError:
            return []

    def highlighted_cells(self, row):
        """The 1-based columns of row shown in a background colour or
        inverse, and the row's text."""
        try:
            line = self.tmux("capture-pane", "-p", "-e", "-S", str(row - 1), "-E", str(row - 1)).rstrip("\n")
        except subprocess.CalledProcessError:
            return [], ""  # the pane has gone: fenrir or the program ended
        columns, text = [], ""
        background, inverse = False, False
        for part in re.split(r"(\x1b\[[0-9;]*m)", line):
            if part.startswith("\x1b["):
                codes = [int(c) if c else 0 for c in part[2:-1].split(";")]
                index = 0
                while index < len(codes):
                    code = codes[index]
                    if code == 0:
                        background, inverse = False, False
                    elif code == 7:
                        inverse = True
                    elif code == 27:
                        inverse = False
                    elif 40 <= code <= 47 or 100 <= code <= 107:
                        background = code not in (40, 100)
                    elif code == 49:
                        background = False
                    elif code == 48:
                        background = True
                        index += 2 if codes[index + 1:index + 2] == [5] else 4
                    index += 1
                continue
            for char in part:
                text += char
                if background or inverse:
                    columns.append(len(text))
        return columns, text

    def shows_highlight_on(self, command):
        label, hi_label, column, row = COMMANDS[command]
        wanted = list(range(column, column + len(hi_label)))
        rows = {12: self.highlighted_cells(12), 13: self.highlighted_cells(13)}
        columns, text = rows[row]
        other = rows[25 - row]
        return columns == wanted and text[column - 1:column - 1 + len(hi_label)] == hi_label and not other[0]

    def row_text(self, row):
        return self.highlighted_cells(row)[1]


def expected_for(run_name, key, reached, pane):
    """What fenrir should say for one move, as spoken() compares it."""
    row = [spoken(pane.row_text(COMMANDS[reached][3]))]
    if run_name == "highlight":
        return [spoken(highlighted_label(reached))] + (row if reached == 4 else [])
    if key in ("Up", "Down") or reached == 4:
        return row
    return [spoken(highlighted_label(reached)).split()[0]]


def walk(scratch, program, run_name, extra_option, overrides, record):
    pane = Pane(scratch, program, extra_option, overrides)
    if not wait_for(lambda: pane.shows_highlight_on(2), 30):
        fail("%s: the editor with \"[ edit record ]\" highlighted never showed" % run_name)
        return
    # fenrir reads the first screen as it comes; the walk starts once the
    # last line of the form has been spoken.
    if not wait_for(lambda: any("correct" in u for u in pane.utterances()), 30):
        fail("%s: fenrir never read the first screen: %r" % (run_name, pane.utterances()))
        return
    # Each move's utterances are taken as many as it should have; one more
    # would be the first of the next move's, which then fails. The move after
    # the walk shows that nothing followed its last move.
    taken = len(pane.utterances())
    moves = walk_moves(WALK + ("Right",))
    for step, (key, _, reached) in enumerate(moves, 1):
        sentinel = step == len(moves)
        pane.tmux("send-keys", key)
        # The pane shows the move before fenrir has the keys of the next one:
        # fenrir passes keys on only after it has read the screen before them.
        if not wait_for(lambda: pane.shows_highlight_on(reached), 10):
            fail("%s, move %d (%s): the highlight never reached %s" % (run_name, step, key, COMMANDS[reached][1]))
            return
        expected = expected_for(run_name, key, reached, pane)
        if record:
            # Figures only: whatever comes within a second.
            wait_for(lambda: False, 1)
            said = pane.utterances()[taken:]
            taken += len(said)
            if not sentinel:
                print("%-13s %2d %-5s -> %-17s %s" % (run_name, step, key, highlighted_label(reached),
                                                      " | ".join(repr(spoken(u)) for u in said) or "(nothing)"))
            continue
        if sentinel:
            expected = expected[:1]
        wait_for(lambda: len(pane.utterances()) >= taken + len(expected), 10)
        said = pane.utterances()[taken:taken + len(expected)]
        taken += len(said)
        if [spoken(u) for u in said] != expected:
            what = "after the walk" if sentinel else "move %d (%s to %s)" % (step, key, highlighted_label(reached))
            fail("%s, %s: heard %r, expected %r" % (run_name, what, said, expected))
    if run_name == "screen-reader":
        framed = [u for u in pane.utterances() if FRAME_GLYPHS.search(u)]
        if framed:
            fail("screen-reader: utterances with frame glyphs: %r" % framed)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--record", action="store_true")
    parser.add_argument("--only")
    args = parser.parse_args()
    for tool in ("fenrir", "tmux"):
        if not shutil.which(tool):
            skip("%s is not installed (Debian package %s)" % (tool, tool))
    for run_name, extra_option, overrides in RUNS:
        if args.only and args.only != run_name:
            continue
        scratch = Scratch("fenrir-test-")
        try:
            walk(scratch, args.program, run_name, extra_option, overrides, args.record)
        finally:
            scratch.close()
    return finish("recorded" if args.record else "fenrir heard every move as expected")


if __name__ == "__main__":
    sys.exit(main())
