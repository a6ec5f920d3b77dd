// SPDX-License-Identifier: MIT
// The operating system's services besides files and console, on a POSIX
// host.
#include "platform/system_services.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// A standard stream closed by the caller (>&-, 2>&-, <&-) leaves its number
// free, and the next file the program opens would take it: the save's lock
// file or a new configuration would then receive what is written to
// standard output or error. Each closed one is held by /dev/null, opened
// the other way round, so that it still fails as a closed stream does
// (EBADF) and no file of the program's gets its number.
void StartProcess(int&, char**&)
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        int held = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

const char* const BreakKeyWords = "Ctrl-C, the PC's Ctrl+Break";

int ChangeDirectory(const char* directory) { return chdir(directory) == 0 ? 0 : errno; }

void HostErrorWords(int hostError, char* words, size_t size)
{
    std::snprintf(words, size, "%s", std::strerror(hostError));
}

FILE* SetStandardOutputAside()
{
    std::fflush(stdout);
    int outcome = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    FILE* stream = outcome >= 0 ? fdopen(outcome, "w") : nullptr;
    if (stream == nullptr || nowhere < 0 || dup2(nowhere, STDOUT_FILENO) < 0) {
        if (stream != nullptr) std::fclose(stream);
        if (nowhere >= 0) close(nowhere);
        return stdout;
    }
    close(nowhere);
    return stream;
}

namespace {

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
sigset_t HeldSignals;
sigset_t MaskBefore;

}  // namespace

void HoldEndingSignals()
{
    sigemptyset(&HeldSignals);
    for (int sig : EndingSignals) sigaddset(&HeldSignals, sig);
    sigprocmask(SIG_BLOCK, &HeldSignals, &MaskBefore);
}

void ReleaseEndingSignals()
{
    sigset_t pending;
    sigpending(&pending);
    for (int sig : EndingSignals)
        if (sigismember(&pending, sig) && !sigismember(&MaskBefore, sig)) signal(sig, SIG_IGN);
    sigprocmask(SIG_SETMASK, &MaskBefore, nullptr);
}

namespace {

// Opened without waiting (O_NONBLOCK returns at once from a FIFO without a
// writer), then judged by what was opened; a socket cannot be opened at
// all, and is judged by its name. Gives the descriptor, or -1 with the
// refusal in hostError.
int OpenOrdinaryFile(const char* name, int& hostError)
{
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (fd < 0) {
        hostError = errno;
        if (stat(name, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) hostError = HostNotAFile;
        return -1;
    }
    if (fstat(fd, &st) != 0)
        hostError = errno;
    else if (S_ISDIR(st.st_mode))
        hostError = EISDIR;
    else if (!S_ISREG(st.st_mode))
        hostError = HostNotAFile;
    if (hostError != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int ReadWholeFile(const char* name, char* bytes, size_t size, size_t& length)
{
    bool standardInput = name == nullptr;
    int hostError = 0;
    int fd = standardInput ? STDIN_FILENO : OpenOrdinaryFile(name, hostError);
    length = 0;
    while (hostError == 0 && length < size) {
        ssize_t n = read(fd, bytes + length, size - length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) hostError = errno;
        if (n <= 0) break;
        length += size_t(n);
    }
    if (fd >= 0 && !standardInput) close(fd);
    return hostError;
}

bool SameIgnoringCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }
