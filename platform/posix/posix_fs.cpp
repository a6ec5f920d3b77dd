// SPDX-License-Identifier: MIT
// DOS file services on a POSIX host: the primitives the policy
// (dos_policy.cpp) asks for, and the services whose steps are this host's
// own. Every system call on a file goes through host_calls.h and is made
// again when the host interrupts it.
#include "platform/dos_files.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos_host.h"
#include "platform/posix/host_calls.h"

namespace {

struct HostErrorEntry {
    int HostError;
    uint16_t DosError;
};

// DOS has no numbers of its own for most of these; each gets the DOS
// number whose meaning comes nearest. Anything not listed is a refusal (5).
constexpr HostErrorEntry HostErrorTable[] = {
    {ENOENT, DosFileNotFound},  {ENOTDIR, DosPathNotFound},    {ENAMETOOLONG, DosPathNotFound},
    {ELOOP, DosPathNotFound},   {EMFILE, DosTooManyOpenFiles}, {ENFILE, DosTooManyOpenFiles},
    {EACCES, DosAccessDenied},  {EPERM, DosAccessDenied},      {EISDIR, DosAccessDenied},
    {EEXIST, DosAccessDenied},  {ENOTEMPTY, DosAccessDenied},  {EBUSY, DosAccessDenied},
    {ETXTBSY, DosAccessDenied}, {EBADF, DosInvalidHandle},     {ENOMEM, DosNotEnoughMemory},
    {EXDEV, DosNotSameDevice},  {ENOSPC, DosShortWrite},       {EDQUOT, DosShortWrite},
    {EFBIG, DosShortWrite},     {EROFS, DosWriteProtected},    {ENXIO, DosDriveNotReady},
    {ENODEV, DosDriveNotReady}, {ENOMEDIUM, DosDriveNotReady}, {EIO, DosGeneralFailure},
};

// DOS's default of 20 handles per program.
constexpr int MaxOpenFiles = 20;
DosFile OpenFiles[MaxOpenFiles] = {NoDosFile, NoDosFile, NoDosFile, NoDosFile, NoDosFile, NoDosFile, NoDosFile,
                                   NoDosFile, NoDosFile, NoDosFile, NoDosFile, NoDosFile, NoDosFile, NoDosFile,
                                   NoDosFile, NoDosFile, NoDosFile, NoDosFile, NoDosFile, NoDosFile};

// A call made again for as long as the host interrupts it.
template <typename Call>
auto Retried(Call call)
{
    for (;;) {
        auto result = call();
        if (result != decltype(result)(-1) || errno != EINTR) return result;
    }
}

// A refusal of DOS's own, with its cause.
uint16_t HostFailure() { return HostError(errno); }

// DOS refuses a name that is not an ordinary file as it finds it.
uint16_t NotAFile(const struct stat& st)
{
    return Refused(DosAccessDenied, S_ISDIR(st.st_mode) ? icDirectory : icNotAFile);
}

uint16_t NameFailure(const char* name) { return ::NameFailure(name, errno); }

void Remember(DosFile file)
{
    for (DosFile& slot : OpenFiles)
        if (slot == NoDosFile) {
            slot = file;
            return;
        }
}

void Forget(DosFile file)
{
    for (DosFile& slot : OpenFiles)
        if (slot == file) slot = NoDosFile;
}

bool OpenHandlesFull()
{
    for (DosFile slot : OpenFiles)
        if (slot == NoDosFile) return false;
    return true;
}

bool ReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

uint16_t OpenWith(const char* name, int flags, DosFile& file)
{
    if (OpenHandlesFull()) return Refused(DosTooManyOpenFiles, icHandles);
    int fd = Retried([&] { return HostOpen(name, flags | O_CLOEXEC | O_NOCTTY, 0666); });
    if (fd < 0) return NameFailure(name);
    file = fd;
    Remember(fd);
    return Result(0);
}

// Moves up to size bytes, resuming after partial transfers; gives the
// number moved, or -1 with errno set.
int ReadFully(int fd, uint8_t* bytes, int size)
{
    int done = 0;
    while (done < size) {
        ssize_t n = Retried([&] { return HostRead(fd, bytes + done, size_t(size - done)); });
        if (n < 0) return -1;
        if (n == 0) break;
        done += int(n);
    }
    return done;
}

int WriteFully(int fd, const uint8_t* bytes, int size)
{
    int done = 0;
    while (done < size) {
        ssize_t n = Retried([&] { return HostWrite(fd, bytes + done, size_t(size - done)); });
        if (n < 0) return -1;
        if (n == 0) break;
        done += int(n);
    }
    return done;
}

// The host has closed the descriptor even when it reports an interruption;
// closing it again could close another file's.
int CloseOnce(int fd)
{
    int rc = HostClose(fd);
    return rc != 0 && errno == EINTR ? 0 : rc;
}

// Opens first and judges what was opened, so that nothing swapped in under
// the name can make the program wait: O_NONBLOCK returns at once from a
// FIFO without a writer or a device that is not ready. DOS never opens a
// directory or a device as a file, and (for writing) no read-only file,
// not even for root.
uint16_t OpenJudged(const char* name, int flags, bool refuseReadOnly, DosFile& file)
{
    file = NoDosFile;
    if (OpenHandlesFull()) return Refused(DosTooManyOpenFiles, icHandles);
    int fd = Retried([&] { return HostOpen(name, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0); });
    if (fd < 0) {
        int err = errno;
        if (err == EISDIR) return Refused(DosAccessDenied, icDirectory);
        struct stat st;
        bool named = Retried([&] { return HostStat(name, &st); }) == 0;
        // A socket cannot be opened at all (ENXIO), and a FIFO or a device
        // may refuse the open for reasons of its own: what is no ordinary
        // file is refused as such, as it is once opened.
        if (named && !S_ISREG(st.st_mode)) return NotAFile(st);
        // The cause in the DOS terms, when the mode says it (for the words
        // only: the refusal is the open's).
        if (refuseReadOnly && (err == EACCES || err == EPERM) && named && ReadOnly(st))
            return Refused(DosAccessDenied, icReadOnly);
        errno = err;
        return NameFailure(name);
    }
    struct stat st;
    uint16_t code = 0;
    if (Retried([&] { return HostFstat(fd, &st); }) != 0)
        code = HostFailure();
    else if (!S_ISREG(st.st_mode))
        code = NotAFile(st);
    else if (refuseReadOnly && ReadOnly(st))
        code = Refused(DosAccessDenied, icReadOnly);
    if (code != 0) {
        CloseOnce(fd);
        return code;
    }
    file = fd;
    Remember(fd);
    return Result(0);
}

// Removes a name without following it; a directory is refused as DOS
// refuses it, before anything is removed.
uint16_t RemoveName(const char* name)
{
    struct stat st;
    if (Retried([&] { return HostLstat(name, &st); }) != 0) {
        if (errno == ENOENT) return Result(0);
        return NameFailure(name);
    }
    if (S_ISDIR(st.st_mode)) return Refused(DosAccessDenied, icDirectory);
    if (Retried([&] { return HostUnlink(name); }) != 0 && errno != ENOENT) return NameFailure(name);
    return Result(0);
}

// Refusals a file system gives for an owner or group it will not take
// from this program; the file then keeps the program's own.
bool OwnerRefused(int err) { return err == EPERM || err == EINVAL || err == EOPNOTSUPP; }

uint16_t KeepModesOf(int fd, const struct stat& from)
{
    // The owner first: changing it clears the set-id bits the mode may have.
    uid_t owner = geteuid() == 0 ? from.st_uid : uid_t(-1);
    if (Retried([&] { return HostFchown(fd, owner, from.st_gid); }) != 0 && !OwnerRefused(errno)) return HostFailure();
    if (Retried([&] { return HostFchmod(fd, from.st_mode & 07777); }) != 0) return HostFailure();
    return Result(0);
}

// Copies every byte of one descriptor to another, then commits them.
uint16_t CopyBytes(int from, int to)
{
    uint8_t buffer[4096];
    for (;;) {
        ssize_t n = Retried([&] { return HostRead(from, buffer, sizeof buffer); });
        if (n < 0) return HostFailure();
        if (n == 0) break;
        int written = WriteFully(to, buffer, int(n));
        if (written < 0) return HostFailure();
        if (written < n) return Refused(DosShortWrite, icShortWrite);
    }
    if (Retried([&] { return HostFsync(to); }) != 0) return HostFailure();
    return Result(0);
}

// The lock file whose lock the program holds; -1 while it holds none.
int HeldLockFile = -1;

// How often a lock held by another process is tried again.
constexpr long long LockPollNs = 5000000;

// Whether two descriptors are on one file; false with errno set when either
// cannot be looked at.
bool SameFile(int a, int b, bool& same)
{
    struct stat sa, sb;
    same = false;
    if (Retried([&] { return HostFstat(a, &sa); }) != 0 || Retried([&] { return HostFstat(b, &sb); }) != 0)
        return false;
    same = sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return true;
}

// What a file system says when it has no locks to give (a network file
// system may lock only files open for writing; a kernel built without
// flock says ENOSYS).
bool NoLocks(int err) { return err == ENOLCK || err == EOPNOTSUPP || err == EINVAL || err == EBADF || err == ENOSYS; }

// Read and write for the lock file's owner, and for its group and others
// only where they may write the directory: anyone else who could open the
// file, if only to read, could hold the lock and stop every save.
mode_t LockModeFor(const struct stat& directory, gid_t lockGroup)
{
    mode_t mode = S_IRUSR | S_IWUSR;
    if ((directory.st_mode & S_IWGRP) != 0 && lockGroup == directory.st_gid) mode |= S_IRGRP | S_IWGRP;
    if ((directory.st_mode & S_IWOTH) != 0) mode |= S_IROTH | S_IWOTH;
    return mode;
}

// Access that the lock file gives beyond LockModeFor.
bool OpenToOthers(const struct stat& lock, const struct stat& directory)
{
    mode_t allowed = LockModeFor(directory, lock.st_gid) | S_IRWXU;
    return (lock.st_mode & (S_IRWXG | S_IRWXO) & ~allowed) != 0;
}

// The owner and group of a new lock file, as far as this program may give
// them, then its mode; an existing one keeps its owner and group.
uint16_t GiveLockModes(int fd, bool made, const char* modesFrom, const struct stat& directory)
{
    struct stat from;
    if (modesFrom == nullptr || Retried([&] { return HostStat(modesFrom, &from); }) != 0 || !S_ISREG(from.st_mode))
        from = directory;
    uid_t owner = geteuid() == 0 ? from.st_uid : uid_t(-1);
    if (made && Retried([&] { return HostFchown(fd, owner, from.st_gid); }) != 0 && !OwnerRefused(errno))
        return HostFailure();
    struct stat now;
    if (Retried([&] { return HostFstat(fd, &now); }) != 0) return HostFailure();
    if (Retried([&] { return HostFchmod(fd, LockModeFor(directory, now.st_gid)); }) != 0) return HostFailure();
    return Result(0);
}

// The lock file of directory, open for reading and writing: the one there,
// or a new one. Links are never followed (O_NOFOLLOW, and a file with a
// second name is another file's), nothing waits on a FIFO or a device
// (O_NONBLOCK), and a file open to others is refused before it is locked.
// fd stays -1 without an error where this user may not write the
// directory.
uint16_t OpenLockFile(const char* directory, const char* modesFrom, int& fd)
{
    fd = -1;
    // A name longer than the host takes is no lock file: the save's own new
    // file, whose name beside it is as long, meets the refusal itself before
    // anything is touched.
    char name[DosPathSize];
    if (std::snprintf(name, sizeof name, "%s/%s", directory, SaveLockFileName) >= int(sizeof name)) return Result(0);
    struct stat dir;
    if (Retried([&] { return HostStat(directory, &dir); }) != 0) return NameFailure(directory);
    constexpr int Flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    bool made = false;
    for (int tries = 0; fd < 0; ++tries) {
        fd = Retried([&] { return HostOpen(name, Flags, 0); });
        if (fd >= 0 || errno != ENOENT || tries == 8) break;
        // Made with no access for anyone else until its modes are given.
        fd = Retried([&] { return HostOpen(name, Flags | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR); });
        made = fd >= 0;
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        int err = errno;
        if (err == ELOOP) return Refused(DosAccessDenied, icLockLinked);
        if (err == EISDIR) return Refused(DosAccessDenied, icDirectory);
        if (err == ENXIO) return Refused(DosAccessDenied, icNotAFile);
        // Nobody who may not write the directory saves there: this run's
        // save, if it comes, meets the refusal itself.
        if ((err == EACCES || err == EPERM || err == EROFS) &&
            Retried([&] { return faccessat(AT_FDCWD, directory, W_OK | X_OK, AT_EACCESS); }) != 0)
            return Result(0);
        errno = err;
        return NameFailure(name);
    }
    struct stat st;
    uint16_t code = 0;
    if (Retried([&] { return HostFstat(fd, &st); }) != 0)
        code = HostFailure();
    else if (!S_ISREG(st.st_mode))
        code = NotAFile(st);
    else if (st.st_nlink != 1)
        code = Refused(DosAccessDenied, icLockLinked);
    else if (OpenToOthers(st, dir))
        code = Refused(DosAccessDenied, icLockOpen);
    else if (made || ((geteuid() == 0 || st.st_uid == geteuid()) && (st.st_mode & 0777) != LockModeFor(dir, st.st_gid)))
        // A new file gets its modes; one that keeps out writers who may
        // use it is opened to them (never narrowed: a descriptor opened
        // before would outlive that).
        code = GiveLockModes(fd, made, modesFrom, dir);
    if (code != 0) {
        CloseOnce(fd);
        fd = -1;
    }
    return code;
}

long long MonotonicNs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void SleepNs(long long ns)
{
    struct timespec pause = {time_t(ns / 1000000000), long(ns % 1000000000)};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
}

}  // namespace

