#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Windows program in a wineconsole window, as an operator at a Windows
console meets it, on an X display of the test's own.

    console_test.py --program configmaker.exe --probe console_probe.exe
                    --model screen_model.exe --prefix WINEPREFIX --work DIR

First the window itself: every named key typed with xdotool into a
wineconsole window whose program (console_probe.exe record) writes down the
key events it gets, each compared with the events the test injects for that
key, and those injected there, which must arrive as written; and the probe's
reading back of the cells checked against a pattern of every code and
attribute. Then the program: keys typed with xdotool and keys injected with
exact scan codes by console_probe.exe, attached to the program's console;
after each step the 80 x 25 cells, the cursor and the beeps (Beep calls,
from wine's relay trace) against those the same program gives on the
in-memory console for the same keys (screen_model.exe), and at the end the
exit code, the console handed back and the files. Any wrong cell, cursor,
beep, key event, exit code, console setting or file fails the test, with the
step that showed it. Last the program as in Windows Terminal (WT_SESSION
set), drawing with escape sequences that wine shows as text: the output's
modes and code page while it runs, and everything handed back at its end.
"""

import argparse
import os
import queue
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

X11_SOCKETS = "/tmp/.X11-unix"  # where an X server's sockets are

WAIT_S = 10  # for anything the test waits on: a window, a process, a key
SCREEN_ROWS = 25

# --- Keys ---------------------------------------------------------------------

# The console's control-key state bits.
RIGHT_ALT, LEFT_ALT, RIGHT_CTRL, LEFT_CTRL = 0x01, 0x02, 0x04, 0x08
SHIFT, NUMLOCK, ENHANCED = 0x10, 0x20, 0x100

# The modifier keys as the keyboard sends them: state bit, virtual key, scan code.
MODIFIERS = [(SHIFT, 0x10, 0x2A), (LEFT_CTRL, 0x11, 0x1D), (LEFT_ALT, 0x12, 0x38)]
MODIFIER_KEYS = {0x10, 0x11, 0x12, 0x14, 0x90, 0x91, 0x5B, 0x5C}
NAMES = {SHIFT: "shift", LEFT_CTRL: "ctrl", LEFT_ALT: "alt"}


@dataclass
class Key:
    """One key as X, the Windows console and the PC each know it."""
    name: str
    keysym: str  # for xdotool, without modifiers
    vk: int
    scan: int
    char: int
    state: int  # modifiers, NumLock and ENHANCED as the console reports them
    pc: str  # the PC keys the program must read, hex ("!!" for Ctrl+Break)
    typeable: bool = True  # wine's window gives the key so when it is typed

    def xdotool(self):
        return "+".join([NAMES[bit] for bit, _, _ in MODIFIERS if self.state & bit] + [self.keysym])

    def events(self):
        """The key's events as a keyboard gives them: modifiers down, the key
        down and up, modifiers up; each D,VK,SCAN,CHAR,STATE."""
        locks = self.state & NUMLOCK
        held = locks
        out = []
        mods = [m for m in MODIFIERS if self.state & m[0]]
        for bit, vk, scan in mods:
            held |= bit
            out.append((1, vk, scan, 0, held))
        out += [(1, self.vk, self.scan, self.char, self.state), (0, self.vk, self.scan, self.char, self.state)]
        for bit, vk, scan in reversed(mods):
            held &= ~bit
            out.append((0, vk, scan, 0, held))
        return " ".join("%X,%X,%X,%X,%X" % e for e in out)

    def down(self):
        return (self.vk, self.scan, self.char, self.state)


def pc_extended(scan):
    return "00%02X" % scan


def make_keys():
    keys = {}

    def add(k):
        keys[k.name] = k

    for i in range(10):
        fn = "F%d" % (i + 1)
        add(Key(fn, fn, 0x70 + i, 0x3B + i, 0, 0, pc_extended(0x3B + i)))
        add(Key("shift+" + fn, fn, 0x70 + i, 0x3B + i, 0, SHIFT, pc_extended(0x54 + i)))
        add(Key("ctrl+" + fn, fn, 0x70 + i, 0x3B + i, 0, LEFT_CTRL, pc_extended(0x5E + i)))
        add(Key("alt+" + fn, fn, 0x70 + i, 0x3B + i, 0, LEFT_ALT, pc_extended(0x68 + i)))
    # The enhanced keyboard's own keys, which the program does not know.
    add(Key("F11", "F11", 0x7A, 0x57, 0, 0, pc_extended(0x85)))
    add(Key("F12", "F12", 0x7B, 0x58, 0, 0, pc_extended(0x86)))
    # The cursor and editing keys: the grey key (ENHANCED) and its keypad twin
    # with NumLock off give the PC the same scan code; Shift leaves it as it
    # is, Ctrl gives the codes of its own where the PC has one.
    block = [
        # name, X name, keypad's X name, virtual key, scan, PC code with Ctrl
        ("Home", "Home", "KP_Home", 0x24, 0x47, 0x77),
        ("Up", "Up", "KP_Up", 0x26, 0x48, None),
        ("PgUp", "Prior", "KP_Prior", 0x21, 0x49, 0x84),
        ("Left", "Left", "KP_Left", 0x25, 0x4B, 0x73),
        ("Right", "Right", "KP_Right", 0x27, 0x4D, 0x74),
        ("End", "End", "KP_End", 0x23, 0x4F, 0x75),
        ("Down", "Down", "KP_Down", 0x28, 0x50, None),
        ("PgDn", "Next", "KP_Next", 0x22, 0x51, 0x76),
        ("Ins", "Insert", "KP_Insert", 0x2D, 0x52, None),
        ("Del", "Delete", "KP_Delete", 0x2E, 0x53, None),
    ]
    for name, grey, pad, vk, scan, ctrl in block:
        add(Key(name, grey, vk, scan, 0, ENHANCED, pc_extended(scan)))
        # NumLock makes the keypad's keys digits, never the grey keys.
        add(Key(name + " with NumLock", grey, vk, scan, 0, NUMLOCK | ENHANCED, pc_extended(scan)))
        add(Key("keypad " + name, pad, vk, scan, 0, 0, pc_extended(scan)))
        add(Key("shift+" + name, grey, vk, scan, 0, SHIFT | ENHANCED, pc_extended(scan)))
        if ctrl is not None:
            add(Key("ctrl+" + name, grey, vk, scan, 0, LEFT_CTRL | ENHANCED, pc_extended(ctrl)))
    # The keypad with NumLock on: characters.
    pad_scans = [0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49]
    for digit in range(10):
        add(Key("keypad %d" % digit, "KP_%d" % digit, 0x60 + digit, pad_scans[digit], 0x30 + digit, NUMLOCK,
                "%02X" % (0x30 + digit)))
    add(Key("keypad .", "KP_Decimal", 0x6E, 0x53, ord("."), NUMLOCK, "2E"))
    # The same whatever NumLock says.
    for name, sym, vk, scan, ch, state in [
        ("keypad /", "KP_Divide", 0x6F, 0x35, ord("/"), ENHANCED),
        ("keypad *", "KP_Multiply", 0x6A, 0x37, ord("*"), 0),
        ("keypad -", "KP_Subtract", 0x6D, 0x4A, ord("-"), 0),
        ("keypad +", "KP_Add", 0x6B, 0x4E, ord("+"), 0),
        ("keypad Enter", "KP_Enter", 0x0D, 0x1C, 0x0D, ENHANCED),
    ]:
        add(Key(name, sym, vk, scan, ch, state, "%02X" % ch))
    for k in [
        Key("Enter", "Return", 0x0D, 0x1C, 0x0D, 0, "0D"),
        Key("Esc", "Escape", 0x1B, 0x01, 0x1B, 0, "1B"),
        Key("Backspace", "BackSpace", 0x08, 0x0E, 0x08, 0, "08"),
        Key("Tab", "Tab", 0x09, 0x0F, 0x09, 0, "09"),
        Key("shift+Tab", "Tab", 0x09, 0x0F, 0x09, SHIFT, pc_extended(0x0F)),
        Key("ctrl+A", "a", 0x41, 0x1E, 0x01, LEFT_CTRL, "01"),
        # Ctrl-C is a key, processed input being off.
        Key("ctrl+C", "c", 0x43, 0x2E, 0x03, LEFT_CTRL, "03"),
        Key("ctrl+Z", "z", 0x5A, 0x2C, 0x1A, LEFT_CTRL, "1A"),
        Key("alt+X", "x", 0x58, 0x2D, ord("x"), LEFT_ALT, pc_extended(0x2D)),
        # Ctrl+Break as wine's window delivers it (Windows gives scan 0x46
        # and ENHANCED); wine raises no console control event for it.
        Key("ctrl+Break", "Break", 0x03, 0x45, 0, LEFT_CTRL, "!!"),
        Key("ctrl+Break (Windows)", "Break", 0x03, 0x46, 0, LEFT_CTRL | ENHANCED, "!!", typeable=False),
    ]:
        add(k)
    return keys


KEYS = make_keys()

# What a character typed as text is to the PC: itself.
def text_pc(text):
    return "".join("%02X" % ord(c) for c in text)


# --- Failures -----------------------------------------------------------------


class Failed(Exception):
    pass


def log(text):
    print(text, flush=True)


# --- The processes ------------------------------------------------------------


class Surroundings:
    """The display, the wine prefix and every process the test starts, all
    gone again however the test ends."""

    def __init__(self, args, scratch):
        self.args = args
        self.scratch = scratch
        self.processes = []
        self.xvfb = None
        self.display = None  # its number, once it started
        self.x11_dir_made = False
        self.env = dict(os.environ)
        self.env["WINEPREFIX"] = os.path.abspath(args.prefix)
        self.env["WINEDEBUG"] = "-all"
        # No menu entries or file types of wine's in the home folder, and no
        # .NET or web runtimes the prefix would offer to fetch.
        self.env["WINEDLLOVERRIDES"] = "mscoree,mshtml,winemenubuilder.exe=d"
        # The server keeps its socket and lock under TMPDIR and leaves them
        # there: in the scratch directory, which goes at the end.
        self.env["TMPDIR"] = scratch
        self.env.pop("WAYLAND_DISPLAY", None)

    def start(self, argv, log_name, env=None, stdin=None, stdout=None, cwd=None):
        with open(os.path.join(self.scratch, log_name), "wb") as err:
            p = subprocess.Popen(argv, cwd=cwd or self.scratch, env=env or self.env, stdin=stdin,
                                 stdout=stdout if stdout is not None else err, stderr=err, start_new_session=True)
        self.processes.append(p)
        return p

    def start_display(self):
        # Xvfb makes its socket's directory when there is none; the test
        # removes it again then (when empty).
        self.x11_dir_made = not os.path.isdir(X11_SOCKETS)
        read_end, write_end = os.pipe()
        with open(os.path.join(self.scratch, "xvfb.log"), "wb") as err:
            self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                          "-nolisten", "tcp"], pass_fds=(write_end,), stdout=err, stderr=err,
                                         start_new_session=True)
        os.close(write_end)
        number = b""
        deadline = time.time() + WAIT_S
        while not number.endswith(b"\n") and time.time() < deadline:
            ready, _, _ = select.select([read_end], [], [], 0.2)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            raise Failed("Xvfb did not start: " + open(os.path.join(self.scratch, "xvfb.log")).read())
        self.display = number.decode().strip()
        self.env["DISPLAY"] = ":" + self.display
        log("display %s" % self.env["DISPLAY"])

    def stop_display(self):
        """Xvfb asked to end, so that it removes its socket and lock file;
        killed when it does not within the bound, and then what it left is
        removed here, while its lock file still names it (another display
        may have taken the number since)."""
        if self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(WAIT_S)
            except subprocess.TimeoutExpired:
                self.stop(self.xvfb)
        if self.display is not None:
            lock = "/tmp/.X%s-lock" % self.display
            try:
                with open(lock) as f:
                    ours = f.read().strip() == str(self.xvfb.pid)
            except OSError:
                ours = False
            if ours:
                for leftover in (os.path.join(X11_SOCKETS, "X" + self.display), lock):
                    try:
                        os.unlink(leftover)
                    except OSError:
                        pass
        if self.x11_dir_made:
            try:
                os.rmdir(X11_SOCKETS)
            except OSError:
                pass  # not empty: another display uses it

    def make_prefix(self):
        """The wine prefix, made when missing and kept; beeps traced, nothing
        else. A wine server still running in it (another test's, lingering
        after its last process) is ended first: its desktop process would
        not be on this test's display."""
        prefix = self.env["WINEPREFIX"]
        if os.path.isdir(prefix):
            self.end_server()
        if os.path.exists(os.path.join(prefix, "relay-traced")):
            return
        started = time.time()
        os.makedirs(prefix, exist_ok=True)
        for argv in (["wineboot", "-i"],
                     ["wine", "reg", "add", r"HKCU\Software\Wine\Debug", "/v", "RelayInclude", "/d",
                      "kernel32.Beep", "/f"]):
            p = self.start(argv, "prefix.log")
            if p.wait(120) != 0:
                raise Failed("%s failed: %s" % (" ".join(argv), open(os.path.join(self.scratch, "prefix.log")).read()))
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60)
        open(os.path.join(prefix, "relay-traced"), "w").close()
        log("wine prefix made in %.1f s" % (time.time() - started))

    def end_server(self):
        """The prefix's wine server ended, and gone before the next test
        starts one: a wine process that meets a server on its way out fails
        to start."""
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=30, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60, stderr=subprocess.DEVNULL)

    def stop(self, p):
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            p.wait()

    def close(self):
        for p in self.processes:
            self.stop(p)
        if os.path.isdir(self.env["WINEPREFIX"]):
            self.end_server()
        if self.xvfb is not None:
            self.stop_display()


