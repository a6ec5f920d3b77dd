// SPDX-License-Identifier: MIT
// The tests' definitions of the POSIX host's calls (platform/posix/
// host_calls.h), each asking host_faults.cpp what it is to do. Linked in
// front of the program's own, so that every one of them is replaced.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

#include "platform/posix/host_calls.h"
#include "tests/support/host_fault_points.h"

namespace {

// Filled by HostOpen and emptied by HostClose, because the host hands a closed descriptor's number
// out again. A descriptor that did not come from HostOpen has the name "", which only a fault
// armed for "" matches.
std::map<int, std::string> OpenNames;  // descriptor -> the name it was opened with
std::map<int, bool> CutOff;            // descriptors whose next transfer moves nothing

std::string NameOf(int fd)
{
    auto it = OpenNames.find(fd);
    return it == OpenNames.end() ? std::string() : it->second;
}

template <typename Result>
Result Fail(int err)
{
    errno = err;
    return Result(-1);
}

}  // namespace

void ForgetHostFiles()
{
    OpenNames.clear();
    CutOff.clear();
}

int HostOpen(const char* path, int flags, mode_t mode)
{
    if (int err = Decide(hcOpen, LastPart(path))) return Fail<int>(err);
    int fd = open(path, flags, mode);
    if (fd >= 0) {
        OpenNames[fd] = LastPart(path);
        // A new file may get a number used before, and must not inherit a cut-off meant for the
        // earlier one.
        CutOff.erase(fd);
    }
    return fd;
}

// Carries out FaultShort over two calls. A faulted read of 10 bytes asks the host for 5 and marks
// the descriptor; the next transfer on it, read or write, returns 0 and clears the mark, and the
// one after that is normal.
template <typename Transfer>
ssize_t Transferred(HostCall call, int fd, size_t count, Transfer transfer)
{
    if (CutOff[fd]) {
        CutOff[fd] = false;
        // The empty transfer is only noted, not decided: HostCallsMade counts it, but it is
        // missing from InOrder and moves no armed fault nearer.
        NoteCall(call, NameOf(fd));
        return 0;
    }
    int decision = Decide(call, NameOf(fd));
    // Tested before the general error case, since FaultShort is also nonzero and would otherwise
    // end up in errno.
    if (decision == FaultShort) {
        CutOff[fd] = true;
        return count < 2 ? 0 : transfer(count / 2);
    }
    if (decision != 0) return Fail<ssize_t>(decision);
    return transfer(count);
}

ssize_t HostRead(int fd, void* bytes, size_t count)
{
    return Transferred(hcRead, fd, count, [&](size_t n) { return read(fd, bytes, n); });
}

ssize_t HostWrite(int fd, const void* bytes, size_t count)
{
    return Transferred(hcWrite, fd, count, [&](size_t n) { return write(fd, bytes, n); });
}

// The real close is made even when a fault is armed, so a failing close leaks no descriptor in the
// test process. An interruption is reported ahead of an armed error.
int HostClose(int fd)
{
    // Copied before the entry is erased; Decide needs the name to match faults on this file.
    std::string name = NameOf(fd);
    int err = Decide(hcClose, name);
    OpenNames.erase(fd);
    CutOff.erase(fd);
    int rc = close(fd);
    // The host releases the descriptor before it reports an interruption.
    if (InterruptedAfterClose()) return Fail<int>(EINTR);
    if (err != 0) return Fail<int>(err);
    return rc;
}

int HostFsync(int fd)
{
    if (int err = Decide(hcFsync, NameOf(fd))) return Fail<int>(err);
    return fsync(fd);
}

int HostStat(const char* path, struct stat* st)
{
    if (int err = Decide(hcStat, LastPart(path))) return Fail<int>(err);
    return stat(path, st);
}

int HostLstat(const char* path, struct stat* st)
{
    if (int err = Decide(hcStat, LastPart(path))) return Fail<int>(err);
    return lstat(path, st);
}

int HostFstat(int fd, struct stat* st)
{
    if (int err = Decide(hcFstat, NameOf(fd))) return Fail<int>(err);
    return fstat(fd, st);
}

off_t HostLseek(int fd, off_t offset, int whence)
{
    if (int err = Decide(hcLseek, NameOf(fd))) return Fail<off_t>(err);
    return lseek(fd, offset, whence);
}

int HostUnlink(const char* path)
{
    if (int err = Decide(hcUnlink, LastPart(path))) return Fail<int>(err);
    return unlink(path);
}

int HostRename(const char* from, const char* to, unsigned flags)
{
    if (int err = Decide(hcRename, LastPart(from), LastPart(to))) return Fail<int>(err);
    // AT_FDCWD makes relative paths start at the current directory, as plain rename does;
    // renameat2 is used because rename takes no flags.
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

int HostLink(const char* from, const char* to, int flags)
{
    if (int err = Decide(hcLink, LastPart(from), LastPart(to))) return Fail<int>(err);
    return linkat(AT_FDCWD, from, AT_FDCWD, to, flags);
}

int HostFchmod(int fd, mode_t mode)
{
    if (int err = Decide(hcChmod, NameOf(fd))) return Fail<int>(err);
    return fchmod(fd, mode);
}

int HostFchown(int fd, uid_t owner, gid_t group)
{
    if (int err = Decide(hcChown, NameOf(fd))) return Fail<int>(err);
    return fchown(fd, owner, group);
}

int HostFlock(int fd, int operation)
{
    if (int err = Decide(hcFlock, NameOf(fd))) return Fail<int>(err);
    return flock(fd, operation);
}

ssize_t HostReadlink(const char* path, char* target, size_t size)
{
    if (int err = Decide(hcReadlink, LastPart(path))) return Fail<ssize_t>(err);
    return readlink(path, target, size);
}

int HostSymlink(const char* target, const char* path)
{
    // The call is on the link being created; the target is only text stored in it and is not
    // matched.
    if (int err = Decide(hcSymlink, LastPart(path))) return Fail<int>(err);
    return symlink(target, path);
}

// Failure is a null pointer here, so Fail, which returns -1, does not fit and errno is set by
// hand.
char* HostRealpath(const char* path, char* resolved)
{
    if (int err = Decide(hcRealpath, LastPart(path))) {
        errno = err;
        return nullptr;
    }
    return realpath(path, resolved);
}