// --- The policy's primitives (dos_host.h) ---------------------------------------

int FsLookAt(const char* name, bool follow, FsLook& look)
{
    look = FsLook{};
    struct stat st;
    if (Retried([&] { return follow ? HostStat(name, &st) : HostLstat(name, &st); }) != 0) return errno;
    look.Link = S_ISLNK(st.st_mode);
    look.Regular = S_ISREG(st.st_mode);
    look.Directory = S_ISDIR(st.st_mode);
    look.ReadOnly = ReadOnly(st);
    return 0;
}

bool FsNoSuchName(int err) { return err == ENOENT; }

// The host says "no such file" also when a directory on the way is
// missing: the directory is looked at.
bool FsParentMissing(const char* name, int err)
{
    if (err != ENOENT) return false;
    const char* slash = std::strrchr(name, '/');
    if (!slash || slash == name) return false;
    char parent[DosPathSize];
    size_t n = size_t(slash - name) < sizeof parent - 1 ? size_t(slash - name) : sizeof parent - 1;
    std::memcpy(parent, name, n);
    parent[n] = 0;
    struct stat st;
    return Retried([&] { return HostStat(parent, &st); }) != 0;
}

// Any string of bytes is a name here.
int FsNameError(const char*) { return 0; }

// Nothing another process does with a file keeps its name here.
int FsHeldAgainstRemoval(const char*) { return 0; }

