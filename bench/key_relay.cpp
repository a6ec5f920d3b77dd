// SPDX-License-Identifier: MIT
// Runs a program on a pseudo-terminal of its own inside the terminal it is
// started in, passes everything through both ways, and writes when each
// piece went:
//   key_relay LOG PROGRAM [ARGS...]
// LOG gets a line per read, "in MICROSECONDS HEX" for what the terminal sent
// (keys, answers) and "out MICROSECONDS COUNT" for what the program wrote,
// on the monotonic clock. The Esc latency benchmark (esc_latency_bench.py)
// reads from it how long after a key's bytes came the program answered,
// whatever the program and whatever terminal it runs in. The program's
// terminal gets the outer one's size; the relay ends with the program's exit
// code.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

volatile sig_atomic_t Resized = 0;

void NoteResize(int) { Resized = 1; }

long long NowUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

bool WriteAll(int fd, const unsigned char* bytes, ssize_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, bytes, size_t(n));
        if (w < 0) return false;
        bytes += w;
        n -= w;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: key_relay LOG PROGRAM [ARGS...]\n");
        return 2;
    }
    FILE* log = std::fopen(argv[1], "w");
    if (log == nullptr) return 2;
    termios outer{};
    winsize size{};
    bool tty = tcgetattr(STDIN_FILENO, &outer) == 0;
    ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
    int master = -1;
    pid_t child = forkpty(&master, nullptr, tty ? &outer : nullptr, &size);
    if (child < 0) return 2;
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    if (tty) {
        termios raw = outer;
        cfmakeraw(&raw);
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    // The emulator may size its window after the program has started (foot
    // under sway does): the program's terminal follows.
    struct sigaction resize {};
    resize.sa_handler = NoteResize;
    sigaction(SIGWINCH, &resize, nullptr);
    ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
    ioctl(master, TIOCSWINSZ, &size);
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {master, POLLIN, 0}};
    unsigned char buf[65536];
    for (;;) {
        if (Resized) {
            Resized = 0;
            if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0) ioctl(master, TIOCSWINSZ, &size);
        }
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents & POLLIN) {
            ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) break;
            std::fprintf(log, "in %lld ", NowUs());
            for (ssize_t i = 0; i < n; ++i) std::fprintf(log, "%02x", buf[i]);
            std::fputc('\n', log);
            std::fflush(log);
            WriteAll(master, buf, n);
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;  // the program has ended (EIO)
            std::fprintf(log, "out %lld %zd\n", NowUs(), n);
            std::fflush(log);
            WriteAll(STDOUT_FILENO, buf, n);
        }
    }
    if (tty) tcsetattr(STDIN_FILENO, TCSANOW, &outer);
    int status = 0;
    waitpid(child, &status, 0);
    std::fclose(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
