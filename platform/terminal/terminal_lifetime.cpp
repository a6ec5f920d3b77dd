// SPDX-License-Identifier: MIT
// The real terminal console's life: the terminal taken for the program (or
// refused), its modes made raw, the character set decided, and the terminal
// handed back as it was on every way out: normal end, report, signal,
// Ctrl+Break, crash, and Ctrl-Z until the program is continued. The
// operations of console.h are defined here (but ToneOn and ToneOff, the
// tone's own, in terminal_output), on the console's other parts:
// terminal_input (keys), terminal_output (the screen, the bell) and
// terminal_signals (what the handlers noted, acted on here, at console
// calls).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <langinfo.h>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/pc_screen.h"
#include "platform/terminal/charset_choice.h"
#include "platform/terminal/fixed_sequences.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_output.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/visible_text.h"

namespace {

struct ConsoleLife {
    int Tty = -1;                    // the terminal, read from; -1 until OpenConsole
    int TtyOut = -1;                 // the same terminal, written to (one descriptor, or standard output)
    bool Controlling = false;        // Tty is the controlling terminal, whose resizes send SIGWINCH
    termios SavedModes{};            // its modes as the program found them, given back on every way out
    bool RawMode = false;            // the terminal is in the program's modes, to be given back
    Charset ChosenCharset = csAuto;  // the operator's choice (ChooseCharset); csAuto: decided at start-up
    bool KeepScreen = false;         // KeepLastScreen: drawn on the operator's own screen, left there at the end
    ColourChoice ChosenColours = coloursTerminal;  // ChooseColours: the terminal's palette or the VGA values
    bool AltScreen = false;                        // drawn on the terminal's alternate screen, left on every way out
    uint8_t VideoMode = 3;                         // what VideoModeByte reads: 3 colour, 7 monochrome
    bool BreakDisabled = false;    // set by DisableBreak: Ctrl+Break and end signals no longer end the run
    char CrashHandBack[256] = {};  // the hand-back, prepared for a fault handler, which may only write
    size_t CrashHandBackSize = 0;  // its length
};

ConsoleLife Life;

// A variable counts when it is set and not empty.
bool Asked(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// --- Opening ------------------------------------------------------------------

// Standard input and output are one terminal: both terminals, and the same
// device (not two terminals, nor a terminal and a file).
bool OneTerminal(int in, int out)
{
    struct stat a, b;
    return isatty(in) && isatty(out) && fstat(in, &a) == 0 && fstat(out, &b) == 0 && S_ISCHR(a.st_mode) &&
           a.st_rdev == b.st_rdev;
}

// Takes the controlling terminal (/dev/tty), else standard input and output
// where both are the same terminal, and keeps its modes; without either the
// program cannot run and ends with 1 and a line on standard error.
void OpenTerminal()
{
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0 && tcgetattr(tty, &Life.SavedModes) == 0) {
        Life.Tty = Life.TtyOut = tty;
        Life.Controlling = true;
        return;
    }
    int ttyError = errno != 0 ? errno : ENOTTY;
    if (tty >= 0) close(tty);
    // A program started without a controlling terminal (su -c, setsid) can
    // still have the operator's terminal as its standard input and output.
    if (OneTerminal(STDIN_FILENO, STDOUT_FILENO) && tcgetattr(STDIN_FILENO, &Life.SavedModes) == 0) {
        Life.Tty = STDIN_FILENO;
        Life.TtyOut = STDOUT_FILENO;
        return;
    }
    std::fprintf(stderr,
                 "configmaker: this program needs a terminal, and there is none (/dev/tty: %s)\n",
                 std::strerror(ttyError));
    std::exit(1);
}

// A terminal whose entry cannot put the cursor anywhere (no cup, as
// TERM=dumb) or that prints on paper (hc): the program ends with 1 and one
// line on standard error, before the terminal's modes are touched
// (docs/TERMINALS.md, "Terminals that cannot show the screen").
void RefuseTerminalWithoutScreen(const TerminalCaps& caps)
{
    if (caps.CursorAddressing && !caps.HardCopy) return;
    const char* term = std::getenv("TERM");
    std::fputs("configmaker: this terminal (TERM=", stderr);
    WriteVisible(stderr, term != nullptr ? term : "");
    std::fputs(") cannot move its cursor; run ConfigMaker in a terminal such as xterm, or set TERM to match yours\n",
               stderr);
    std::exit(1);
}

// The alternate screen where the terminal has one, unless the operator wants
// the last screen left visible: the screen from before the program comes
// back on every way out, with what must stay (a report, "^C") below it.
bool UseAltScreen(const TerminalCaps& caps)
{
    if (Life.KeepScreen || Asked("CONFIGMAKER_NO_ALT_SCREEN")) return false;
    return !caps.AltScreenOn.empty() && !caps.AltScreenOff.empty();
}

const char* LocaleCodeset()
{
    std::setlocale(LC_CTYPE, "");
    return nl_langinfo(CODESET);
}

// Decides the character set from the operator's choice, the locale and TERM,
// asking the terminal (which must be in raw mode by then) when they do not
// tell; sets up the renderer and the key decoder for it, with the keys typed
// while the terminal was asked.
void TakeCharset(const TerminalKeys& keys)
{
    Charset charset = CharsetWithoutAsking(Life.ChosenCharset, LocaleCodeset(), std::getenv("TERM"));
    if (charset == csAuto) charset = AskTerminalForUtf8() ? csUtf8 : csAscii;
    SetOutputCharset(charset);
    // Typed text is UTF-8 only where the output is.
    StartKeyDecoder(keys, charset == csUtf8);
}

// --- The program's modes and the hand-back ------------------------------------

// What every way out sends: default colours, the cursor visible in the
// user's own shape, keypad mode off, the Linux console's bell as it was,
// and automatic margins or insert mode as they were where the renderer turns
// them around the bottom-right cell (docs/TERMINALS.md, "Late wrap"); last,
// the alternate screen left, so that the operator's own screen is back.
std::string HandBackSequence()
{
    const TerminalCaps& caps = OutputCaps();
    std::string s = ResetAttributes;
    s += caps.Cnorm;
    s += CursorShapeHandBack();
    s += caps.KeypadOff;
    s += AlternateSetOff();
    if (caps.LinuxConsole) s += LinuxBellDefaults;
    CornerWrite corner = CornerWriteFor(caps);
    if (corner == cornerMarginsOff) s += caps.MarginsOn;
    if (corner == cornerInsert && caps.InsertChar.empty()) s += caps.InsertOff;
    if (Life.AltScreen) s += caps.AltScreenOff;
    return s;
}

// The program's modes: raw, with the terminal's interrupt and suspend keys,
// on the alternate screen where the console draws there.
void EnterRawMode()
{
    termios raw = Life.SavedModes;
    // ISIG stays on: the terminal's interrupt character is Ctrl+Break and its
    // suspend character Ctrl-Z. IXON and IEXTEN go, so that Ctrl-S, Ctrl-Q,
    // Ctrl-V and Ctrl-O reach the program as keys. A terminal that is not the
    // controlling one would signal its own foreground group, not this program:
    // there ISIG goes, and the console reads the interrupt byte as Ctrl+Break.
    if (!Life.Controlling) raw.c_lflag &= ~tcflag_t(ISIG);
    raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK);
    raw.c_oflag &= ~tcflag_t(OPOST);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(Life.Tty, TCSADRAIN, &raw);
    const TerminalCaps& caps = OutputCaps();
    WriteTty((Life.AltScreen ? caps.AltScreenOn : std::string()) + caps.KeypadOn);
    Life.RawMode = true;
    SetDrawing(true);
}

