#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# ConfigMaker on a braille display: the program in lxterminal (a VTE terminal)
# on an Xvfb display of the test's own, with the accessibility bus of a D-Bus
# session of its own; brltty reads the terminal through AT-SPI (screen driver
# a2) and writes its braille window to the test, which plays the display of
# brltty's virtual braille driver (vr) over a Unix socket: it sends "cells 40"
# and reads the "Visual" (the window's text) and "Braille" (its dots, the
# cursor as dots 7 and 8) lines brltty sends. After every move of a walk over
# all seven commands of the command bar, arrow keys typed into the window
# with xdotool, the window holds the highlighted label whole, the cursor on
# its first letter.
# Arguments: the configmaker program; --record prints each move's window
# instead of checking it.
import argparse
import os
import shutil
import socket
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reader_walk import Scratch, fail, finish, highlighted_label, skip, wait_for, walk_moves  # noqa: E402

CELLS = 40
# Started by dbus-run-session, so that everything shares its bus: the
# accessibility bus, the terminal with GTK's bridge to it, then brltty.
SESSION = """/usr/libexec/at-spi-bus-launcher --launch-immediately &
lxterminal --no-remote --geometry=80x25 -e "$CM_PROGRAM -C $CM_WORK" &
exec brltty -n -e -q -N -Z -b vr -d "server:$CM_SOCKET" -x a2 -f /dev/null -F "$CM_SCRATCH/prefs" \
    -W "$CM_SCRATCH" -U "$CM_SCRATCH" -P "$CM_SCRATCH/brltty.pid" -l warning
"""
class Display:
    """The virtual braille display: brltty's window as last sent."""

    def __init__(self, path):
        self.connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.connection.connect(path)
        self.connection.sendall(b"cells %d\n" % CELLS)
        self.lock = threading.Lock()
        self.visual, self.dots = "", []
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        pending = b""
        while True:
            try:
                data = self.connection.recv(4096)
            except OSError:
                return
            if not data:
                return
            pending += data
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                self.take(line.decode("utf-8", "replace").rstrip("\r"))

    def take(self, line):
        word, _, rest = line.partition(" ")
        if not (rest.startswith('"') and rest.endswith('"')):
            return
        text = rest[1:-1].replace('\\"', '"').replace("\\\\", "\\")
        with self.lock:
            if word == "Visual":
                self.visual = text
            elif word == "Braille":
                self.dots = text.split("|")

    def window(self):
        with self.lock:
            return self.visual, list(self.dots)

    def close(self):
        self.connection.close()


def cursor_cell(dots):
    """The cells that show the cursor (dots 7 and 8)."""
    return [index for index, cell in enumerate(dots) if "7" in cell and "8" in cell]


def holds(window, label):
    """The window shows label whole with the cursor on its first letter."""
    visual, dots = window
    start = visual.find(label)
    return start >= 0 and start + 2 in cursor_cell(dots)


def start_session(scratch, program):
    environment = dict(os.environ)
    home = scratch.file("home")
    runtime = scratch.file("run")
    os.mkdir(home)
    os.mkdir(runtime, 0o700)
    work = scratch.file("work")
    os.mkdir(work)
    environment.update(HOME=home, XDG_RUNTIME_DIR=runtime, NO_AT_BRIDGE="", GTK_MODULES="gail:atk-bridge",
                       CM_PROGRAM=os.path.abspath(program), CM_WORK=work, CM_SOCKET=scratch.file("braille.sock"),
                       CM_SCRATCH=scratch.path, LC_ALL="C.UTF-8")
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "1024x768x24"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    scratch.own_session(xvfb.pid)
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        number = announced.readline().strip()
    if not number:
        fail("Xvfb did not start")
        return None
    environment["DISPLAY"] = ":" + number
    with open(scratch.file("session.log"), "w") as log:
        session = subprocess.Popen(["dbus-run-session", "--", "sh", "-c", SESSION], env=environment,
                                   stdout=subprocess.DEVNULL, stderr=log, start_new_session=True)
    scratch.own_session(session.pid)
    return environment


def terminal_window(environment):
    try:
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--class", "lxterminal"],
                               env=environment, capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return None
    return found.stdout.split()[0] if found.stdout.split() else None


def walk(scratch, program, record):
    environment = start_session(scratch, program)
    if not environment:
        return
    if not wait_for(lambda: os.path.exists(scratch.file("braille.sock")), 60):
        fail("brltty never listened: %s" % open(scratch.file("session.log")).read())
        return
    window_id = terminal_window(environment)
    if not window_id:
        fail("lxterminal's window never showed: %s" % open(scratch.file("session.log")).read())
        return
    display = Display(scratch.file("braille.sock"))
    try:
        # With no window manager nothing gives the window the focus, and
        # brltty shows the focused widget.
        subprocess.run(["xdotool", "windowfocus", "--sync", window_id], env=environment, check=True)
        if not wait_for(lambda: "[ edit record ]" in display.window()[0], 60):
            fail("the braille window never showed the command bar: %r" % (display.window(),))
            return
        if record:
            print("start            %r" % display.window()[0])
        for step, (key, _, reached) in enumerate(walk_moves(), 1):
            label = highlighted_label(reached)
            subprocess.run(["xdotool", "windowfocus", "--sync", window_id, "key", key], env=environment, check=True)
            if record:
                # Figures only: the window as it is once the terminal has
                # drawn the move, for a second.
                wait_for(lambda: False, 1)
                visual, dots = display.window()
                marks = "".join("^" if index in cursor_cell(dots) else " " for index in range(len(visual)))
                print("%2d %-5s -> %-17s %r\n%32s%s" % (step, key, label, visual, "", marks))
                continue
            if not wait_for(lambda: holds(display.window(), label), 15):
                visual, dots = display.window()
                fail("move %d (%s to %s): the braille window holds %r, the cursor on cells %s" %
                     (step, key, label, visual, cursor_cell(dots)))
    finally:
        display.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--record", action="store_true")
    args = parser.parse_args()
    for tool, package in (("brltty", "brltty"), ("lxterminal", "lxterminal"), ("Xvfb", "xvfb"),
                          ("dbus-run-session", "dbus"), ("xdotool", "xdotool")):
        if not shutil.which(tool):
            skip("%s is not installed (Debian package %s)" % (tool, package))
    for path, package in (("/usr/libexec/at-spi-bus-launcher", "at-spi2-core"),
                          ("/lib/brltty/libbrlttyxa2.so", "brltty-x11")):
        if not os.path.exists(path):
            skip("%s is not installed (Debian package %s)" % (path, package))
    scratch = Scratch("braille-test-")
    try:
        walk(scratch, args.program, args.record)
    finally:
        scratch.close()
    return finish("recorded" if args.record else "the braille window held every command reached")


if __name__ == "__main__":
    sys.exit(main())