class Probe:
    """console_probe.exe attached to a console: one command, one answer."""

    def __init__(self, s):
        self.p = s.start(["wine", s.args.probe], "probe.log", stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.answers = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.p.stdout:
            self.answers.put(line.decode("utf-8", "replace"))
        self.answers.put(None)

    def ask(self, command, wait_s=WAIT_S):
        self.p.stdin.write((command + "\n").encode())
        self.p.stdin.flush()
        lines = []
        deadline = time.time() + wait_s
        while True:
            try:
                line = self.answers.get(timeout=max(0.0, deadline - time.time()))
            except queue.Empty:
                raise Failed("the probe did not answer \"%s\" within %d s" % (command, wait_s))
            if line is None:
                raise Failed("the probe ended at \"%s\"" % command)
            if line == ".\n":
                return "".join(lines)
            lines.append(line)

    def check(self, command, wait_s=WAIT_S):
        answer = self.ask(command, wait_s)
        if not answer.startswith("ok"):
            raise Failed("%s: %s" % (command, answer))
        return answer


def window_of(s):
    """The wineconsole window (the display's only one that is mapped; the
    program may have changed its title), given the keyboard's focus."""
    deadline = time.time() + WAIT_S
    while time.time() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=s.env,
                               capture_output=True, text=True).stdout.split()
        if found:
            subprocess.run(["xdotool", "windowfocus", "--sync", found[-1]], env=s.env, check=True, timeout=WAIT_S)
            return found[-1]
        time.sleep(0.05)
    raise Failed("no console window appeared")


