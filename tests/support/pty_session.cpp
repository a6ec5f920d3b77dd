// SPDX-License-Identifier: MIT
// Pseudo-terminal sessions: openpty + fork + exec, output into libvterm.
#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

// Runs a program on a pseudo-terminal and keeps an emulated screen of what it writes. Start forks
// the child onto the slave side and sets up libvterm in the parent. From then on the waits and
// SendWithin go through ReadOnce, the one place where output is taken from the master, added to
// raw_ and fed to the emulator, whose callbacks update the cursor, bell and screen state. Nothing
// is read in the background, so the screen is only as fresh as the last wait. Reap records the
// exit status once, and the waits use it to tell a quiet program from one that has ended.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Once the program has ended, what it wrote last may still be on its way to
// the master: the master is read until the terminal's last holder has closed
// it (read then fails with EIO, after every byte). The bound is for a holder
// that stays.
constexpr int DrainMs = 5000;

int MsSince(Clock::time_point start)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

bool DroppedFromEnvironment(const char* entry)
{
    // Entries are prefixes: "TERM=" drops that variable alone and leaves TERMINFO, while "LC_"
    // drops the whole family.
    static const char* const dropped[] = {
        "LANG=", "LC_", "NO_COLOR=", "COLUMNS=", "LINES=", "TERM=", "COLORTERM=", "CONFIGMAKER_COLOURS="};
    for (const char* prefix : dropped)
        if (std::strncmp(entry, prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

std::vector<std::string> ChildEnvironment(const PtyOptions& options)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (!DroppedFromEnvironment(*e)) env.push_back(*e);
    env.push_back("TERM=" + options.Term);
    for (const std::string& extra : options.Env) env.push_back(extra);
    return env;
}

// Encodes one code point in one to four bytes by its size: U+2500 takes the third branch and gives
// E2 94 80.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The shell's part: the program runs in a process group of its own in the
// foreground, so a stop from the terminal really stops it; after a stop the
// shell waits a little, gives it the terminal again and continues it.
[[noreturn]] void RunUnderJobControl(char** argv, char** envp)
{
    // A background process that calls tcsetpgrp is stopped by SIGTTOU unless it ignores the
    // signal. The child inherits this for its own call, then restores the default, because an
    // ignored signal stays ignored across execve.
    signal(SIGTTOU, SIG_IGN);
    pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        tcsetpgrp(0, getpid());
        signal(SIGTTOU, SIG_DFL);
        execve(argv[0], argv, envp);
        _exit(127);
    }
    // Parent and child both set the group and the foreground, so it is in place whichever of them
    // runs first.
    setpgid(child, child);
    tcsetpgrp(0, child);
    for (;;) {
        int status = 0;
        // WUNTRACED makes waitpid return for a stop as well as for an end; without it a stopped
        // program would never be continued.
        if (waitpid(child, &status, WUNTRACED) != child) _exit(125);
        if (WIFSTOPPED(status)) {
            usleep(300 * 1000);
            tcsetpgrp(0, child);
            kill(child, SIGCONT);
            continue;
        }
        // Passes the program's end on as the shell's own exit code, so WaitExit gives the same
        // number with or without job control: a program killed by signal 9 gives 137.
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
}

}  // namespace

// libvterm calls these from inside vterm_input_write, with the session that Start registered as
// user. Its positions count from 0, those of CursorState from 1.
struct PtyCallbacks {
    static int MoveCursor(VTermPos pos, VTermPos, int, void* user)
    {
        auto* s = static_cast<PtySession*>(user);
        s->cursor_.Row = pos.row + 1;
        s->cursor_.Column = pos.col + 1;
        return 1;
    }
    static int SetTermProp(VTermProp prop, VTermValue* val, void* user)
    {
        auto* s = static_cast<PtySession*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) s->cursor_.Visible = val->boolean;
        if (prop == VTERM_PROP_CURSORSHAPE) s->cursor_.Shape = val->number;
        if (prop == VTERM_PROP_CURSORBLINK) s->cursor_.Blinking = val->boolean;
        if (prop == VTERM_PROP_ALTSCREEN) s->altScreen_ = val->boolean;
        return 1;
    }
    static int Bell(void* user)
    {
        ++static_cast<PtySession*>(user)->bells_;
        return 1;
    }
};

