// SPDX-License-Identifier: MIT
// The real terminal console: the controlling terminal in raw mode, the PC
// screen model drawn on it, keys read from it, signals acted on at console
// calls, and the terminal handed back as it was on every way out.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/console.h"
#include "platform/pc_screen.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen_renderer.h"
#include "platform/terminal/terminal_caps.h"

namespace {

// KeyWaiting blocks at most this long when no key comes; callers loop on it,
// so an idle editor wakes a few times a second and costs next to nothing.
constexpr int IdleWakeMs = 250;

int Tty = -1;
bool RawMode = false;
termios SavedModes;
TerminalCaps Caps;
RenderStyle Style;
TerminalView View;
KeyDecoderState* Decoder = nullptr;
uint8_t VideoMode = 3;
bool ShapeSent = false;

// A decoded key not yet read: 1 byte, or 0 and its scan code.
uint8_t ReadyKey[2];
int ReadyCount = 0;
int ReadyNext = 0;

int TerminalRows = 0;
int TerminalColumns = 0;
bool TooSmall = false;
bool NoticeShown = false;

uint16_t ToneHz = 0;
bool ToneSounding = false;
bool ToneRung = false;

// Signal handlers only note the signal and wake the poll through this pipe.
int WakePipe[2] = {-1, -1};
volatile sig_atomic_t BreakSignalled = 0;
volatile sig_atomic_t EndSignal = 0;
volatile sig_atomic_t StopSignalled = 0;
volatile sig_atomic_t ContinueSignalled = 0;
volatile sig_atomic_t ResizeSignalled = 0;
// Set after any of the above, so that the screen operations, which all pass
// through ActOnSignals, cost no system call while nothing happened.
volatile sig_atomic_t SignalNoted = 0;

int64_t NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // the terminal is gone; nothing more can be shown
        }
        data += n;
        size -= size_t(n);
    }
}

void WriteTty(const std::string& bytes) { WriteAll(Tty, bytes.data(), bytes.size()); }

// --- Signals ---------------------------------------------------------------

void NoteSignal(int sig)
{
    int savedErrno = errno;
    switch (sig) {
    case SIGINT:
        BreakSignalled = 1;
        break;
    case SIGTSTP:
        StopSignalled = 1;
        break;
    case SIGCONT:
        ContinueSignalled = 1;
        break;
    case SIGWINCH:
        ResizeSignalled = 1;
        break;
    default:
        EndSignal = sig;
        break;
    }
    SignalNoted = 1;
    char b = 0;
    (void)!write(WakePipe[1], &b, 1);
    errno = savedErrno;
}

constexpr int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

void CatchSignal(int sig)
{
    struct sigaction sa {};
    sa.sa_handler = NoteSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked poll or read returns at once
    sigaction(sig, &sa, nullptr);
}