def type_keys(s, keysyms, delay_ms=15):
    subprocess.run(["xdotool", "key", "--delay", str(delay_ms)] + keysyms, env=s.env, check=True, timeout=60)


def type_text(s, text):
    subprocess.run(["xdotool", "type", "--delay", "15", text], env=s.env, check=True, timeout=60)


# --- The window's own keys ----------------------------------------------------

# Typed into the window in this order: every key wine's window can type
# with NumLock off (as the display starts), then NumLock on and the keys
# that need it, then NumLock off again.
WINDOW_KEY_ORDER = ([n for n, k in KEYS.items() if k.typeable and not k.state & NUMLOCK] + ["<numlock>"] +
                    [n for n, k in KEYS.items() if k.typeable and k.state & NUMLOCK] + ["<numlock>"])


def recorded_downs(path):
    """The key-down events of the keys that are no modifiers, in order."""
    downs = []
    for line in open(path):
        m = re.match(r"key 1,([0-9A-F]+),([0-9A-F]+),([0-9A-F]+),([0-9A-F]+)$", line.strip())
        if m:
            vk, scan, ch, state = (int(x, 16) for x in m.groups())
            if vk not in MODIFIER_KEYS:
                downs.append((vk, scan, ch, state))
    return downs


def show_event(e):
    return "vk %02X scan %02X char %02X state %X" % e