namespace {

// The slots are positional, in the order libvterm declares them. Damage and scrolling need no
// callback, since cells are read from the screen when a test asks.
const VTermScreenCallbacks ScreenCallbacks = {
    nullptr,
    nullptr,
    PtyCallbacks::MoveCursor,
    PtyCallbacks::SetTermProp,
    PtyCallbacks::Bell,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PtySession::PtySession() = default;

PtySession::~PtySession()
{
    if (Running()) {
        kill(pid_, SIGKILL);
        // Waits for the killed child, so that no zombie is left behind.
        Reap(true);
    }
    if (master_ >= 0) close(master_);
    if (vt_ != nullptr) vterm_free(vt_);
}

bool PtySession::Start(const PtyOptions& options)
{
    rows_ = options.Rows;
    columns_ = options.Columns;
    answers_ = options.Answers;
    winsize ws{};
    ws.ws_row = uint16_t(rows_);
    ws.ws_col = uint16_t(columns_);
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) {
        error_ = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    // Read before the fork, so the program cannot have changed the modes yet.
    tcgetattr(slave, &initialModes_);
    // Without this the program would inherit the master and keep its own terminal alive.
    fcntl(master_, F_SETFD, FD_CLOEXEC);

    std::vector<std::string> env = ChildEnvironment(options);
    std::vector<char*> envp;
    // The pointers lead into the strings of env, which must not change from here until execve;
    // args and argv work the same way.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{options.Program};
    args.insert(args.end(), options.Args.begin(), options.Args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        close(slave);
        return false;
    }
    if (pid_ == 0) {
        // A new session starts without a controlling terminal, and TIOCSCTTY needs the caller to
        // lead a session that has none.
        setsid();
        if (options.ControllingTerminal) ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        if (slave > 2) close(slave);
        // Done after the slave is in place, so that only standard output leaves the terminal.
        if (!options.StdoutFile.empty()) {
            int out = open(options.StdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0) _exit(126);
            dup2(out, 1);
            close(out);
        }
        // Ignored signals survive execve, so a test runner that ignores these two would pass that
        // on to the program.
        signal(SIGINT, SIG_DFL);
        signal(SIGTSTP, SIG_DFL);
        if (!options.WorkDir.empty() && chdir(options.WorkDir.c_str()) != 0) _exit(126);
        if (options.BeforeExec && !options.BeforeExec()) _exit(125);
        if (options.JobControl) RunUnderJobControl(argv.data(), envp.data());
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent must not keep the slave open: the master reports EIO only once the last holder
    // has closed it, and the final drain relies on that.
    close(slave);

    vt_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vt_, options.Utf8 ? 1 : 0);
    screen_ = vterm_obtain_screen(vt_);
    // Callbacks go in before the reset so that the state it sets reaches this session, and the
    // alternate screen has to be enabled or libvterm keeps no buffer for it.
    vterm_screen_set_callbacks(screen_, &ScreenCallbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    return true;
}

// Goes on after a partial write or EINTR and gives up silently on any other error. It can block
// while the terminal takes no more input, and reads nothing meanwhile; SendWithin is for long
// input.
void PtySession::Send(std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(size_t(n));
    }
}

size_t PtySession::SendHeldAnswers()
{
    size_t sent = heldAnswers_.size();
    Send(heldAnswers_);
    heldAnswers_.clear();
    return sent;
}

bool PtySession::SendWithin(std::string_view bytes, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    while (!bytes.empty()) {
        int left = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) break;
        pollfd fd{master_, POLLIN | POLLOUT, 0};
        if (poll(&fd, 1, left) <= 0) continue;
        // A program blocked on writing its output would never get round to reading its input, so
        // output is taken first.
        if (fd.revents & POLLIN) ReadOnce(0);
        if (!(fd.revents & POLLOUT)) {
            if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) break;  // the program has gone
            continue;
        }
        ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n > 0) bytes.remove_prefix(size_t(n));
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    }
    fcntl(master_, F_SETFL, flags);
    return bytes.empty();
}