int FsDelete(const char* name)
{
    return Retried([&] { return HostUnlink(name); }) != 0 ? errno : 0;
}

int FsHardLink(const char* name, const char* second)
{
    return Retried([&] { return HostLink(name, second, 0); }) != 0 ? errno : 0;
}

// File systems without hard links refuse with one of these; so does a
// link to another file system, or one a file has too many of.
bool FsNoLinksThere(int err)
{
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EXDEV || err == EMLINK;
}

bool FsNameTaken(int err) { return err == EEXIST; }

int FsMoveAside(const char* name, const char* aside)
{
    return Retried([&] { return HostRename(name, aside, 0); }) != 0 ? errno : 0;
}

int FsReplace(const char* from, const char* to)
{
    return Retried([&] { return HostRename(from, to, 0); }) != 0 ? errno : 0;
}

int FsRead(DosFile file, void* bytes, int size, int& done)
{
    done = ReadFully(file, static_cast<uint8_t*>(bytes), size);
    return done < 0 ? errno : 0;
}

int FsWrite(DosFile file, const void* bytes, int size, int& done)
{
    done = WriteFully(file, static_cast<const uint8_t*>(bytes), size);
    return done < 0 ? errno : 0;
}

// --- The services of this host's own ------------------------------------------

uint16_t DosErrorFromHost(int hostError)
{
    for (const HostErrorEntry& entry : HostErrorTable)
        if (entry.HostError == hostError) return entry.DosError;
    return DosAccessDenied;
}