def check_window(s, failures):
    """Every named key typed into a window of its own, its events against
    those the test injects, which must arrive as written; and the probe's
    reading back of every code and attribute."""
    record = os.path.join(s.scratch, "window-keys.txt")
    s.start(["wineconsole", s.args.probe, "record", "window-keys.txt"], "window.log")
    probe = Probe(s)
    probe.check("attach %s %d" % (os.path.basename(s.args.probe), WAIT_S * 1000))
    deadline = time.time() + WAIT_S
    while not os.path.exists(record + ".model") and time.time() < deadline:
        time.sleep(0.02)
    answer = probe.ask("expect window-keys.txt.model 3000")
    if not answer.startswith("ok"):
        raise Failed("the probe does not read back the pattern the window's program drew:\n" + answer)
    window_of(s)
    names = [n for n in WINDOW_KEY_ORDER if n != "<numlock>"]
    type_keys(s, ["Num_Lock" if n == "<numlock>" else KEYS[n].xdotool() for n in WINDOW_KEY_ORDER])
    deadline = time.time() + WAIT_S
    while len(recorded_downs(record)) < len(names) and time.time() < deadline:
        time.sleep(0.05)
    got = recorded_downs(record)
    for i, name in enumerate(names):
        want = KEYS[name].down()
        shown = got[i] if i < len(got) else None
        if shown != want:
            failures.append("typed %s: the window gave %s, the test injects %s" %
                            (name, show_event(shown) if shown else "nothing", show_event(want)))
    if len(got) > len(names):
        failures.append("the window gave %d key events more than keys were typed: %s" %
                        (len(got) - len(names), ", ".join(show_event(e) for e in got[len(names):])))
    # And the same keys injected reach the window's program as they were
    # written, so that what the program is given is what a keyboard gives.
    typed_count = len(got)
    injected_names = [n for n in KEYS]
    probe.check("inject " + " ".join(KEYS[n].events() for n in injected_names))
    deadline = time.time() + WAIT_S
    while len(recorded_downs(record)) < typed_count + len(injected_names) and time.time() < deadline:
        time.sleep(0.05)
    arrived = recorded_downs(record)[typed_count:]
    for i, name in enumerate(injected_names):
        shown = arrived[i] if i < len(arrived) else None
        if shown != KEYS[name].down():
            failures.append("injected %s: the window's program got %s, not %s" %
                            (name, show_event(shown) if shown else "nothing", show_event(KEYS[name].down())))
    fresh = [line for line in open(record) if line.startswith(("console ", "settings: "))]
    log("window: %d keys typed, %d as injected; %d injected, %d as written" %
        (len(names), sum(1 for i, n in enumerate(names) if i < len(got) and got[i] == KEYS[n].down()),
         len(injected_names), sum(1 for i, n in enumerate(injected_names)
                                  if i < len(arrived) and arrived[i] == KEYS[n].down())))
    probe.ask("quit")
    return "".join(fresh) or None