void InstallSignalHandlers()
{
    if (pipe(WakePipe) == 0) {
        for (int fd : WakePipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    for (int sig : HandledSignals) CatchSignal(sig);
}

void DrainWakePipe()
{
    char buf[64];
    while (WakePipe[0] >= 0 && read(WakePipe[0], buf, sizeof buf) > 0) {}
}

// --- Terminal modes --------------------------------------------------------

void EnterRawMode()
{
    termios raw = SavedModes;
    // ISIG stays on: the terminal's interrupt character is Ctrl+Break and its
    // suspend character Ctrl-Z. IXON and IEXTEN go, so that Ctrl-S, Ctrl-Q,
    // Ctrl-V and Ctrl-O reach the program as keys.
    raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK);
    raw.c_oflag &= ~tcflag_t(OPOST);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(Tty, TCSADRAIN, &raw);
    WriteTty(Caps.KeypadOn);
    RawMode = true;
}

// What every way out sends: default colours, the cursor visible in the
// user's own shape, keypad mode off, the Linux console's bell as it was.
std::string HandBackSequence()
{
    std::string s = "\x1b[m";
    s += Caps.Cnorm;
    if (ShapeSent) s += Caps.ShapeDefault;
    s += Caps.KeypadOff;
    if (Caps.LinuxConsole) s += "\x1b[10]\x1b[11]";
    return s;
}

void LeaveRawMode()
{
    if (!RawMode) return;
    RawMode = false;
    WriteTty(HandBackSequence());
    tcsetattr(Tty, TCSADRAIN, &SavedModes);
}

void RestoreAtExit() { LeaveRawMode(); }

// A crash is a way out too. The hand-back is prepared beforehand, since a
// handler of a fault may only write and set the modes.
char CrashHandBack[256];
size_t CrashHandBackSize = 0;
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void HandBackOnCrash(int sig)
{
    if (RawMode) {
        (void)!write(Tty, CrashHandBack, CrashHandBackSize);
        tcsetattr(Tty, TCSANOW, &SavedModes);
    }
    // Delivered with the default action once this handler returns.
    signal(sig, SIG_DFL);
    raise(sig);
}

void PrepareForCrash()
{
    std::string s = HandBackSequence();
    if (!Caps.ShapeBlock.empty() && s.find(Caps.ShapeDefault) == std::string::npos) s += Caps.ShapeDefault;
    CrashHandBackSize = std::min(s.size(), sizeof CrashHandBack);
    std::memcpy(CrashHandBack, s.data(), CrashHandBackSize);
    for (int sig : CrashSignals) signal(sig, HandBackOnCrash);
}

// --- Size ------------------------------------------------------------------

void ReadTerminalSize()
{
    winsize ws{};
    if (ioctl(Tty, TIOCGWINSZ, &ws) == 0) {
        TerminalRows = ws.ws_row;
        TerminalColumns = ws.ws_col;
    }
    // A size of 0 means the terminal does not say; take it as large enough.
    TooSmall =
        TerminalRows > 0 && TerminalColumns > 0 && (TerminalRows < ScreenRows || TerminalColumns < ScreenColumns);
    NoticeShown = false;
    ForgetTerminalView(View);
    View.TerminalRows = TerminalRows;
    View.TerminalColumns = TerminalColumns;
}

void ShowTooSmallNotice()
{
    char text[128];
    std::snprintf(text,
                  sizeof text,
                  "Please make this terminal at least 80 x 25 (it is %d x %d now).",
                  TerminalColumns,
                  TerminalRows);
    WriteTty(std::string("\x1b[m\x1b[H\x1b[J") + text);
    NoticeShown = true;
}

// --- Output ----------------------------------------------------------------

void Flush()
{
    if (!RawMode) return;
    if (TooSmall) {
        if (!NoticeShown) ShowTooSmallNotice();
        return;
    }
    std::string out;
    RenderScreen(PcScreen, View, Style, out);
    if (View.Cursor == CursorLook::Block || View.Cursor == CursorLook::Underline)
        ShapeSent = ShapeSent || !Caps.ShapeBlock.empty();
    WriteTty(out);
}

// --- Ways out --------------------------------------------------------------

// The terminal's cursor where the PC's is, even while it is hidden (then the
// renderer leaves it wherever the last cell was drawn).
void PlaceTerminalCursor()
{
    if (!RawMode || TooSmall) return;
    char seq[16];
    std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", PcScreen.Row, PcScreen.Column);
    WriteTty(seq);
}

[[noreturn]] void EndOnBreak()
{
    // The PC's own answer to Ctrl+Break: "^C" at the cursor, a line break.
    PutGlyph('^');
    PutGlyph('C');
    Flush();
    PlaceTerminalCursor();
    WriteTty("\x1b[m\r\n");
    LeaveRawMode();
    std::exit(ExitOnBreak);
}

[[noreturn]] void EndOnSignal(int sig)
{
    // The screen stays; the shell's prompt comes on the line after the cursor.
    PlaceTerminalCursor();
    WriteTty("\x1b[m\r\n");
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

void Suspend()
{
    // The shell's "Stopped" goes below the PC screen, not over it.
    WriteTty("\x1b[m\x1b[25H\r\n");
    LeaveRawMode();
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    CatchSignal(SIGTSTP);
    ContinueSignalled = 0;
    RetakeTerminal();
}

void ActOnSignals()
{
    if (Tty < 0 || !SignalNoted) return;
    SignalNoted = 0;
    DrainWakePipe();
    if (EndSignal != 0) EndOnSignal(EndSignal);
    if (BreakSignalled) EndOnBreak();
    if (StopSignalled) {
        StopSignalled = 0;
        Suspend();
    }
    if (ContinueSignalled) {
        // Continued after a stop that did not come from the terminal (SIGSTOP).
        ContinueSignalled = 0;
        RetakeTerminal();
    }
    if (ResizeSignalled) {
        ResizeSignalled = 0;
        ReadTerminalSize();
    }
}

// --- Keys ------------------------------------------------------------------

bool TakeDecodedKey()
{
    if (ReadyNext < ReadyCount) return true;
    uint8_t key[2];
    int n;
    while ((n = TakePcKey(Decoder, NowMs(), key)) > 0) {
        // While the terminal is too small the keys are not acted on.
        if (TooSmall) continue;
        ReadyKey[0] = key[0];
        ReadyKey[1] = key[1];
        ReadyCount = n;
        ReadyNext = 0;
        return true;
    }
    return false;
}

// Waits up to timeoutMs for bytes from the terminal and feeds them to the
// decoder.
void ReadInput(int timeoutMs)
{
    // Bytes the decoder has no room for stay with the terminal driver until
    // keys have been taken: a long paste is slowed down, never cut.
    size_t room = KeyBytesRoom(Decoder);
    pollfd fds[2] = {{room > 0 ? Tty : -1, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
    int ready = poll(fds, WakePipe[0] >= 0 ? 2 : 1, timeoutMs);
    if (ready <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return;
    uint8_t buf[256];
    ssize_t n = read(Tty, buf, room < sizeof buf ? room : sizeof buf);
    if (n > 0) {
        FeedKeyBytes(Decoder, buf, size_t(n), NowMs());
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        EndSignal = SIGHUP;  // the terminal hung up
        SignalNoted = 1;
    }
}

void WaitForInput()
{
    int pending = MsUntilKeyTimeout(Decoder, NowMs());
    ReadInput(pending >= 0 ? pending : IdleWakeMs);
}

// --- Speaker ---------------------------------------------------------------

void Ring(uint16_t hz, uint16_t ms)
{
    std::string s;
    if (Caps.LinuxConsole) {
        // The Linux console sets its bell's pitch and length by these.
        char seq[48];
        std::snprintf(seq, sizeof seq, "\x1b[10;%u]\x1b[11;%u]", unsigned(hz), unsigned(ms));
        s += seq;
    }
    s += Caps.Bell;
    WriteTty(s);
}

void SleepMs(uint16_t ms)
{
    timespec left{ms / 1000, long(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

void OpenControllingTerminal()
{
    Tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Tty >= 0 && tcgetattr(Tty, &SavedModes) == 0) return;
    std::fprintf(stderr,
                 "configmaker: this program needs a terminal, and there is none (/dev/tty: %s)\n",
                 std::strerror(errno != 0 ? errno : ENOTTY));
    std::exit(1);
}

bool LocaleIsUtf8()
{
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

bool NoColorAsked()
{
    const char* noColor = std::getenv("NO_COLOR");
    return noColor != nullptr && *noColor != '\0';
}

}  // namespace

// --- console.h ---------------------------------------------------------------

void OpenConsole()
{
    OpenControllingTerminal();
    bool utf8 = LocaleIsUtf8();
    LoadTerminalCaps(Tty, Caps);
    VideoMode = (Caps.Colours < 8 || NoColorAsked()) ? 7 : 3;
    Style.Mono = VideoMode == 7;
    Style.Utf8 = utf8;
    Style.BrightColours = Caps.Colours >= 16;
    Style.EraseChars = Caps.Ech;
    Style.EraseFillsBg = Caps.Bce;
    Style.LateWrap = Caps.LateWrap;
    Style.Civis = Caps.Civis;
    Style.Cnorm = Caps.Cnorm;
    Style.ShapeBlock = Caps.ShapeBlock;
    Style.ShapeUnderline = Caps.ShapeUnderline;
    Decoder = CreateKeyDecoder(utf8);
    ResetPcScreen();
    InstallSignalHandlers();
    PrepareForCrash();
    std::atexit(RestoreAtExit);
    EnterRawMode();
    ReadTerminalSize();
}

void BeforeScreenOutput() { ActOnSignals(); }

bool KeyWaiting()
{
    ActOnSignals();
    if (Tty < 0) return false;
    if (ReadyNext < ReadyCount) return true;
    // What has already arrived goes to the decoder before it decides on a
    // pending Esc: after a busy moment (a beep), the rest of a sequence may
    // be waiting unread while the Esc's timeout has passed.
    ReadInput(0);
    if (TakeDecodedKey()) return true;
    Flush();
    WaitForInput();
    ActOnSignals();
    return TakeDecodedKey();
}

uint8_t ReadKeyChar()
{
    while (!KeyWaiting()) {}
    return ReadyKey[ReadyNext++];
}

void ToneOn(uint16_t hz)
{
    ToneHz = hz;
    ToneSounding = true;
    ToneRung = false;
}

void WaitMs(uint16_t ms)
{
    Flush();
    // One bell per tone, when its length is known.
    if (ToneSounding && !ToneRung && Tty >= 0) {
        Ring(ToneHz, ms);
        ToneRung = true;
    }
    SleepMs(ms);
}

void ToneOff() { ToneSounding = false; }

uint8_t VideoModeByte() { return VideoMode; }

void EndProgram(int exitCode)
{
    // The screen is handed back blank, in the terminal's own colours.
    WriteTty("\x1b[m\x1b[H\x1b[J");
    LeaveRawMode();
    std::exit(exitCode);
}

void EndWithReport(const char* line, int exitCode)
{
    Flush();
    PlaceTerminalCursor();
    LeaveRawMode();
    // Standard output may be redirected; the report goes there, not to the tty.
    std::fflush(stdout);
    WriteAll(STDOUT_FILENO, line, std::strlen(line));
    std::exit(exitCode);
}
