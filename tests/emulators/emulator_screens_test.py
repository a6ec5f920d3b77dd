#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""ConfigMaker in one real terminal emulator, proven by screenshots.

    emulator_screens_test.py EMULATOR CONFIGMAKER SCREEN_WRITER COLOUR_SWATCH KEY_RELAY TERMINALS_MD
                             [FAILURES_DIR]

For each of three screens (the title over an empty editor, the editor with
two records, the first field being edited) the program is run in the
emulator and its screenshot compared with the reference: the same emulator,
font and size drawing, through screen_writer, the screen the in-memory
console says the program shows. In the 80 x 25 cells, the cursor's left
out, the two must be pixel-identical; a difference is written to
FAILURES_DIR as EMULATOR-SCREEN.png (reference), -shot.png (the program) and
-diff.png (differing pixels in red over the reference, dimmed, the cells
alone), and fails the test. Then colour_swatch draws the sixteen colours with
--colours=vga's values and each is sampled: every channel within 10 of the
VGA value. Last, every PC key the program knows is typed into the program
in --keys mode, run through key_test_relay (which reads the key test's lines off
its screen), each key followed by a marker key: a key that docs/TERMINALS.md
lists as one the emulator cannot send must not arrive as any key, every
other must arrive as its own PC key, and each alternate the table names
must arrive as the key it stands in for.