# --- The program --------------------------------------------------------------


@dataclass
class Step:
    name: str
    typed: list = field(default_factory=list)  # key names or ("text", TEXT)
    injected: list = field(default_factory=list)  # key names
    # The console made smaller or larger first: ("window", WIDTH, HEIGHT) the
    # X window in pixels, as an operator drags it; ("buffer", COLUMNS, ROWS)
    # the screen buffer, as another program sets it.
    resize: tuple = None
    shows: str = None  # text the screen must show instead of the program's screen
    leaves: list = None  # at the program's end, the lines left on the console handed back
    files: list = None  # at the program's end, the names in its directory
    # A pattern the console's settings (the probe's "settings:" line) must
    # match while the program runs, instead of the program's screen.
    settings: str = None

    def pc(self):
        out = ""
        for k in self.typed:
            out += text_pc(k[1]) if isinstance(k, tuple) else KEYS[k].pc
        for k in self.injected:
            out += KEYS[k].pc
        return out or "-"


@dataclass
class Run:
    name: str
    steps: list
    seed_from: str = None  # the run whose model's files this run starts with
    env: dict = field(default_factory=dict)  # set for the program, beside the test's own
    # The program draws with escape sequences, which wine's console shows as
    # text: its screens are not compared, only its settings, its end and
    # what it hands back.
    sequences: bool = False


class Model:
    """The expected screens, tones, ends and files of a run's steps."""

    def __init__(self, s, run, seed_dir):
        self.dir = os.path.join(s.scratch, "model-" + run.name)
        p = s.start(["wine", s.args.model, self.dir, seed_dir] + [step.pc() for step in run.steps], "model.log")
        if p.wait(60) != 0:
            raise Failed("screen_model failed: " + open(os.path.join(s.scratch, "model.log")).read())
        # A step must change what the test sees, or it could not tell that
        # its keys arrived before the next step's.
        for n, step in enumerate(run.steps[1:], 2):
            if not (step.resize or step.shows or step.settings) and self.seen(n) == self.seen(n - 1):
                raise Failed("%s, step %d (%s): the step changes nothing the test can see" % (run.name, n, step.name))

    def screen(self, n):
        return os.path.join(self.dir, "%d.screen" % n)

    def tones(self, n):
        return [tuple(int(x) for x in line.split()) for line in open(os.path.join(self.dir, "%d.tones" % n))]

    def end(self, n):
        return open(os.path.join(self.dir, "%d.end" % n)).read().strip()

    def files(self, n):
        return directory_files(os.path.join(self.dir, str(n)))

    def seen(self, n):
        return open(self.screen(n)).read(), len(self.tones(n)), self.end(n)


def directory_files(path):
    files = {}
    for name in sorted(os.listdir(path)):
        with open(os.path.join(path, name), "rb") as f:
            files[name] = f.read()
    return files


def describe_file(content):
    if content is None:
        return "none"
    return "%d bytes %s%s" % (len(content), content[:32].hex(), "..." if len(content) > 32 else "")


BEEP = re.compile(r"Call KERNEL32\.Beep\(([0-9a-f]+),([0-9a-f]+)\)")


def beeps(path):
    with open(path, errors="replace") as f:
        return [(int(a, 16), int(b, 16)) for a, b in BEEP.findall(f.read())]


CONSOLE = re.compile(r"console (\d+) x (\d+), window (\d+) x (\d+)")
CURSOR = re.compile(r"(visible|hidden), size (\d+)%")
SETTINGS = re.compile(r'settings: input mode (\w+), output mode (\w+), code page (\d+), title "(.*)"')