// False means nothing was read: either the time ran out or the terminal has closed. Callers use
// Reap to tell these apart.
bool PtySession::ReadOnce(int timeoutMs)
{
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return false;
    char buf[8192];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;  // EIO: the program and all its children are gone
    raw_.append(buf, size_t(n));
    vterm_input_write(vt_, buf, size_t(n));
    vterm_screen_flush_damage(screen_);
    char answer[256];
    size_t got;
    // Emptied even under paSilent, so that dropped answers do not pile up in the emulator.
    while ((got = vterm_output_read(vt_, answer, sizeof answer)) > 0) {
        if (answers_ == paAtOnce) Send(std::string_view(answer, got));
        if (answers_ == paHeld) heldAnswers_.append(answer, got);
    }
    return true;
}

void PtySession::Reap(bool wait)
{
    // Once the child is reaped its pid may belong to another process, so it is never waited for
    // again.
    if (pid_ <= 0 || exited_) return;
    int status = 0;
    pid_t r = waitpid(pid_, &status, wait ? 0 : WNOHANG);
    if (r != pid_) return;
    exited_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void PtySession::Pump(int ms)
{
    auto start = Clock::now();
    // ReadOnce returns at the first output, so the time left is worked out anew on each turn.
    for (int left = ms; left > 0; left = ms - MsSince(start)) {
        if (!ReadOnce(left)) {
            Reap(false);
            if (exited_) return;
        }
    }
}

bool PtySession::WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    auto start = Clock::now();
    for (;;) {
        // Checked before any reading, so a condition that already holds succeeds even with a
        // timeout of 0.
        if (done()) return true;
        int left = timeoutMs - MsSince(start);
        if (left <= 0) return false;
        // Waits in slices of at most 20 ms, so that the program's end is noticed soon: with 500 ms
        // left it waits 20, with 7 left it waits 7.
        if (!ReadOnce(left < 20 ? left : 20)) {
            Reap(false);
            // After the program has ended, each successful read leads back to done(); when nothing
            // more comes, done() is asked one last time.
            if (exited_ && !ReadOnce(DrainMs)) return done();
        }
    }
}

bool PtySession::WaitForText(std::string_view text, int timeoutMs)
{
    // Rows are joined by line breaks, so text that wraps onto a second row is not found.
    return WaitUntil([&] { return ScreenText().find(text) != std::string::npos; }, timeoutMs);
}

void PtySession::WaitQuiet(int quietMs, int timeoutMs)
{
    auto start = Clock::now();
    while (MsSince(start) < timeoutMs) {
        if (!ReadOnce(quietMs)) return;
    }
}

int PtySession::WaitExit(int timeoutMs)
{
    auto start = Clock::now();
    while (!exited_) {
        int left = timeoutMs - MsSince(start);
        if (left <= 0) return -1;
        // Output has to be read while waiting: a program blocked on a full terminal would never
        // end.
        if (!ReadOnce(left < 20 ? left : 20)) Reap(false);
    }
    // What the program wrote just before it ended.
    while (ReadOnce(DrainMs)) {}
    return exitCode_;
}

void PtySession::Resize(int rows, int columns)
{
    // RowText and ScreenText run up to these two, so they must change together with the emulator's
    // size.
    rows_ = rows;
    columns_ = columns;
    winsize ws{};
    ws.ws_row = uint16_t(rows);
    ws.ws_col = uint16_t(columns);
    vterm_set_size(vt_, rows, columns);
    // The kernel sends SIGWINCH to the pty's foreground process group.
    ioctl(master_, TIOCSWINSZ, &ws);
}

ScreenCell PtySession::Cell(int row, int column) const { return ReadScreenCell(screen_, row, column); }

std::string PtySession::RowText(int row, int first, int last) const
{
    if (last == 0) last = columns_;
    std::string text;
    for (int c = first; c <= last; ++c) {
        char32_t ch = Cell(row, c).Char;
        // A cell never written holds 0 and becomes a space, which keeps the columns after it in
        // place.
        AppendUtf8(text, ch == 0 ? ' ' : uint32_t(ch));
    }
    return text;
}

std::string PtySession::ScreenText() const
{
    std::string text;
    for (int r = 1; r <= rows_; ++r) text += RowText(r) + "\n";
    return text;
}

termios PtySession::CurrentModes() const
{
    termios modes{};
    // On Linux the master gives the modes of the slave side, so this works even after the program
    // has closed it.
    tcgetattr(master_, &modes);
    return modes;
}

std::string DriverPath(const char* dir, const char* name) { return std::string(dir) + "/" + name; }
