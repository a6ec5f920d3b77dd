// SPDX-License-Identifier: MIT
// The real terminal console's life: the terminal taken for the program (or
// refused), its modes made raw, the character set decided, and the terminal
// handed back as it was on every way out: normal end, report, signal,
// Ctrl+Break, crash, and Ctrl-Z until the program is continued. The back
// end's side of the console core (console_back_end.h) is defined here, on
// the console's other parts: terminal_input (keys), terminal_output (the
// screen, the bell) and terminal_signals (what the handlers noted, acted on
// here, at console calls).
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
#include "platform/console_back_end.h"
#include "platform/pc/charset_choice.h"
#include "platform/pc/pc_screen.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_clock.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_output.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/visible_text.h"
#include "platform/vt/fixed_sequences.h"

namespace {

struct ConsoleLife {
    int Tty = -1;                  // the terminal, read from; -1 until OpenConsole
    int TtyOut = -1;               // the same terminal, written to (one descriptor, or standard output)
    bool Controlling = false;      // Tty is the controlling terminal, whose resizes send SIGWINCH
    termios SavedModes{};          // its modes as the program found them, given back on every way out
    bool RawMode = false;          // the terminal is in the program's modes, to be given back
    bool AltScreen = false;        // drawn on the terminal's alternate screen, left on every way out
    char CrashHandBack[256] = {};  // the hand-back, prepared for a fault handler, which may only write
    size_t CrashHandBackSize = 0;  // its length
    // The keyboard protocols the terminal answered for (TakeKeyboardProtocols
    // sets them; they stay for the run): set on entering the program's modes,
    // after the alternate screen, and given back before it is left.
    bool KittyKeys = false;        // disambiguated keys pushed on the kitty protocol's stack
    int SavedOtherKeysLevel = -1;  // modifyOtherKeys as it was, where raised to OtherKeysLevel; -1 untouched
};

ConsoleLife Life;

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
        // Keys are read from a descriptor of their own that never blocks. The
        // terminal's interrupt, quit and suspend keys empty its input queue:
        // one that comes between the poll that found bytes and the read of
        // them leaves the read nothing, and a blocking read would then wait
        // for a key that may never come, its signal already noted and the
        // wake-up byte unseen. A descriptor of /dev/tty of the program's own,
        // so that the flag touches no one else's; the screen is written
        // through the blocking one.
        int reader = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        Life.Tty = reader >= 0 ? reader : tty;
        Life.TtyOut = tty;
        Life.Controlling = true;
        return;
    }
    int ttyError = errno != 0 ? errno : ENOTTY;
    if (tty >= 0) close(tty);
    // A program started without a controlling terminal (su -c, setsid) can
    // still have the operator's terminal as its standard input and output.
    // Its reads may block: they share the shell's descriptor, and without
    // ISIG nothing empties the input queue behind a poll.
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
bool UseAltScreen(const TerminalCaps& caps, bool ownScreen)
{
    return ownScreen && !caps.AltScreenOn.empty() && !caps.AltScreenOff.empty();
}

const char* LocaleCodeset()
{
    std::setlocale(LC_CTYPE, "");
    return nl_langinfo(CODESET);
}

// The questions about the keyboard protocols, asked of every terminal at
// start-up without waiting: their answers reach the key decoder with the keys.
std::string KeyboardQuestions(const TerminalCaps& caps)
{
    std::string s = KittyKeysQuery;
    if (!caps.LinuxConsole) s += OtherKeysQuery;
    return s;
}

// Decides the character set from the operator's choice, the locale and TERM,
// asking the terminal (which must be in raw mode by then) when they do not
// tell; sets up the renderer and the key decoder for it, with the keys typed
// while the terminal was asked.
void TakeCharset(Charset chosen, const TerminalKeys& keys)
{
    Charset charset = CharsetWithoutAsking(chosen, LocaleCodeset(), std::getenv("TERM"));
    // The keyboard questions share the probe's round trip where it is made,
    // and cost no wait where it is not.
    std::string questions = KeyboardQuestions(OutputCaps());
    if (charset == csAuto)
        charset = AskTerminalForUtf8(questions) ? csUtf8 : csAscii;
    else
        WriteTty(questions);
    SetOutputCharset(charset);
    // Typed text is UTF-8 only where the output is.
    StartKeyDecoder(keys, charset == csUtf8);
}

// --- The program's modes and the hand-back ------------------------------------

// modifyOtherKeys set to level.
std::string OtherKeysSet(int level)
{
    char set[32];
    std::snprintf(set, sizeof set, OtherKeysFormat, level);
    return set;
}

// The keyboard protocols the terminal answered for, as the program uses
// them, and as they were.
std::string KeyboardModesOn()
{
    std::string s;
    if (Life.KittyKeys) s += KittyKeysPush;
    if (Life.SavedOtherKeysLevel >= 0) {
        s += OtherKeysSet(OtherKeysLevel);
    }
    return s;
}

std::string KeyboardModesBack()
{
    std::string s;
    if (Life.KittyKeys) s += KittyKeysPop;
    if (Life.SavedOtherKeysLevel >= 0) {
        s += OtherKeysSet(Life.SavedOtherKeysLevel);
    }
    return s;
}