def windows_path(path):
    """A path as wine's programs see it: on drive Z:, the Unix root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def shown_rows(answer):
    return [line[2:].rstrip() for line in answer.splitlines() if line.startswith("| ")]


def wait_for_text(probe, text, wait_s=4):
    """"" once the screen shows text; else what it shows."""
    deadline = time.time() + wait_s
    while True:
        answer = probe.ask("show")
        if text in answer:
            return ""
        if time.time() > deadline:
            return answer
        time.sleep(0.05)


class ProgramRun:
    """The program in a wineconsole window of its own, in a directory of its
    own, with the probe attached to its console."""

    def __init__(self, s, run, seed_files, fresh_console):
        self.s = s
        self.run = run
        self.fresh_console = fresh_console
        self.work = os.path.join(s.scratch, run.name)
        seed = os.path.join(s.scratch, run.name + "-seed")
        os.makedirs(self.work)
        os.makedirs(seed)
        for name, content in (seed_files[run.seed_from] if run.seed_from else {}).items():
            for d in (self.work, seed):
                with open(os.path.join(d, name), "wb") as f:
                    f.write(content)
        self.seed = directory_files(seed)
        self.model = Model(s, run, seed)
        seed_files[run.name] = self.model.files(len(run.steps))
        env = dict(s.env)
        env["WINEDEBUG"] = "-all,+relay"  # the Beep calls: the prefix traces them alone
        env.update(run.env)
        self.relay = os.path.join(s.scratch, run.name + "-relay.log")
        self.console = s.start(["wineconsole", s.args.program], os.path.basename(self.relay), env=env, cwd=self.work)
        self.probe = Probe(s)
        self.probe.check("attach %s %d" % (os.path.basename(s.args.program), WAIT_S * 1000))
        self.window = None
        self.larger_allowed = False  # the operator has made the window larger than 80 x 25

    def close(self):
        """The program ended, if it has not, and its window with it."""
        try:
            self.probe.ask("kill")
            self.probe.ask("quit")
        except Failed:
            pass
        self.s.stop(self.probe.p)
        self.s.stop(self.console)

    def send(self, step):
        if step.resize and step.resize[0] == "window":
            self.window = self.window or window_of(self.s)
            subprocess.run(["xdotool", "windowsize", self.window, str(step.resize[1]), str(step.resize[2])],
                           env=self.s.env, check=True, timeout=WAIT_S)
            # wine's console grows its buffer with the window.
            self.larger_allowed = step.resize[1] > 640 or step.resize[2] > 400
        elif step.resize:
            self.probe.check("resize %d %d" % step.resize[1:])
        if step.typed:
            self.window = self.window or window_of(self.s)
            for k in step.typed:
                if isinstance(k, tuple):
                    type_text(self.s, k[1])
                else:
                    type_keys(self.s, [KEYS[k].xdotool()])
        if step.injected:
            self.probe.check("inject " + " ".join(KEYS[k].events() for k in step.injected))

    def check(self, n, step):
        """What is wrong after step n, "" when nothing is."""
        if step.settings:
            return self.wait_for_settings(step.settings)
        if step.shows:
            answer = wait_for_text(self.probe, step.shows)
            return answer and "the screen does not show \"%s\":\n%s" % (step.shows, answer)
        end = self.model.end(n)
        if end.startswith("ended"):
            return self.check_end(n, step, int(end.split()[1]))
        answer = self.probe.ask("expect %s 4000%s" % (os.path.relpath(self.model.screen(n), self.s.scratch),
                                                      " or-larger" if self.larger_allowed else ""))
        if not answer.startswith("ok"):
            return answer
        return self.check_beeps(n)

    def wait_for_settings(self, pattern):
        deadline = time.time() + WAIT_S
        while True:
            answer = self.probe.ask("show")
            if re.search(pattern, answer):
                return ""
            if time.time() > deadline:
                return "the console's settings do not match \"%s\":\n%s" % (pattern, answer)
            time.sleep(0.05)

    def check_beeps(self, n):
        want = self.model.tones(n)
        deadline = time.time() + 4
        while len(beeps(self.relay)) < len(want) and time.time() < deadline:
            time.sleep(0.02)
        got = beeps(self.relay)
        return "" if got == want else "beeps (Hz, ms) %s, expected %s" % (got, want)

    def check_end(self, n, step, code):
        """The exit code, the console handed back as the window had it with
        only the end's lines on it, and the files as the model left them."""
        problems = []
        answer = self.probe.ask("exit 5000").strip()
        if answer != "exited %d" % code:
            return "the program %s; expected it to exit with %d" % (answer, code)
        answer = self.probe.ask("show")
        rows = shown_rows(answer)
        want = (step.leaves or []) + [""] * (SCREEN_ROWS - len(step.leaves or []))
        if rows != want and not self.run.sequences:
            problems.append("the console handed back shows %s, expected %s" %
                            ([r for r in rows if r], step.leaves))
        if self.fresh_console:
            # As a window comes, with the program's path as its title.
            fresh = SETTINGS.sub(lambda m: 'settings: input mode %s, output mode %s, code page %s, title "%s"' %
                                 (m.group(1), m.group(2), m.group(3), windows_path(self.s.args.program)),
                                 self.fresh_console)
            for pattern in (CONSOLE, CURSOR, SETTINGS):
                if pattern.search(answer).groups() != pattern.search(fresh).groups():
                    problems.append("the console handed back is \"%s\", as the window came \"%s\"" %
                                    (pattern.search(answer).group(0), pattern.search(fresh).group(0)))
        want_files = self.model.files(n)
        got_files = directory_files(self.work)
        for name in sorted(set(got_files) | set(want_files)):
            if got_files.get(name) != want_files.get(name):
                problems.append("file %s: %s, expected %s" %
                                (name, describe_file(got_files.get(name)), describe_file(want_files.get(name))))
        # What a save leaves, whatever the model says: the old file as the
        # backup; and after Ctrl+Break every file as it was.
        if step.files is not None and sorted(got_files) != sorted(step.files):
            problems.append("the directory holds %s, expected %s" % (sorted(got_files), sorted(step.files)))
        if "TL_CFG.BAK" in (step.files or []) and got_files.get("TL_CFG.BAK") != self.seed.get("TOVALINE.CFG"):
            problems.append("the backup is not the configuration as it was")
        if code == 255 and got_files != self.seed:
            problems.append("the files changed, though nothing was to be saved")
        if problems:
            problems.append("the console handed back:\n" + answer)
        return "\n".join(problems) or self.check_beeps(n)


