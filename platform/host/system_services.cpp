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

// POSIX needs neither step: arguments stay as passed and streams translate no line ends.
void StartProcess(int&, char**&) {}

int ChangeDirectory(const char* directory) { return chdir(directory) == 0 ? 0 : errno; }

void HostErrorWords(int hostError, char* words, size_t size)
{
    std::snprintf(words, size, "%s", std::strerror(hostError));
}

FILE* SetStandardOutputAside()
{
    // Bytes already buffered must reach the old destination, not /dev/null.
    std::fflush(stdout);
    int outcome = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    FILE* stream = outcome >= 0 ? fdopen(outcome, "w") : nullptr;
    // dup2 comes last, so any earlier failure leaves standard output where it was.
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
    // A second hold would overwrite MaskBefore with a mask that already blocks these signals.
    sigprocmask(SIG_BLOCK, &HeldSignals, &MaskBefore);
}

void ReleaseEndingSignals()
{
    sigset_t pending;
    sigpending(&pending);
    // Ignoring a pending signal discards it; restoring the mask first would deliver it. One
    // blocked before the hold stays pending.
    for (int sig : EndingSignals)
        if (sigismember(&pending, sig) && !sigismember(&MaskBefore, sig)) signal(sig, SIG_IGN);
    sigprocmask(SIG_SETMASK, &MaskBefore, nullptr);
}

int ReadWholeFile(const char* name, char* bytes, size_t size, size_t& length)
{
    bool standardInput = name == nullptr;
    int fd = standardInput ? STDIN_FILENO : open(name, O_RDONLY | O_CLOEXEC);
    length = 0;
    int hostError = fd < 0 ? errno : 0;
    struct stat st;
    // open accepts a directory for reading, so it is caught before the first read.
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) hostError = EISDIR;
    // Short reads continue until end of file, an error or a full buffer; a longer file is cut
    // without an error.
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