void LeaveRawMode()
{
    if (!Life.RawMode) return;
    Life.RawMode = false;
    SetDrawing(false);
    WriteTty(HandBackSequence());
    tcsetattr(Life.Tty, TCSADRAIN, &Life.SavedModes);
}

void RestoreAtExit() { LeaveRawMode(); }

// A crash is a way out too. The hand-back is prepared beforehand, since a
// handler of a fault may only write and set the modes.
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void HandBackOnCrash(int sig)
{
    if (Life.RawMode) {
        (void)!write(Life.TtyOut, Life.CrashHandBack, Life.CrashHandBackSize);
        tcsetattr(Life.Tty, TCSANOW, &Life.SavedModes);
    }
    // Delivered with the default action once this handler returns.
    signal(sig, SIG_DFL);
    raise(sig);
}

// Made first before the modes change, and again once the character set is
// known: it ends the alternate set too.
void PrepareForCrash()
{
    const TerminalCaps& caps = OutputCaps();
    std::string s = HandBackSequence();
    if (!caps.ShapeBlock.empty() && s.find(caps.ShapeDefault) == std::string::npos) s += caps.ShapeDefault;
    Life.CrashHandBackSize = std::min(s.size(), sizeof Life.CrashHandBack);
    std::memcpy(Life.CrashHandBack, s.data(), Life.CrashHandBackSize);
    for (int sig : CrashSignals) signal(sig, HandBackOnCrash);
}