def run_program(s, run, seed_files, fresh_console, failures):
    started = time.time()
    p = ProgramRun(s, run, seed_files, fresh_console)
    passed = 0
    try:
        for n, step in enumerate(run.steps, 1):
            p.send(step)
            problem = p.check(n, step)
            if problem:
                failures.append("%s, step %d (%s): %s" % (run.name, n, step.name, problem))
                break
            passed = n
        else:
            if not p.model.end(len(run.steps)).startswith("ended"):
                failures.append("%s: the program's last step does not end it" % run.name)
    finally:
        p.close()
    log("%s: %d of %d steps as on the in-memory console, %.1f s" % (run.name, passed, len(run.steps),
                                                                     time.time() - started))


# --- The runs -----------------------------------------------------------------


def typed(*keys, name=None):
    """A step of keys typed into the window: key names, or text in quotes."""
    parts = [("text", k[1:-1]) if k.startswith('"') else k for k in keys]
    return Step(name or " ".join(keys), typed=parts)


def injected(*keys, name=None):
    return Step(name or " ".join(keys), injected=list(keys))


# The keys the program gives no meaning in a field: each answered with a beep
# and nothing else, which shows that it came as one key that types nothing.
# Which of them it was the program does not show.
MEANINGLESS_IN_A_FIELD = (
    ["F%d" % i for i in range(1, 11)] + ["%s+F%d" % (m, i) for m in ("shift", "ctrl", "alt") for i in range(1, 11)] +
    [f + k for k in ("Home", "End", "PgUp", "PgDn", "Up", "Down") for f in ("", "keypad ", "shift+")] +
    ["ctrl+" + k for k in ("Home", "End", "PgUp", "PgDn", "Left", "Right")] +
    [k + " with NumLock" for k in ("Home", "End", "PgUp", "PgDn", "Up", "Down")] +
    ["F11", "F12", "Tab", "shift+Tab", "ctrl+A", "ctrl+C", "ctrl+Z", "alt+X", "keypad /", "keypad *", "keypad +"])

TOO_SMALL = "at least 80 x 25"
# Windows locks no directory: the save's lock is a file of its own there,
# hidden, and left for the next save.
LOCK_FILE = "TOVALINE.LCK"

