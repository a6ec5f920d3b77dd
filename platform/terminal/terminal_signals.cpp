// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Set by the handlers; only sig_atomic_t may be touched from a handler.
struct NotedSignals {
    volatile sig_atomic_t Break = 0;     // SIGINT; stays set
    volatile sig_atomic_t End = 0;       // the ending signal's number; stays set
    volatile sig_atomic_t Stop = 0;      // SIGTSTP; cleared when taken
    volatile sig_atomic_t Continue = 0;  // SIGCONT; cleared when taken, and by StopUntilContinued
    volatile sig_atomic_t Resize = 0;    // SIGWINCH; cleared when taken
    volatile sig_atomic_t Any = 0;       // set after any of the above; cleared by TakeSignalNote
};

NotedSignals Noted;
int WakePipe[2] = {-1, -1};  // a handler writes a byte here to wake the console's poll

void NoteSignal(int sig)
{
    int savedErrno = errno;
    switch (sig) {
    case SIGINT:
        Noted.Break = 1;
        break;
    case SIGTSTP:
        Noted.Stop = 1;
        break;
    case SIGCONT:
        Noted.Continue = 1;
        break;
    case SIGWINCH:
        Noted.Resize = 1;
        break;
    default:
        Noted.End = sig;
        break;
    }
    Noted.Any = 1;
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

bool Take(volatile sig_atomic_t& flag)
{
    if (flag == 0) return false;
    flag = 0;
    return true;
}

}  // namespace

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

int WakeFd() { return WakePipe[0]; }

bool TakeSignalNote()
{
    if (!Take(Noted.Any)) return false;
    char buf[64];
    while (WakePipe[0] >= 0 && read(WakePipe[0], buf, sizeof buf) > 0) {}
    return true;
}

bool BreakNoted() { return Noted.Break != 0; }

int EndSignalNoted() { return Noted.End; }

bool TakeStopSignal() { return Take(Noted.Stop); }

bool TakeContinueSignal() { return Take(Noted.Continue); }

bool TakeResizeSignal() { return Take(Noted.Resize); }

void ForgetNotedSignals()
{
    Noted.Break = 0;
    Noted.End = 0;
    Noted.Stop = 0;
    Noted.Continue = 0;
    Noted.Resize = 0;
    Noted.Any = 0;
}

void NoteBreak()
{
    Noted.Break = 1;
    Noted.Any = 1;
}

void NoteHangUp()
{
    Noted.End = SIGHUP;
    Noted.Any = 1;
}

void StopUntilContinued()
{
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    CatchSignal(SIGTSTP);
    Noted.Continue = 0;
}
