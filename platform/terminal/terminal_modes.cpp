// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_modes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/pc_screen.h"
#include "platform/terminal/fixed_sequences.h"
#include "platform/terminal/speaker_and_cursor.h"
#include "platform/terminal/terminal_charset.h"
#include "platform/terminal/terminal_screen.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/terminal_state.h"
#include "platform/visible_text.h"

namespace {

// What every way out sends: default colours, the cursor visible in the
// user's own shape, keypad mode off, the Linux console's bell as it was,
// and automatic margins or insert mode as they were where the renderer turns
// them around the bottom-right cell (docs/TERMINALS.md, "Late wrap"); last,
// the alternate screen left, so that the operator's own screen is back.
std::string HandBackSequence()
{
    const TerminalCaps& caps = Console.Style.Caps;
    std::string s = ResetAttributes;
    s += caps.Cnorm;
    s += CursorShapeHandBack();
    s += caps.KeypadOff;
    s += AlternateSetOff();
    if (caps.LinuxConsole) s += LinuxBellDefaults;
    CornerWrite corner = CornerWriteFor(caps);
    if (corner == cornerMarginsOff) s += caps.MarginsOn;
    if (corner == cornerInsert && caps.InsertChar.empty()) s += caps.InsertOff;
    if (Console.AltScreen) s += caps.AltScreenOff;
    return s;
}

void LeaveRawMode()
{
    if (!Console.RawMode) return;
    Console.RawMode = false;
    WriteTty(HandBackSequence());
    tcsetattr(Console.Tty, TCSADRAIN, &Console.SavedModes);
}

void RestoreAtExit() { LeaveRawMode(); }

// A crash is a way out too. The hand-back is prepared beforehand, since a
// handler of a fault may only write and set the modes.
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void HandBackOnCrash(int sig)
{
    if (Console.RawMode) {
        (void)!write(Console.TtyOut, Console.CrashHandBack, Console.CrashHandBackSize);
        tcsetattr(Console.Tty, TCSANOW, &Console.SavedModes);
    }
    // Delivered with the default action once this handler returns.
    signal(sig, SIG_DFL);
    raise(sig);
}

void PrepareForCrash()
{
    std::string s = HandBackSequence();
    if (!Console.Style.Caps.ShapeBlock.empty() && s.find(Console.Style.Caps.ShapeDefault) == std::string::npos)
        s += Console.Style.Caps.ShapeDefault;
    Console.CrashHandBackSize = std::min(s.size(), sizeof Console.CrashHandBack);
    std::memcpy(Console.CrashHandBack, s.data(), Console.CrashHandBackSize);
    for (int sig : CrashSignals) signal(sig, HandBackOnCrash);
}

// Standard input and output are one terminal: both terminals, and the same
// device (not two terminals, nor a terminal and a file).
bool OneTerminal(int in, int out)
{
    struct stat a, b;
    return isatty(in) && isatty(out) && fstat(in, &a) == 0 && fstat(out, &b) == 0 && S_ISCHR(a.st_mode) &&
           a.st_rdev == b.st_rdev;
}

}  // namespace

void OpenTerminal()
{
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0 && tcgetattr(tty, &Console.SavedModes) == 0) {
        Console.Tty = Console.TtyOut = tty;
        Console.Controlling = true;
        return;
    }
    int ttyError = errno != 0 ? errno : ENOTTY;
    if (tty >= 0) close(tty);
    // A program started without a controlling terminal (su -c, setsid) can
    // still have the operator's terminal as its standard input and output.
    if (OneTerminal(STDIN_FILENO, STDOUT_FILENO) && tcgetattr(STDIN_FILENO, &Console.SavedModes) == 0) {
        Console.Tty = STDIN_FILENO;
        Console.TtyOut = STDOUT_FILENO;
        return;
    }
    std::fprintf(stderr,
                 "configmaker: this program needs a terminal, and there is none (/dev/tty: %s)\n",
                 std::strerror(ttyError));
    std::exit(1);
}

void PrepareHandBack()
{
    PrepareForCrash();
    std::atexit(RestoreAtExit);
}

void RenewCrashHandBack() { PrepareForCrash(); }

void EnterRawMode()
{
    termios raw = Console.SavedModes;
    // ISIG stays on: the terminal's interrupt character is Ctrl+Break and its
    // suspend character Ctrl-Z. IXON and IEXTEN go, so that Ctrl-S, Ctrl-Q,
    // Ctrl-V and Ctrl-O reach the program as keys. A terminal that is not the
    // controlling one would signal its own foreground group, not this program:
    // there ISIG goes, and the console reads the interrupt byte as Ctrl+Break.
    if (!Console.Controlling) raw.c_lflag &= ~tcflag_t(ISIG);
    raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK);
    raw.c_oflag &= ~tcflag_t(OPOST);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(Console.Tty, TCSADRAIN, &raw);
    const TerminalCaps& caps = Console.Style.Caps;
    WriteTty((Console.AltScreen ? caps.AltScreenOn : std::string()) + caps.KeypadOn);
    Console.RawMode = true;
}

void EndOnBreak()
{
    // The PC's own answer to Ctrl+Break: "^C" at the cursor, a line break.
    // From the alternate screen, on the operator's own screen once it is back.
    if (Console.AltScreen) {
        LeaveRawMode();
        WriteTty("^C\r\n");
        std::exit(ExitOnBreak);
    }
    PutGlyph('^');
    PutGlyph('C');
    Flush();
    PlaceTerminalCursor();
    WriteTty(std::string(ResetAttributes) + "\r\n");
    LeaveRawMode();
    std::exit(ExitOnBreak);
}

void EndOnSignal(int sig)
{
    // The screen stays; the shell's prompt comes on the line after the cursor.
    // The alternate screen goes, and the prompt comes where it was before.
    if (!Console.AltScreen) {
        PlaceTerminalCursor();
        WriteTty(std::string(ResetAttributes) + "\r\n");
    }
    LeaveRawMode();
    std::exit(128 + sig);
}

void RetakeTerminal()
{
    EnterRawMode();
    ReadTerminalSize();
}

void Suspend()
{
    // The shell's "Stopped" goes below the PC screen, not over it, or on the
    // operator's own screen, shown again while the program is stopped.
    if (!Console.AltScreen) WriteTty(std::string(ResetAttributes) + CursorToLastPcRow + "\r\n");
    LeaveRawMode();
    StopUntilContinued();
    RetakeTerminal();
}

// --- console.h: the program's ends --------------------------------------------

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
    if (!Console.AltScreen) {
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