RUNS = [
    # A configuration made from nothing, every key typed into the window.
    Run("typed", [
        Step("the first screen: the title and the editor"),
        typed("Right"), typed("Down"), typed("Left"), typed("Up"),
        typed("Enter", name="edit record"),
        typed('"C:\\BBZ"'),
        # The window dragged smaller than 80 x 25 and back: the notice, a key
        # held while it shows, then the screen again with the key in place.
        Step("the window made too small", resize=("window", 600, 380), shows=TOO_SMALL),
        Step("a key typed while it is", typed=[("text", "Q")], shows=TOO_SMALL),
        Step("the window made large again", resize=("window", 800, 600)),
        typed("Backspace"), typed("Backspace"), typed('"S"'),
        typed("Left"), typed("Left"), typed("Ins"), typed('"X"'), typed("Ins"), typed("Del"), typed("Right"),
        typed("Enter"), typed('"MASTER.DAT"'), typed("Enter"), typed('"D:\\SWAP"'), typed("Enter"),
        typed('"SWAP"'), typed("Enter"), typed('"3"'), typed("Enter"), typed("Enter", name="the record correct"),
        typed("Right"), typed("Right"), typed("Enter", name="save & quit"), typed('"y"'),
        Step("Enter: saved", typed=["Enter"], leaves=[], files=["TOVALINE.CFG", LOCK_FILE]),
    ]),
    # Every named key injected as the keyboard gives it, in the command bar
    # and in a field; the end by Ctrl+Break as wine's window gives it.
    Run("injected", [Step("the first screen")] +
        [injected(k) for k in ("Right", "Left", "keypad Right", "keypad Left", "shift+Right", "shift+Left", "Down",
                               "Up", "keypad Down", "keypad Up", "shift+Down", "shift+Up")] +
        [injected(k) for k in ("F1", "Home", "ctrl+Right", "alt+X", "Tab", "Esc", "Left", "Left")] +
        [injected("Enter", name="edit record")] +
        # The screen buffer made one column too narrow by another program,
        # and then 80 x 25 again.
        [Step("the buffer made 79 x 25", resize=("buffer", 79, 25), shows=TOO_SMALL),
         Step("a key while it is", injected=["keypad 5"], shows=TOO_SMALL),
         Step("the buffer made 80 x 25 again", resize=("buffer", 80, 25)), injected("Backspace")] +
        [injected(k) for k in MEANINGLESS_IN_A_FIELD] +
        [injected(k) for k in ("Left", "keypad Left", "shift+Left", "Right", "keypad Right", "Left", "Left",
                               "shift+Right", "Ins", "keypad 7", "keypad Ins", "keypad 8", "shift+Ins", "Del",
                               "keypad Del", "shift+Del", "Backspace", "Left with NumLock", "Ins with NumLock",
                               "keypad 1", "Ins with NumLock", "Del with NumLock", "Right with NumLock")] +
        [injected("keypad %s" % k) for k in "0123456789.-"] +
        [injected("keypad Enter"), injected("Esc", name="Esc ends a field"),
         Step("Ctrl+Break: the end, nothing saved", injected=["ctrl+Break"], leaves=["^C"])],
        seed_from="typed"),
    # The configuration edited and saved: the new file, and the old one
    # kept as the backup.
    Run("backup", [Step("the first screen"), typed("Enter", name="edit record"), typed("Backspace"), typed('"T"')] +
        [typed("Enter") for _ in range(6)] +
        [typed("Esc"), typed("Enter"), typed('"y"'),
         Step("Enter: saved", typed=["Enter"], leaves=[], files=["TOVALINE.CFG", "TL_CFG.BAK", LOCK_FILE])],
        seed_from="typed"),
    # Ctrl+Break typed into the window, in the command bar.
    Run("typed-break", [Step("the first screen"), typed("Right"),
                        Step("Ctrl+Break typed", typed=["ctrl+Break"], leaves=["^C"])], seed_from="typed"),
    # Ctrl+Break with the fields Windows gives it, at the first screen.
    Run("break", [Step("the first screen"),
                          Step("Ctrl+Break as Windows gives it", injected=["ctrl+Break (Windows)"], leaves=["^C"])],
        seed_from="typed"),
    # In Windows Terminal (WT_SESSION set), where the console keeps
    # virtual-terminal processing, the program draws with escape sequences:
    # the output's modes for them and code page 65001 while it runs, and
    # every mode, the code page and the title as they were after its end,
    # saved or by Ctrl+Break. Wine takes the modes and shows the bytes as
    # text, so that only the settings, the end and the files are compared.
    Run("terminal-saved", [
        Step("drawn with sequences", settings=r"output mode 000F, code page 65001, title \"ConfigMaker\""),
        Step("save & quit", typed=["Esc", "Enter", ("text", "y"), "Enter"],
             files=["TOVALINE.CFG", "TL_CFG.BAK", LOCK_FILE]),
    ], seed_from="typed", env={"WT_SESSION": "test"}, sequences=True),
    Run("terminal-break", [
        Step("drawn with sequences", settings=r"output mode 000F, code page 65001"),
        Step("Ctrl+Break: the end, nothing saved", injected=["ctrl+Break"]),
    ], seed_from="typed", env={"WT_SESSION": "test"}, sequences=True),
]

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--model", required=True)
    parser.add_argument("--prefix", required=True,
                        help="the wine prefix, made when missing (the build's: build-windows/wine-prefix)")
    parser.add_argument("--work", required=True, help="where the scratch directory goes")
    parser.add_argument("--keep", action="store_true", help="keep the scratch directory")
    parser.add_argument("--only", help="only the runs whose names contain this")
    args = parser.parse_args()
    missing = [tool for tool in ("Xvfb", "xdotool", "wine", "wineconsole", "wineserver", "wineboot")
               if shutil.which(tool) is None]
    if missing:
        log("FAILED: the test needs %s (Debian: xvfb, xdotool, wine)" % ", ".join(missing))
        return 1
    for name in ("program", "probe", "model"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    os.makedirs(args.work, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="console-", dir=args.work)
    s = Surroundings(args, scratch)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))
    failures = []
    started = time.time()
    try:
        s.start_display()
        s.make_prefix()
        fresh_console = None
        if not args.only or "window" in args.only:
            fresh_console = check_window(s, failures)
        seed_files = {}
        for run in RUNS:
            if not args.only or args.only in run.name or any(r.seed_from == run.name for r in RUNS
                                                             if args.only in r.name):
                run_program(s, run, seed_files, fresh_console, failures)
    except Failed as e:
        failures.append(str(e))
    finally:
        s.close()
        log("%.1f s in all" % (time.time() - started))
        if args.keep:
            log("scratch directory kept: %s" % scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    for f in failures:
        log("FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
