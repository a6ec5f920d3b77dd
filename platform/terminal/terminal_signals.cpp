// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal/terminal_state.h"

volatile sig_atomic_t BreakSignalled = 0;
volatile sig_atomic_t EndSignal = 0;
volatile sig_atomic_t StopSignalled = 0;
volatile sig_atomic_t ContinueSignalled = 0;
volatile sig_atomic_t ResizeSignalled = 0;
volatile sig_atomic_t SignalNoted = 0;

namespace {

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
    (void)!write(Console.WakePipe[1], &b, 1);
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

}  // namespace

void InstallSignalHandlers()
{
    if (pipe(Console.WakePipe) == 0) {
        for (int fd : Console.WakePipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    for (int sig : HandledSignals) CatchSignal(sig);
}

int WakeFd() { return Console.WakePipe[0]; }

void DrainWakePipe()
{
    char buf[64];
    while (Console.WakePipe[0] >= 0 && read(Console.WakePipe[0], buf, sizeof buf) > 0) {}
}

void NoteHangUp()
{
    EndSignal = SIGHUP;
    SignalNoted = 1;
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
    ContinueSignalled = 0;
}