Each emulator runs under a display of its own (Xvfb, or sway's headless
backend for the Wayland ones), so emulators can run side by side. Every
process started here is ended however the test ends (and by the kernel if the
test itself is killed), and the scratch directory is removed. Exit 77 (ctest's
skip) when the emulator's package is not installed.
"""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
FONT = "DejaVu Sans Mono"
# Upper bounds only: every wait ends as soon as what it waits for is there.
START_LIMIT = 60.0
SCREEN_LIMIT = 40.0
VGA_TOLERANCE = 10

# The VGA palette, colour 0 to 15.
VGA = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]


class Emulator:
    """How one emulator is started on a command, in an 80 x 25 window with
    the fixed font; truecolour: it draws 24-bit SGR colours, so the swatch
    runs with COLORTERM=truecolor (else the 256-colour cube is sampled)."""

    def __init__(self, package, argv, truecolour=True, wayland=False, env=None, files=None):
        self.package = package
        self.argv = argv
        self.truecolour = truecolour
        self.wayland = wayland
        self.env = env or {}
        # Settings files, by their path under the session's own HOME.
        self.files = files or {}


EMULATORS = {
    "xterm": Emulator("xterm", lambda cmd: [
        "xterm", "-geometry", "80x25+0+0", "-fa", FONT, "-fs", "10", "-tn", "xterm-256color",
        "-fg", "#AAAAAA", "-bg", "black",
        "-xrm", "XTerm*cursorBlink: false", "-e"] + cmd),
    "urxvt": Emulator("rxvt-unicode", lambda cmd: [
        "urxvt", "-geometry", "80x25+0+0", "-fn", "xft:%s:pixelsize=13" % FONT, "+sb",
        "-fg", "#AAAAAA", "-bg", "black", "-e"] + cmd),
    "st": Emulator("stterm", lambda cmd: [
        "stterm", "-g", "80x25+0+0", "-f", "%s:pixelsize=13" % FONT, "-e"] + cmd),
    "mlterm": Emulator("mlterm", lambda cmd: [
        "mlterm", "-g", "80x25+0+0", "--type=xft", "-w", "13", "--sbmod=none", "--term=mlterm-256color", "--fg=#AAAAAA", "--bg=black", "-e"] + cmd,
        files={".mlterm/aafont": "DEFAULT=%s\nISO10646_UCS4_1=%s\n" % (FONT, FONT)}),
    "kitty": Emulator("kitty", lambda cmd: [
        "kitty", "--config", "NONE", "-o", "font_family=" + FONT, "-o", "font_size=10",
        "-o", "remember_window_size=no", "-o", "initial_window_width=80c", "-o", "initial_window_height=25c",
        "-o", "cursor_blink_interval=0", "-o", "foreground=#aaaaaa", "-o", "background=#000000",
        "-o", "window_padding_width=0", "-o", "placement_strategy=top-left", "-o", "enable_audio_bell=no"] + cmd,
        env={"LIBGL_ALWAYS_SOFTWARE": "1"}),
    "alacritty": Emulator("alacritty", lambda cmd: [
        "alacritty", "--config-file", "/dev/null", "-o", "window.dimensions.columns=80",
        "-o", "window.dimensions.lines=25", "-o", "font.normal.family=" + FONT, "-o", "font.size=10",
        "-o", "colors.primary.foreground='#aaaaaa'", "-o", "colors.primary.background='#000000'", "-e"] + cmd,
        env={"LIBGL_ALWAYS_SOFTWARE": "1"}),
    "zutty": Emulator("zutty", lambda cmd: [
        "zutty", "-geometry", "80x25", "-fontpath", "/usr/share/fonts/truetype", "-font", "DejaVuSansMono",
        "-fontsize", "13", "-fg", "#AAAAAA", "-bg", "#000000", "-e"] + cmd,
        env={"LIBGL_ALWAYS_SOFTWARE": "1"}),
    "sakura": Emulator("sakura", lambda cmd: [
        "sakura", "--columns", "80", "--rows", "25", "--font", FONT + " 10", "-x", " ".join(cmd)]),
    "lxterminal": Emulator("lxterminal", lambda cmd: [
        "lxterminal", "--no-remote", "--geometry=80x25", "-e", " ".join(cmd)],
        files={".config/lxterminal/lxterminal.conf":
               "[general]\nfontname=%s 10\ncursorblinks=false\nhidescrollbar=true\nhidemenubar=true\n"
               "fgcolor=#aaaaaa\nbgcolor=#000000\n" % FONT}),
    "xfce4-terminal": Emulator("xfce4-terminal", lambda cmd: [
        "xfce4-terminal", "--disable-server", "--geometry=80x25", "--hide-menubar", "--hide-toolbar",
        "--hide-scrollbar", "--font=" + FONT + " 10", "-x"] + cmd),
    "qterminal": Emulator("qterminal", lambda cmd: ["qterminal", "-e", " ".join(cmd)],
        env={"QT_QPA_PLATFORM": "xcb"},
        files={".config/qterminal.org/qterminal.ini":
               "[General]\nfontFamily=%s\nfontSize=10\nHideTabBarWithOneTab=true\nMenuVisible=false\n"
               "ScrollbarPosition=0\nfixedTabWidth=false\nTerminalMargin=0\n"
               "[MainWindow]\nsize=@Size(650 430)\nfixedSize=@Size(650 430)\n" % FONT}),
    "konsole": Emulator("konsole", lambda cmd: [
        "konsole", "--nofork", "--hide-menubar", "--hide-tabbar", "--profile", "Test", "-e"] + cmd,
        env={"QT_QPA_PLATFORM": "xcb"},
        files={".local/share/konsole/Test.profile":
               "[General]\nName=Test\nTerminalColumns=80\nTerminalRows=25\nShowTerminalSizeHint=false\n"
               "[Appearance]\nFont=%s,10,-1,5,50,0,0,0,0,0\n[Scrolling]\nScrollBarPosition=2\n" % FONT}),
    "foot": Emulator("foot", lambda cmd: [
        "foot", "--window-size-chars=80x25", "--font=%s:pixelsize=13" % FONT] + cmd, wayland=True,
        files={".config/foot/foot.ini": "[cursor]\nblink=no\n[colors]\nforeground=aaaaaa\nbackground=000000\n"}),
    "gnome-terminal": Emulator("gnome-terminal", lambda cmd: [
        "dbus-run-session", "--", "gnome-terminal", "--wait", "--hide-menubar", "--geometry=80x25+0+0",
        "--"] + cmd, env={"GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1"}),
}


# Every PC key the program knows, as the table in docs/TERMINALS.md names it,
# the key typed (an X keysym, with modifiers) and the PC key it must arrive
# as: "x3B" the extended key with scan code 3Bh, "c61" the character 61h.
def _function_keys():
    keys = []
    for prefix, modifier, first in (("", "", 0x3B), ("Shift+", "shift+", 0x54), ("Ctrl+", "ctrl+", 0x5E),
                                    ("Alt+", "alt+", 0x68)):
        for k in range(10):
            keys.append(("%sF%d" % (prefix, k + 1), "%sF%d" % (modifier, k + 1), "x%02X" % (first + k)))
    return keys


PC_KEYS = _function_keys() + [
    ("Up", "Up", "x48"), ("Down", "Down", "x50"), ("Right", "Right", "x4D"), ("Left", "Left", "x4B"),
    ("Ctrl+Right", "ctrl+Right", "x74"), ("Ctrl+Left", "ctrl+Left", "x73"),
    ("Del", "Delete", "x53"), ("Ins", "Insert", "x52"), ("Home", "Home", "x47"), ("End", "End", "x4F"),
    ("PgUp", "Prior", "x49"), ("PgDn", "Next", "x51"),
    ("Ctrl+Home", "ctrl+Home", "x77"), ("Ctrl+End", "ctrl+End", "x75"),
    ("Ctrl+PgUp", "ctrl+Prior", "x84"), ("Ctrl+PgDn", "ctrl+Next", "x76"),
    ("Ctrl+Ins", "ctrl+Insert", "x92"),
    ("Enter", "Return", "c0D"), ("Tab", "Tab", "c09"), ("Shift+Tab", "shift+Tab", "x0F"),
    ("Backspace", "BackSpace", "c08"), ("Esc", "Escape", "c1B"),
    ("Ctrl+A", "ctrl+a", "c01"), ("Ctrl+K", "ctrl+k", "c0B"), ("Alt+A", "alt+a", "x1E"),
    ("a", "a", "c61"), ("5", "5", "c35"), ("Space", "space", "c20"),
    ("keypad 5", "KP_Begin", "x4C"),
]
# Typed after each key, in turn, and after the last of a batch of keys one
# of the two ends, in turn: what a key arrived as is the lines before its
# marker, back to the marker before it.
KEY_MARKERS = (("x", "c78"), ("z", "c7A"))
BATCH_ENDS = (("j", "c6A"), ("q", "c71"))
# Keys typed at once: with their markers, fewer lines than the key test shows.
KEY_BATCH = 6


def lost_keys_table(path):
    """docs/TERMINALS.md's table of the PC keys each emulator cannot send:
    {emulator: {key: None (lost), "as CODE" (arrives as that PC key) or
    an alternate key to type}}, None for an emulator not measured."""
    table = {}
    inside = False
    with open(path) as f:
        for line in f:
            if line.startswith("## "):
                inside = line.strip() == "## PC keys each emulator cannot send"
                continue
            if not inside or not line.startswith("| `"):
                continue
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            emulator = cells[0].strip("`")
            if cells[1] == "not measured":
                table[emulator] = None
                continue
            keys = {}
            if cells[1] != "none":
                for key in cells[1].split(", "):
                    keys[key] = None
            if cells[2] != "none":
                for pair in cells[2].split(", "):
                    key, code = pair.split(" as ")
                    keys[key] = "as " + code.split()[0].strip("`")
            if cells[3] != "none":
                for pair in cells[3].split(", "):
                    key, alternate = pair.split(": ")
                    keys[key] = alternate.strip("`")
            table[emulator] = keys
    return table


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def package_installed(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return "install ok installed" in result.stdout


def die_with_parent():
    """In the child: SIGKILL when the test process goes, however it goes."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    os.setsid()