uint16_t DosOpenReadWrite(const char* name, DosFile& file) { return OpenJudged(name, O_RDWR, true, file); }

uint16_t DosOpenRead(const char* name, DosFile& file) { return OpenJudged(name, O_RDONLY, false, file); }

uint16_t DosCreateNew(const char* name, DosFile& file)
{
    file = NoDosFile;
    if (OpenHandlesFull()) return Refused(DosTooManyOpenFiles, icHandles);
    if (RemoveName(name) != 0) return IoResult;
    return OpenWith(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, file);
}

uint16_t DosKeepModes(DosFile file, const char* from)
{
    struct stat st;
    if (Retried([&] { return HostStat(from, &st); }) != 0) return NameFailure(from);
    if (!S_ISREG(st.st_mode)) return NotAFile(st);
    return KeepModesOf(file, st);
}

uint16_t DosAtEnd(DosFile file, bool& atEnd)
{
    atEnd = true;
    struct stat st;
    off_t position = Retried([&] { return HostLseek(file, 0, SEEK_CUR); });
    if (position < 0 || Retried([&] { return HostFstat(file, &st); }) != 0) return HostFailure();
    atEnd = position >= st.st_size;
    return Result(0);
}

uint16_t DosFileSize(DosFile file, uint64_t& size)
{
    size = 0;
    struct stat st;
    if (Retried([&] { return HostFstat(file, &st); }) != 0) return HostFailure();
    size = uint64_t(st.st_size);
    return Result(0);
}