// --- The ways out that signals take, and the stop -------------------------------

[[noreturn]] void EndOnBreak()
{
    // The PC's own answer to Ctrl+Break: "^C" at the cursor, a line break.
    // From the alternate screen, on the operator's own screen once it is back.
    if (Life.AltScreen) {
        LeaveRawMode();
        WriteTty("^C\r\n");
        std::exit(ExitOnBreak);
    }
    PcWriteText("^C");
    Flush();
    PlaceTerminalCursor();
    WriteTty(std::string(ResetAttributes) + "\r\n");
    LeaveRawMode();
    std::exit(ExitOnBreak);
}

[[noreturn]] void EndOnSignal(int sig)
{
    // The screen stays; the shell's prompt comes on the line after the cursor.
    // The alternate screen goes, and the prompt comes where it was before.
    if (!Life.AltScreen) {
        PlaceTerminalCursor();
        WriteTty(std::string(ResetAttributes) + "\r\n");
    }
    LeaveRawMode();
    std::exit(128 + sig);
}

// Takes the terminal again after the program was stopped and continued:
// the shell may have changed its modes and what it shows meanwhile.
void RetakeTerminal()
{
    EnterRawMode();
    ReadTerminalSize();
}

// Ctrl-Z: the terminal handed back, the program stopped, and the terminal
// taken again once continued.
void Suspend()
{
    // The shell's "Stopped" goes below the PC screen, not over it, or on the
    // operator's own screen, shown again while the program is stopped.
    if (!Life.AltScreen) WriteTty(std::string(ResetAttributes) + CursorToLastPcRow + "\r\n");
    LeaveRawMode();
    StopUntilContinued();
    RetakeTerminal();
}

// Signals are acted on here, at console calls, never in their handlers.
void ActOnSignals()
{
    if (Life.Tty < 0 || !TakeSignalNote()) return;
    // After DisableBreak (the save has begun) they stay noted, never acted on.
    if (EndSignalNoted() != 0 && !Life.BreakDisabled) EndOnSignal(EndSignalNoted());
    if (BreakNoted() && !Life.BreakDisabled) EndOnBreak();
    if (TakeStopSignal()) Suspend();
    // Continued after a stop that did not come from the terminal (SIGSTOP).
    if (TakeContinueSignal()) RetakeTerminal();
    if (TakeResizeSignal()) ReadTerminalSize();
}

bool KeysBehindTheTone() { return Life.Tty >= 0 && KeysBehind(); }

}  // namespace

// --- console.h: the program's life ----------------------------------------------

void ChooseCharset(Charset charset) { Life.ChosenCharset = charset; }

void ChooseColours(ColourChoice colours) { Life.ChosenColours = colours; }

void KeepLastScreen() { Life.KeepScreen = true; }