// What every way out sends: default colours, the cursor visible in the
// user's own shape, keypad mode off, the Linux console's bell as it was,
// and automatic margins or insert mode as they were where the renderer turns
// them around the bottom-right cell (docs/TERMINALS.md, "Late wrap"), the
// keyboard protocols as they were, on the screen they were set on; last,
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
    s += KeyboardModesBack();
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
    WriteTty((Life.AltScreen ? caps.AltScreenOn : std::string()) + caps.KeypadOn + KeyboardModesOn());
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

// Acts on the terminal's answers about its keyboard protocols, once each:
// disambiguated keys where the kitty protocol is there (Esc then needs no
// wait), else modifyOtherKeys raised to its level where it is lower. Both
// are given back on every way out, the crash's among them.
void TakeKeyboardProtocols()
{
    KeyboardAnswers answers = TakeKeyboardAnswers();
    std::string s;
    if (answers.Kitty && !Life.KittyKeys) {
        Life.KittyKeys = true;
        s += KittyKeysPush;
    }
    if (answers.OtherKeys && !Life.KittyKeys && Life.SavedOtherKeysLevel < 0 &&
        answers.OtherKeysLevel < OtherKeysLevel) {
        Life.SavedOtherKeysLevel = answers.OtherKeysLevel;
        s += OtherKeysSet(OtherKeysLevel);
    }
    if (s.empty()) return;
    // While stopped they wait for the program's modes to be entered again.
    if (Life.RawMode) WriteTty(s);
    PrepareForCrash();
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

}  // namespace

// --- console_back_end.h -----------------------------------------------------------

const ConsoleBackEndTraits BackEndTraits{false, false};

// Signals are acted on here, at console calls, never in their handlers.
void BackEndActOnNotes(bool breaksEnd, bool)
{
    if (Life.Tty < 0 || !TakeSignalNote()) return;
    // After DisableBreak (the save has begun) they stay noted, never acted on.
    if (EndSignalNoted() != 0 && breaksEnd) EndOnSignal(EndSignalNoted());
    if (BreakNoted() && breaksEnd) EndOnBreak();
    if (TakeStopSignal()) Suspend();
    // Continued after a stop that did not come from the terminal (SIGSTOP).
    if (TakeContinueSignal()) RetakeTerminal();
    if (TakeResizeSignal()) ReadTerminalSize();
}

uint8_t BackEndOpen(const ConsoleChoices& choices)
{
    OpenTerminal();
    TerminalDescription terminal = LoadTerminal(std::getenv("TERM"));
    RenderStyle style;
    style.Caps = terminal.Caps;
    RefuseTerminalWithoutScreen(style.Caps);
    Life.AltScreen = UseAltScreen(style.Caps, choices.OwnScreen);
    style.Mono = style.Caps.Colours < 8 || !choices.Colour;
    style.Vga = VgaPaletteFor(choices.Colours, style.Caps, std::getenv("COLORTERM"));
    StartOutput(Life.Tty, Life.TtyOut, style);
    // Without a controlling terminal ISIG goes (EnterRawMode): its interrupt
    // byte, where it has one, is read as Ctrl+Break.
    cc_t interrupt = Life.SavedModes.c_cc[VINTR];
    StartInput(Life.Tty, Life.Controlling || interrupt == _POSIX_VDISABLE ? NoInterruptByte : interrupt);
    // Keys that come as sequences (the kitty protocol's Ctrl-C) and decode to
    // these act as the driver makes them act: with ISIG the three signals;
    // without it only the interrupt, which the console reads itself.
    auto signalKey = [](cc_t ch) { return ch == _POSIX_VDISABLE ? NoInterruptByte : int(ch); };
    if (Life.Controlling)
        SetSignalKeys(
            signalKey(interrupt), signalKey(Life.SavedModes.c_cc[VQUIT]), signalKey(Life.SavedModes.c_cc[VSUSP]));
    else
        SetSignalKeys(signalKey(interrupt), NoInterruptByte, NoInterruptByte);
    ResetPcScreen();
    InstallSignalHandlers();
    // The hand-back made ready for the ways out that come without warning:
    // exit() from anywhere, and a crash.
    PrepareForCrash();
    std::atexit(RestoreAtExit);
    EnterRawMode();
    // In raw mode, so that the terminal can be asked; before the first screen.
    TakeCharset(choices.ChosenCharset, terminal.Keys);
    PrepareForCrash();
    // Answers that came with the probe's.
    TakeKeyboardProtocols();
    ReadTerminalSize();
    return style.Mono ? 7 : 3;
}

bool BackEndTaken() { return Life.Tty >= 0; }

void BackEndEndProgram(int exitCode, const char* note)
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

void BackEndEndWithReport(const char* line, int exitCode, const char* note)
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

void BackEndReadInput(int timeoutMs)
{
    ReadInput(timeoutMs);
    TakeKeyboardProtocols();
}

int BackEndMsUntilKeyDecided() { return MsUntilKeyDecided(); }

// Only a controlling terminal sends SIGWINCH: any other is asked whenever
// the console wakes.
void BackEndReadSizeIfChanged()
{
    if (!Life.Controlling) ReadTerminalSizeIfChanged();
}

int BackEndTakeKey(uint8_t key[2]) { return TakeDecodedKey(key); }

void BackEndKeySent(char* text, int size) { ShowLastKeySent(text, size_t(size)); }

bool BackEndInputPending() { return InputPending(); }

void BackEndDraw() { Flush(); }

void BackEndRing(uint16_t hz, uint16_t ms) { Ring(hz, ms); }

int64_t BackEndNowMs() { return NowMs(); }

void BackEndSleepMs(int64_t ms) { SleepMs(ms); }