uint16_t DosFlush(DosFile file)
{
    if (Retried([&] { return HostFsync(file); }) != 0) return HostFailure();
    return Result(0);
}

uint16_t DosClose(DosFile& file)
{
    DosFile closing = file;
    file = NoDosFile;
    Forget(closing);
    if (CloseOnce(closing) != 0) return HostFailure();
    return Result(0);
}

uint16_t DosRemoveName(const char* name) { return RemoveName(name); }

uint16_t DosRename(const char* from, const char* to)
{
    if (Retried([&] { return HostRename(from, to, RENAME_NOREPLACE); }) == 0) return Result(0);
    if (errno != EINVAL && errno != ENOSYS) return NameFailure(from);
    // A file system without the no-replace flag: test, then rename.
    struct stat st;
    if (Retried([&] { return HostLstat(to, &st); }) == 0) return Refused(DosAccessDenied, icNameTaken);
    if (Retried([&] { return HostRename(from, to, 0); }) != 0) return NameFailure(from);
    return Result(0);
}

uint16_t DosLink(const char* from, const char* to, bool& noLinks)
{
    noLinks = false;
    if (Retried([&] { return HostLink(from, to, AT_SYMLINK_FOLLOW); }) == 0) return Result(0);
    noLinks = FsNoLinksThere(errno);
    if (noLinks) return Result(0);
    if (errno == EEXIST) return Refused(DosAccessDenied, icNameTaken);
    return NameFailure(from);
}

uint16_t DosCopy(const char* from, const char* to)
{
    int in = Retried([&] { return HostOpen(from, O_RDONLY | O_CLOEXEC | O_NOCTTY, 0); });
    if (in < 0) return NameFailure(from);
    struct stat st;
    if (Retried([&] { return HostFstat(in, &st); }) != 0) {
        int err = errno;
        CloseOnce(in);
        return HostError(err);
    }
    int out =
        Retried([&] { return HostOpen(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600); });
    if (out < 0) {
        int err = errno;
        CloseOnce(in);
        if (err == EEXIST) return Refused(DosAccessDenied, icNameTaken);
        errno = err;
        return NameFailure(to);
    }
    uint16_t code = KeepModesOf(out, st);
    if (code == 0) code = CopyBytes(in, out);
    IoCause cause = IoFailure;
    int err = IoHostError;
    CloseOnce(in);
    if (CloseOnce(out) != 0 && code == 0) {
        err = errno;
        code = HostError(err);
        cause = icHost;
    }
    if (code != 0) {
        // No half-made copy stays behind.
        Retried([&] { return HostUnlink(to); });
        return Restored(code, cause, err);
    }
    return Result(0);
}