class Processes:
    """Every process the test starts, each in a session of its own, ended
    (the whole session) by stop_all."""

    def __init__(self):
        self.started = []

    def start(self, argv, env, log, **kwargs):
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                preexec_fn=die_with_parent, **kwargs)
        self.started.append(proc)
        return proc

    def stop(self, proc):
        if proc.poll() is None:
            try:
                os.killpg(proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
        else:
            # The session may outlive its leader (the program under the emulator).
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        if proc in self.started:
            self.started.remove(proc)

    def stop_all(self):
        for proc in list(reversed(self.started)):
            self.stop(proc)


def wait_for(condition, limit, what):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    fail("%s: not within %d s" % (what, limit))


# --- Pictures: PPM in memory ---------------------------------------------------

class Picture:
    def __init__(self, width, height, pixels):
        self.width = width
        self.height = height
        self.pixels = bytearray(pixels)  # RGB, row by row

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def blanked(self, box):
        """A copy with the box (x0, y0, x1, y1, exclusive ends) painted black."""
        copy = Picture(self.width, self.height, self.pixels)
        x0, y0, x1, y1 = box
        for y in range(max(0, y0), min(self.height, y1)):
            start = 3 * (y * self.width + max(0, x0))
            end = 3 * (y * self.width + min(self.width, x1))
            copy.pixels[start:end] = bytes(end - start)
        return copy

    def cropped(self, box):
        x0, y0, x1, y1 = box
        rows = [self.pixels[3 * (y * self.width + x0):3 * (y * self.width + x1)] for y in range(y0, y1)]
        return Picture(x1 - x0, y1 - y0, b"".join(rows))

    def same_as(self, other):
        return (self.width, self.height, self.pixels) == (other.width, other.height, other.pixels)

    def write_png(self, path):
        header = b"P6\n%d %d\n255\n" % (self.width, self.height)
        subprocess.run(["convert", "ppm:-", path], input=header + bytes(self.pixels), check=True)


def read_ppm(data):
    # P6, width, height, maxval, one whitespace byte, then the pixels.
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    width, height = int(fields[1]), int(fields[2])
    return Picture(width, height, data[pos + 1:pos + 1 + 3 * width * height])


def diff_picture(reference, shot):
    out = Picture(reference.width, reference.height, bytes(len(reference.pixels)))
    count = 0
    for i in range(0, len(reference.pixels), 3):
        if reference.pixels[i:i + 3] != shot.pixels[i:i + 3]:
            out.pixels[i:i + 3] = b"\xff\x00\x00"
            count += 1
        else:
            out.pixels[i:i + 3] = bytes(c // 3 for c in reference.pixels[i:i + 3])
    return out, count


# --- Displays ---------------------------------------------------------------

class XDisplay:
    """Xvfb on a display number it chooses itself (-displayfd)."""

    def __init__(self, processes, work):
        self.processes = processes
        read_end, write_end = os.pipe()
        self.log = open(os.path.join(work, "xvfb.log"), "wb")
        self.proc = processes.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                                     "-nolisten", "tcp", "-noreset"], dict(os.environ), self.log,
                                    pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    fail("Xvfb did not start (see its log)")
                number += chunk
        self.env = dict(os.environ, DISPLAY=":" + number.decode().strip())
        self.runtime_dir = os.path.join(work, "runtime")
        os.makedirs(self.runtime_dir, mode=0o700, exist_ok=True)
        self.prefix = []

    def window(self):
        """The one top-level window shown, once there is one."""
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--class", "."],
                                env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        ids = result.stdout.split()
        return ids[0] if len(ids) == 1 else None

    def shot(self, window):
        xwd = subprocess.run(["xwd", "-silent", "-id", window], env=self.env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
        if xwd.returncode != 0 or not xwd.stdout:
            return None
        ppm = subprocess.run(["convert", "xwd:-", "ppm:-"], input=xwd.stdout, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
        return read_ppm(ppm.stdout) if ppm.returncode == 0 else None

    def keys(self, window, names):
        # No window manager gives the window the keyboard: the test does, and
        # waits until the server has it there; the window's focus event then
        # comes to the emulator before the keys.
        # Once a window: with the pointer and the focus already there, each
        # --sync would wait for a change that never comes (xdotool 3, 15 s).
        if getattr(self, "focused", None) != window:
            subprocess.run(["xdotool", "mousemove", "--sync", "5", "5"], env=self.env, check=True)
            subprocess.run(["xdotool", "windowfocus", "--sync", window], env=self.env, check=True)
            self.focused = window
        subprocess.run(["xdotool", "key", "--clearmodifiers"] + names, env=self.env, check=True)


def run_as():
    """What starts a command as the user the compositor runs as: sway
    refuses to run as root, so a root test runs the Wayland side as nobody."""
    if os.geteuid() != 0:
        return []
    return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


def give_to_runner(path):
    """Makes path (and what is under it) the Wayland side's, where that is nobody."""
    if os.geteuid() != 0:
        return
    import pwd
    nobody = pwd.getpwnam("nobody")
    for top, dirs, files in os.walk(path):
        for entry in [top] + [os.path.join(top, n) for n in dirs + files]:
            os.chown(entry, nobody.pw_uid, nobody.pw_gid)


SWAY_CONFIG = """output HEADLESS-1 resolution 1280x800 position 0 0
default_border none
default_floating_border none
for_window [app_id=".*"] floating enable, move position 0 0
"""


class WaylandDisplay:
    """sway on its headless backend, with no input devices and the software
    renderer; screenshots with grim, keys with wtype."""

    def __init__(self, processes, work):
        self.prefix = run_as()
        self.runtime_dir = os.path.join(work, "runtime")
        os.makedirs(self.runtime_dir, mode=0o700)
        config = os.path.join(work, "sway.conf")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG)
        give_to_runner(work)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK")}
        env.update(XDG_RUNTIME_DIR=self.runtime_dir, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_RENDERER="pixman", HOME=work)
        self.log = open(os.path.join(work, "sway.log"), "wb")
        self.proc = processes.start(self.prefix + ["sway", "-c", config], env, self.log)

        def sockets():
            if self.proc.poll() is not None:
                fail("sway ended at once (see its log)")
            names = os.listdir(self.runtime_dir)
            wayland = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            return (wayland[0], ipc[0]) if wayland and ipc else None
        wayland, ipc = wait_for(sockets, START_LIMIT, "sway's sockets")
        self.env = dict(env, WAYLAND_DISPLAY=wayland, SWAYSOCK=os.path.join(self.runtime_dir, ipc))

    def run(self, argv, **kwargs):
        return subprocess.run(self.prefix + argv, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              **kwargs)

    def window(self):
        """The one window's rectangle as grim takes it, once it is mapped."""
        import json
        result = self.run(["swaymsg", "-t", "get_tree"])
        if result.returncode != 0:
            return None
        found = []

        def walk(node):
            if node.get("app_id") or node.get("window"):
                found.append(node["rect"])
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(result.stdout))
        if len(found) != 1:
            return None
        r = found[0]
        return "%d,%d %dx%d" % (r["x"], r["y"], r["width"], r["height"])

    def shot(self, window):
        png = self.run(["grim", "-g", window, "-"])
        if png.returncode != 0 or not png.stdout:
            return None
        ppm = subprocess.run(["convert", "png:-", "ppm:-"], input=png.stdout, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
        return read_ppm(ppm.stdout) if ppm.returncode == 0 else None

    def keys(self, window, names):
        # Of each run of wtype the first key event is lost (foot 1.13 under
        # sway 1.7: the event that comes with wtype's new keymap); a Shift
        # pressed and let go, which sends nothing, goes first. "ctrl+Insert":
        # the modifiers held around the key.
        for name in names:
            parts = name.split("+")
            modifiers, key = parts[:-1], parts[-1]
            argv = ["wtype", "-M", "shift", "-m", "shift"]
            argv += [a for m in modifiers for a in ("-M", m)] + ["-k", key]
            argv += [a for m in reversed(modifiers) for a in ("-m", m)]
            self.run(argv, check=True)


# --- One run in the emulator --------------------------------------------------

class Session:
    def __init__(self, display, processes, emulator, work, name, command, extra_env):
        env = dict(display.env, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("COLORTERM", None)
        env.pop("CONFIGMAKER_COLOURS", None)
        env.pop("NO_COLOR", None)
        # A home of the session's own: no settings but the test's.
        home = os.path.join(work, name + "-home")
        for path, text in emulator.files.items():
            os.makedirs(os.path.dirname(os.path.join(home, path)), exist_ok=True)
            with open(os.path.join(home, path), "w") as f:
                f.write(text)
        os.makedirs(home, exist_ok=True)
        give_to_runner(home)
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_RUNTIME_DIR=display.runtime_dir)
        env.update(emulator.env)
        env.update(extra_env)
        self.display = display
        self.processes = processes
        self.log_path = os.path.join(work, name + ".log")
        self.log = open(self.log_path, "wb")
        self.proc = processes.start(display.prefix + emulator.argv(command), env, self.log, cwd=work)
        self.window = wait_for(self.find_window, START_LIMIT, "the emulator's window")

    def find_window(self):
        if self.proc.poll() is not None:
            self.log.flush()
            with open(self.log_path, errors="replace") as f:
                said = f.read()[-2000:]
            fail("the emulator ended at once (exit %s); it said:\n%s" % (self.proc.returncode, said))
        return self.display.window()

    def shot(self):
        return wait_for(self.try_shot, START_LIMIT, "a screenshot")

    def try_shot(self):
        shot = self.display.shot(self.window)
        if shot is None:
            # A window can be replaced after it is first shown (gnome-terminal's
            # under load): the one shown now is taken.
            self.window = self.display.window() or self.window
        return shot

    def close(self):
        self.processes.stop(self.proc)
        self.log.close()


class Grid:
    """Where the 80 x 25 cells lie in the window's picture."""

    def __init__(self, x0, y0, cell_width, cell_height):
        self.x0, self.y0 = x0, y0
        self.cell_width, self.cell_height = cell_width, cell_height

    def cell_box(self, column, row):
        x = self.x0 + (column - 1) * self.cell_width
        y = self.y0 + (row - 1) * self.cell_height
        return (x, y, x + self.cell_width, y + self.cell_height)

    def box(self):
        return (self.x0, self.y0, self.x0 + 80 * self.cell_width, self.y0 + 25 * self.cell_height)

    def centre(self, column, row):
        x0, y0, x1, y1 = self.cell_box(column, row)
        return ((x0 + x1) // 2, (y0 + y1) // 2)


def stable_shot(session, mask):
    """The first drawn picture (not of one colour: a window not painted yet)
    that the next two repeat."""
    last, repeats = None, 0
    deadline = time.monotonic() + SCREEN_LIMIT
    while time.monotonic() < deadline:
        shot = session.shot()
        if shot.pixels.count(shot.pixels[:3]) * 3 == len(shot.pixels):
            continue
        masked = shot.blanked(mask) if mask else shot
        if last is not None and masked.same_as(last):
            repeats += 1
            if repeats == 2:
                return shot
        else:
            last, repeats = masked, 0
    fail("the reference never stopped changing")


def read_marker(path):
    def ready():
        try:
            with open(path) as f:
                text = f.read()
            return text if text.endswith("\n") else None
        except FileNotFoundError:
            return None
    values = wait_for(ready, START_LIMIT, "the reference writer").split()
    column, row, shown, columns, rows = (int(v) for v in values)
    if (columns, rows) != (80, 25):
        fail("the terminal is %d x %d, not 80 x 25" % (columns, rows))
    return column, row, shown == 1


def find_grid(test):
    marker = os.path.join(test.work, "grid.marker")
    session = test.session("grid", [test.writer, test.work, "grid", marker], {})
    read_marker(marker)
    shot = stable_shot(session, None)
    session.close()
    # Reverse video: every cell in the default foreground, which the rest of
    # the window (its border and padding) is not.
    counts = {}
    for i in range(0, len(shot.pixels), 3):
        key = bytes(shot.pixels[i:i + 3])
        counts[key] = counts.get(key, 0) + 1
    fill = max(counts, key=counts.get)
    xs, ys = [], []
    for y in range(shot.height):
        for x in range(shot.width):
            if shot.pixel(x, y) == tuple(fill):
                xs.append(x)
                ys.append(y)
    x0, x1, y0, y1 = min(xs), max(xs) + 1, min(ys), max(ys) + 1
    if (x1 - x0) % 80 or (y1 - y0) % 25:
        os.makedirs(test.failures, exist_ok=True)
        shot.write_png(os.path.join(test.failures, test.name + "-grid.png"))
        fail("the reverse-video cells are %d x %d pixels, not 80 x 25 cells" % (x1 - x0, y1 - y0))
    grid = Grid(x0, y0, (x1 - x0) // 80, (y1 - y0) // 25)
    print("%s: window %d x %d, cells %d x %d pixels from %d,%d" % (
        test.name, shot.width, shot.height, grid.cell_width, grid.cell_height, x0, y0), flush=True)
    return grid


# The three screens: the program's directory, the keys that lead there, and
# the writer's name for it.
SCREENS = [
    ("title", "empty", [], "start"),
    ("editor", "two", [], "start"),
    ("field", "two", ["Return"], "edit"),
]


class Test:
    def __init__(self, name, emulator, program, writer, swatch, relay, terminals, failures):
        self.name, self.emulator = name, emulator
        self.program, self.writer, self.swatch = program, writer, swatch
        self.relay, self.terminals = relay, terminals
        self.failures = failures
        self.processes = Processes()
        self.work = tempfile.mkdtemp(prefix="configmaker-emulator-%s-" % name)
        if emulator.wayland and run_as():
            # The Wayland side's user may not reach the build tree (a checkout
            # only its owner can enter): it runs copies of its own.
            own = os.path.join(self.work, "bin")
            os.mkdir(own)
            self.program, self.writer, self.swatch = (shutil.copy2(path, own) for path in (program, writer, swatch))
        self.display = None
        self.problems = []

    def session(self, label, command, extra_env):
        return Session(self.display, self.processes, self.emulator, self.work, label, command, extra_env)

    def directories(self):
        empty = os.path.join(self.work, "empty")
        two = os.path.join(self.work, "two")
        os.mkdir(empty)
        os.mkdir(two)
        with open(os.path.join(two, "TOVALINE.CFG"), "wb") as f:
            f.write(record("C:\\BBS\\FILES", "MASTER.DAT", "C:\\BBS\\SWAP", "SWAP", "3", "n"))
            f.write(record("D:\\DOORS\\TOVA", "FILELIST.TXT", "D:\\DOORS\\SWAP", "TOVASWAP", "5", "y"))
        return {"empty": empty, "two": two}

    def reference(self, screen, directory, mode):
        marker = os.path.join(self.work, screen + ".marker")
        session = self.session(screen + "-reference", [self.writer, directory, mode, marker], {})
        column, row, _ = read_marker(marker)
        mask = self.grid.cell_box(column, row)
        picture = stable_shot(session, mask)
        session.close()
        return picture, mask

    def check_screens(self, dirs):
        references = {}
        for screen, directory, _, mode in SCREENS:
            references[screen] = self.reference(screen, dirs[directory], mode)
        for screen, directory, keys, _ in SCREENS:
            # A screen reached by keys gets a second, fresh run of the
            # program when the first never shows it: a key injected under a
            # loaded machine can be lost on its way to the window (wtype's
            # keymap not yet taken), and typing it again into the same run
            # could give the program a key twice.
            attempts = 2 if keys else 1
            for attempt in range(1, attempts + 1):
                session = self.session(screen, [self.program, "-C", dirs[directory]], {})
                if keys:
                    # The keys go once the program shows the screen they are for.
                    before, before_mask = references["editor"]
                    self.wait_until_shows(session, before, before_mask, None)
                    self.display.keys(session.window, keys)
                reference, mask = references[screen]
                shown = self.wait_until_shows(session, reference, mask, screen, record=attempt == attempts)
                session.close()
                if shown:
                    break
                print("%s: %s not shown after its keys; a fresh run of the program" % (self.name, screen), flush=True)

    def comparable(self, picture, mask):
        """The 80 x 25 cells, the cursor's blanked: the emulator's own frame
        around them (tab bars, a title) is not the program's to draw."""
        return picture.blanked(mask).cropped(self.grid.box())

    def wait_until_shows(self, session, reference, mask, screen, record=True):
        want = self.comparable(reference, mask)
        deadline = time.monotonic() + SCREEN_LIMIT
        shot = None
        while time.monotonic() < deadline:
            shot = session.shot()
            if self.comparable(shot, mask).same_as(want):
                return True
        if not record:
            return False
        label = screen or "editor (before the keys)"
        diff, count = diff_picture(want, self.comparable(shot, mask))
        os.makedirs(self.failures, exist_ok=True)
        base = os.path.join(self.failures, "%s-%s" % (self.name, label.split()[0]))
        reference.write_png(base + ".png")
        shot.write_png(base + "-shot.png")
        diff.write_png(base + "-diff.png")
        self.problems.append("%s: %d pixels differ from the reference outside the cursor's cell; see %s-diff.png"
                             % (label, count, base))
        return False

    def check_colours(self):
        env = {"COLORTERM": "truecolor"} if self.emulator.truecolour else {}
        session = self.session("colours", [self.swatch], env)
        samples = [("colour %d" % n, VGA[n], self.grid.centre(5 * n + 2, 3)) for n in range(16)]
        samples += [("background %d" % n, VGA[n], self.grid.centre(10 * n + 4, 7)) for n in range(8)]

        def measured():
            shot = session.shot()
            return [(name, want, shot.pixel(*where)) for name, want, where in samples]

        def close_enough(values):
            return all(max(abs(a - b) for a, b in zip(want, got)) <= VGA_TOLERANCE for _, want, got in values)

        deadline = time.monotonic() + SCREEN_LIMIT
        values = measured()
        while not close_enough(values) and time.monotonic() < deadline:
            values = measured()
        session.close()
        worst = max(max(abs(a - b) for a, b in zip(want, got)) for _, want, got in values)
        print("%s: --colours=vga (%s) drawn at most %d of 255 from the VGA values" % (
            self.name, "24-bit" if self.emulator.truecolour else "256 colours", worst), flush=True)
        for name, want, got in values:
            if max(abs(a - b) for a, b in zip(want, got)) > VGA_TOLERANCE:
                self.problems.append("%s drawn as #%02X%02X%02X, not within %d of #%02X%02X%02X" % (
                    (name,) + tuple(got) + (VGA_TOLERANCE,) + tuple(want)))

    def key_lines(self, path):
        """The key test's lines as key_test_relay last read them, oldest first:
        each as the PC key it shows ("x3B", "c61") and the line itself."""
        try:
            with open(path, errors="replace") as f:
                rows = [r.rstrip() for r in f.read().split("\n")]
        except FileNotFoundError:
            return []
        lines = []
        for row in rows:
            if not row.strip():
                continue
            scan, char = row[1:4], row[7:10]
            lines.append(("c" + char[:2] if scan.strip() == "-" else "x" + scan[:2], row.strip()))
        return lines

    def type_keys(self, session, path, keys):
        """Types each key followed by a marker (the last by an end marker)
        and waits for the end marker; what each key arrived as: its lines,
        those between the markers. An Esc waits to be shown before its
        marker, which close behind it would be Alt with it."""
        self.batch = 1 - self.batch
        end, end_code = BATCH_ENDS[self.batch]
        _, before_code = BATCH_ENDS[1 - self.batch]
        markers = [KEY_MARKERS[i % 2] for i in range(len(keys) - 1)] + [BATCH_ENDS[self.batch]]
        typed = []
        for key, (marker, _) in zip(keys, markers):
            if key == "Escape":
                self.display.keys(session.window, typed + [key])
                typed = []
                wait_for(lambda: (self.key_lines(path) or [("", "")])[-1][0] == "c1B", SCREEN_LIMIT,
                         "Esc in the key test")
                self.display.keys(session.window, [marker])
            else:
                typed += [key, marker]
        if typed:
            self.display.keys(session.window, typed)
        lines = wait_for(lambda: (lambda l: l if l and l[-1][0] == end_code else None)(self.key_lines(path)),
                         SCREEN_LIMIT, "the marker %s in the key test" % end)
        starts = [i for i, (code, _) in enumerate(lines) if code == before_code]
        if not starts:
            fail("the key test's lines do not reach back to the keys before %s" % keys)
        lines = lines[starts[-1] + 1:]
        came = []
        for _, marker_code in markers:
            these = []
            while lines and lines[0][0] != marker_code:
                these.append(lines.pop(0))
            if lines:
                lines.pop(0)
            came.append(these)
        return came

    def check_keys(self):
        table = lost_keys_table(self.terminals)
        if self.name not in table:
            self.problems.append("docs/TERMINALS.md has no row for %s in its table of lost keys" % self.name)
            return
        lost = table[self.name]
        if lost is None:
            print("%s: keys not checked: docs/TERMINALS.md has them as not measured" % self.name, flush=True)
            return
        lines_dir = os.path.join(self.work, "keys")
        os.mkdir(lines_dir)
        give_to_runner(lines_dir)
        path = os.path.join(lines_dir, "key-lines.txt")
        session = self.session("keys", [self.relay, path, self.program, "--keys"], {})
        # The program shows its keys once it runs and the window has the
        # keyboard: the first end marker is typed until one shows.
        self.batch = 0
        wait_for(lambda: self.display.keys(session.window, ["j"]) or (
            self.key_lines(path) and self.key_lines(path)[-1][0] == "c6A"), SCREEN_LIMIT, "the key test")
        measured = []
        arrived = []
        for first in range(0, len(PC_KEYS), KEY_BATCH):
            batch = PC_KEYS[first:first + KEY_BATCH]
            arrived += self.type_keys(session, path, [keysym for _, keysym, _ in batch])
        for (label, _, expected), came in zip(PC_KEYS, arrived):
            codes = [code for code, _ in came]
            if codes != [expected]:
                measured.append("%s (%s)" % (label, "; ".join(line for _, line in came) or "nothing"))
            if label in lost and lost[label] is not None and lost[label].startswith("as "):
                if codes != [lost[label][3:]]:
                    self.problems.append("%s is listed as arriving as %s, yet arrived as %s" % (
                        label, lost[label][3:], "; ".join(line for _, line in came) or "nothing"))
            elif label in lost:
                if codes:
                    self.problems.append("%s is listed as lost, yet arrived as: %s" % (
                        label, "; ".join(line for _, line in came)))
            elif codes != [expected]:
                self.problems.append("%s arrived as %s, not as %s" % (
                    label, "; ".join(line for _, line in came) if came else "nothing", expected))
        alternates = [(label, alternate) for label, alternate in lost.items()
                      if alternate is not None and not alternate.startswith("as ")]
        if alternates:
            came = self.type_keys(session, path, [alternate for _, alternate in alternates])
            for (label, alternate), lines in zip(alternates, came):
                expected = [e for l, _, e in PC_KEYS if l == label]
                if [code for code, _ in lines] != expected:
                    self.problems.append("%s's alternate %s arrived as %s" % (
                        label, alternate, "; ".join(line for _, line in lines) if lines else "nothing"))
        session.close()
        print("%s: of %d PC keys, these do not arrive as themselves: %s" % (
            self.name, len(PC_KEYS), ", ".join(measured) or "none"), flush=True)

    def run(self):
        try:
            dirs = self.directories()
            if self.emulator.wayland:
                self.display = WaylandDisplay(self.processes, self.work)
            else:
                self.display = XDisplay(self.processes, self.work)
            self.grid = find_grid(self)
            self.check_screens(dirs)
            self.check_colours()
            self.check_keys()
        finally:
            self.processes.stop_all()
            remove_tree(self.work)
        if self.problems:
            for problem in self.problems:
                print("FAIL: %s: %s" % (self.name, problem), flush=True)
            return 1
        print("%s: the three screens match their references; the sixteen colours are the VGA values; "
              "every key arrives as docs/TERMINALS.md says" % self.name, flush=True)
        return 0


def remove_tree(path):
    """Removes path, waiting for what a process mounted under it to go with
    that process (the document portal a desktop terminal's D-Bus session may
    start mounts XDG_RUNTIME_DIR/doc)."""
    deadline = time.monotonic() + START_LIMIT
    while True:
        shutil.rmtree(path, ignore_errors=True)
        if not os.path.exists(path):
            return
        if time.monotonic() > deadline:
            print("WARNING: %s could not be removed" % path, flush=True)
            return
        time.sleep(0.1)


def field(value, capacity):
    data = value.encode("ascii")
    return bytes([len(data)]) + data + bytes(capacity - len(data))


def record(master_path, master_name, swap_path, swap_name, files, tie):
    return (field(master_path, 32) + field(master_name, 12) + field(swap_path, 32) + field(swap_name, 8)
            + field(files, 2) + field(tie, 1))


def main():
    if len(sys.argv) not in (7, 8):
        print(__doc__, file=sys.stderr)
        return 64
    name = sys.argv[1]
    emulator = EMULATORS[name]
    failures = sys.argv[7] if len(sys.argv) == 8 else os.path.join(os.getcwd(), "emulator-failures")
    needed = [emulator.package, "imagemagick", "fonts-dejavu-core"]
    needed += ["sway", "grim", "wtype"] if emulator.wayland else ["xvfb", "xdotool", "x11-apps"]
    missing = [p for p in needed if not package_installed(p)]
    if missing:
        print("SKIP: %s: not installed: %s (scripts/need-packages installs them)" % (name, " ".join(missing)))
        return SKIP
    # A signal from ctest or the operator ends the test through its finally.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    signal.signal(signal.SIGINT, lambda *_: sys.exit(1))
    program, writer, swatch, relay, terminals = (os.path.abspath(path) for path in sys.argv[2:7])
    return Test(name, emulator, program, writer, swatch, relay, terminals, os.path.abspath(failures)).run()


if __name__ == "__main__":
    sys.exit(main())