void OpenConsole()
{
    OpenTerminal();
    TerminalDescription terminal = LoadTerminal(std::getenv("TERM"));
    RenderStyle style;
    style.Caps = terminal.Caps;
    RefuseTerminalWithoutScreen(style.Caps);
    Life.AltScreen = UseAltScreen(style.Caps);
    Life.VideoMode = (style.Caps.Colours < 8 || Asked("NO_COLOR")) ? 7 : 3;
    style.Mono = Life.VideoMode == 7;
    style.Vga = VgaPaletteFor(Life.ChosenColours, style.Caps, std::getenv("COLORTERM"));
    StartOutput(Life.Tty, Life.TtyOut, style);
    // Without a controlling terminal ISIG goes (EnterRawMode): its interrupt
    // byte, where it has one, is read as Ctrl+Break.
    cc_t interrupt = Life.SavedModes.c_cc[VINTR];
    StartInput(Life.Tty, Life.Controlling || interrupt == _POSIX_VDISABLE ? NoInterruptByte : interrupt);
    ResetPcScreen();
    InstallSignalHandlers();
    // The hand-back made ready for the ways out that come without warning:
    // exit() from anywhere, and a crash.
    PrepareForCrash();
    std::atexit(RestoreAtExit);
    EnterRawMode();
    // In raw mode, so that the terminal can be asked; before the first screen.
    TakeCharset(terminal.Keys);
    PrepareForCrash();
    ReadTerminalSize();
}

void DisableBreak()
{
    ActOnSignals();
    Life.BreakDisabled = true;
}

uint8_t VideoModeByte() { return Life.VideoMode; }

void EndProgram(int exitCode, const char* note)
{
    // The screen is handed back blank, in the terminal's own colours.
    WriteTty(std::string(ResetAttributes) + ClearWholeScreen);
    LeaveRawMode();
    if (note != nullptr) {
        WriteAll(STDERR_FILENO, note, std::strlen(note));
        WriteAll(STDERR_FILENO, "\n", 1);
    }
    std::exit(exitCode);
}

void EndWithReport(const char* line, int exitCode, const char* note)
{
    // The report goes at the cursor; from the alternate screen, at the
    // operator's own cursor once that screen is back, so that it stays.
    if (!Life.AltScreen) {
        Flush();
        PlaceTerminalCursor();
    }
    LeaveRawMode();
    // Standard output may be redirected; the report goes there, not to the tty.
    std::fflush(stdout);
    WriteAll(STDOUT_FILENO, line, std::strlen(line));
    if (note != nullptr) {
        WriteVisible(stderr, note);  // it may name a link's target, which may hold any byte
        std::fputc('\n', stderr);
    }
    std::exit(exitCode);
}

// --- console.h: the keyboard and the speaker's wait ------------------------------

bool KeyWaiting()
{
    ActOnSignals();
    if (Life.Tty < 0) return false;
    if (KeyBytesReady()) return true;
    // What has already arrived goes to the decoder before it decides on a
    // pending Esc: after a busy moment (a beep), the rest of a sequence may
    // be waiting unread while the Esc's timeout has passed.
    ReadInput(0);
    if (TakeDecodedKey()) return true;
    Flush();
    WaitForInput();
    ActOnSignals();
    if (!Life.Controlling) ReadTerminalSizeIfChanged();
    return TakeDecodedKey();
}

uint8_t ReadKeyChar()
{
    while (!KeyWaiting()) {}
    return NextKeyByte();
}

void WaitMs(uint16_t ms) { SoundTone(ms, KeysBehindTheTone); }

// --- console.h: the screen operations that change what is shown ---------------
// Each acts on what signals noted first: a Ctrl+Break ends the run before
// the screen changes.

void WriteChars(const uint8_t* chars, int count)
{
    ActOnSignals();
    PcWriteChars(chars, count);
}

void WriteText(const char* text)
{
    ActOnSignals();
    PcWriteText(text);
}

void WriteCharPadded(uint8_t ch, int width)
{
    ActOnSignals();
    PcWriteCharPadded(ch, width);
}

void WriteNumberPadded(int value, int width)
{
    ActOnSignals();
    PcWriteNumberPadded(value, width);
}

void ClearScreen()
{
    ActOnSignals();
    PcClearScreen();
}

void SetTextMode(uint8_t mode)
{
    ActOnSignals();
    PcSetTextMode(mode);
}