uint16_t DosResolve(const char* name, char (&path)[DosPathSize])
{
    struct stat st;
    // A name that cannot be looked at (or is not there) is not known to be
    // no link: going on with the name itself would replace a link by the
    // new file.
    if (Retried([&] { return HostLstat(name, &st); }) != 0) return NameFailure(name);
    bool link = S_ISLNK(st.st_mode);
    const char* resolved = name;
    char target[PATH_MAX];
    if (link) {
        char* got;
        do got = HostRealpath(name, target);
        while (got == nullptr && errno == EINTR);
        if (got == nullptr) return NameFailure(name);
        resolved = target;
    }
    if (std::strlen(resolved) >= sizeof path) return HostError(ENAMETOOLONG);
    std::strcpy(path, resolved);
    return Result(0);
}

uint16_t DosFlushDirectory(const char* directory)
{
    int fd = Retried([&] { return HostOpen(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
    if (fd < 0) return HostFailure();
    int rc = Retried([&] { return HostFsync(fd); });
    int err = errno;
    CloseOnce(fd);
    // Some file systems cannot sync a directory and say so with EINVAL;
    // their renames are then as safe as they can be made.
    if (rc != 0 && err != EINVAL) return HostError(err);
    return Result(0);
}

void DosCloseAll()
{
    for (DosFile& slot : OpenFiles)
        if (slot != NoDosFile) {
            CloseOnce(slot);
            slot = NoDosFile;
        }
}

uint16_t DosLockDirectory(const char* directory, const char* modesFrom, int waitMs, int& unlockedBy)
{
    unlockedBy = 0;
    int fd;
    if (OpenLockFile(directory, modesFrom, fd) != 0 || fd < 0) return IoResult;
    if (HeldLockFile >= 0) {
        // The lock this process holds would stand against a second one on
        // the same file: without knowing which it is, the program would
        // wait the whole wait for itself.
        bool same;
        if (!SameFile(fd, HeldLockFile, same)) {
            int err = errno;
            CloseOnce(fd);
            return HostError(err);
        }
        if (same) {
            CloseOnce(fd);
            return Result(0);
        }
    }
    long long deadline = MonotonicNs() + static_cast<long long>(waitMs) * 1000000;
    while (Retried([&] { return HostFlock(fd, LOCK_EX | LOCK_NB); }) != 0) {
        int err = errno;
        if (err != EWOULDBLOCK) {
            CloseOnce(fd);
            if (!NoLocks(err)) return HostError(err);
            unlockedBy = err;
            return Result(0);
        }
        long long left = deadline - MonotonicNs();
        if (left <= 0) {
            CloseOnce(fd);
            return Refused(DosAccessDenied, icLocked);
        }
        SleepNs(left < LockPollNs ? left : LockPollNs);
    }
    if (HeldLockFile >= 0) CloseOnce(HeldLockFile);
    HeldLockFile = fd;
    return Result(0);
}

namespace {

void StampFollowed(const struct stat& st, DosFileStamp& stamp)
{
    stamp.Regular = S_ISREG(st.st_mode);
    stamp.Device = uint64_t(st.st_dev);
    stamp.Inode = uint64_t(st.st_ino);
    stamp.Size = uint64_t(st.st_size);
    stamp.Mode = uint32_t(st.st_mode);
    stamp.Owner = uint32_t(st.st_uid);
    stamp.Group = uint32_t(st.st_gid);
}

}  // namespace

uint16_t DosStampName(const char* name, DosFileStamp& stamp)
{
    stamp = DosFileStamp{};
    struct stat st;
    if (Retried([&] { return HostLstat(name, &st); }) != 0) return errno == ENOENT ? Result(0) : NameFailure(name);
    stamp.Found = true;
    stamp.Link = S_ISLNK(st.st_mode);
    stamp.NameDevice = uint64_t(st.st_dev);
    stamp.NameInode = uint64_t(st.st_ino);
    if (stamp.Link) {
        ssize_t n = Retried([&] { return HostReadlink(name, stamp.LinkText, sizeof stamp.LinkText); });
        if (n < 0) {
            // Gone since the first look: no such name now.
            if (errno != ENOENT) return NameFailure(name);
            stamp = DosFileStamp{};
            return Result(0);
        }
        if (size_t(n) >= sizeof stamp.LinkText) return HostError(ENAMETOOLONG);
        stamp.LinkText[n] = 0;
    }
    if (stamp.Link && Retried([&] { return HostStat(name, &st); }) != 0) {
        // A link that leads to no file, or round in a loop, leads to no file.
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return Result(0);
        return NameFailure(name);
    }
    StampFollowed(st, stamp);
    return Result(0);
}

uint16_t DosStampFile(DosFile file, DosFileStamp& stamp)
{
    struct stat st;
    if (Retried([&] { return HostFstat(file, &st); }) != 0) return HostFailure();
    StampFollowed(st, stamp);
    return Result(0);
}

uint16_t DosKeepStampedModes(DosFile file, const DosFileStamp& from)
{
    struct stat st {};
    st.st_mode = mode_t(from.Mode);
    st.st_uid = uid_t(from.Owner);
    st.st_gid = gid_t(from.Group);
    return KeepModesOf(file, st);
}

uint16_t DosCopyLink(const char* from, const char* to)
{
    char target[PATH_MAX];
    ssize_t n = Retried([&] { return HostReadlink(from, target, sizeof target); });
    if (n < 0) return NameFailure(from);
    if (size_t(n) >= sizeof target) return HostError(ENAMETOOLONG);
    target[n] = 0;
    if (Retried([&] { return HostSymlink(target, to); }) != 0) {
        if (errno == EEXIST) return Refused(DosAccessDenied, icNameTaken);
        return NameFailure(to);
    }
    return Result(0);
}

namespace {

// File systems whose server decides what a client may make, by identities,
// squashed root users and access lists of its own: a look from this side
// cannot tell what a create would meet. By statfs's f_type.
constexpr uint32_t NetworkFileSystems[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x65735546,  // FUSE (sshfs and the like)
    0x01021997,  // 9p
    0x5346414F,  // AFS
    0x6B414653,  // kAFS
    0x00C36400,  // Ceph
    0x73757245,  // Coda
    0x564C,      // NCP
    0x7461636F,  // OCFS2
    0x01161970,  // GFS2
    0x0BD00BD0,  // Lustre
    0x47504653,  // GPFS
    0x786F4256,  // VirtualBox shared folders
};

}  // namespace

uint16_t DosCanCreateIn(const char* directory)
{
    // These four look and change nothing, so they go to the host directly,
    // outside host_calls.h: the tests' faults are armed on the calls that
    // the load and the save make on the files.
    struct statfs fs;
    if (Retried([&] { return statfs(directory, &fs); }) != 0) return Result(0);
    for (uint32_t type : NetworkFileSystems)
        if (uint32_t(fs.f_type) == type) return Result(0);
    struct statvfs mount;
    if (Retried([&] { return statvfs(directory, &mount); }) == 0 && (mount.f_flag & ST_RDONLY) != 0)
        return HostError(EROFS);
    if (Retried([&] { return faccessat(AT_FDCWD, directory, W_OK | X_OK, AT_EACCESS); }) != 0) {
        // Any other answer is the save's to meet.
        if (errno == EACCES || errno == EPERM || errno == EROFS) return HostFailure();
        return Result(0);
    }
    // A directory removed while a process is still in it (the current one,
    // removed under the run) keeps its modes, but no file can be made in it
    // again: the host counts no links to it.
    struct stat st;
    if (Retried([&] { return stat(directory, &st); }) == 0 && st.st_nlink == 0) return HostError(ENOENT);
    return Result(0);
}
