// SPDX-License-Identifier: MIT
// DOS file services on a POSIX host.
#include "platform/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Carries out file operations through POSIX calls and reports their outcome as DOS error codes.
// The functions that return a code also leave it in IoResult, with the cause in IoFailure and any
// errno value in IoHostError, so these three describe the latest operation. An operation that can
// be made to fail asks FaultHits before it touches the host. Opened descriptors go through
// OpenWith into OpenFiles, which enforces the handle limit and lets DosCloseAll close what is
// still open.
uint16_t IoResult = 0;
IoCause IoFailure = icNone;
int IoHostError = 0;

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
// Every slot is spelled out because an omitted one would start as 0, which is a valid descriptor
// and would count as an open file.
DosFile OpenFiles[MaxOpenFiles] = {NoDosFile, NoDosFile, NoDosFile, NoDosFile, NoDosFile, NoDosFile, NoDosFile,
                                   NoDosFile, NoDosFile, NoDosFile, NoDosFile, NoDosFile, NoDosFile, NoDosFile,
                                   NoDosFile, NoDosFile, NoDosFile, NoDosFile, NoDosFile, NoDosFile};

// One planned failure for an operation. Calls counts up even when nothing is armed, and the fault
// hits when it equals Nth.
struct Fault {
    int Nth;  // 0: none armed
    int HostError;
    int Calls;
};
Fault Faults[DosOperationCount] = {};

// Sets all three report variables together, so a success wipes the cause and errno left by an
// earlier failure.
uint16_t Result(uint16_t code)
{
    IoResult = code;
    IoFailure = icNone;
    IoHostError = 0;
    return code;
}

// A refusal of DOS's own, with its cause.
uint16_t Refused(uint16_t code, IoCause cause)
{
    Result(code);
    IoFailure = cause;
    return code;
}

uint16_t HostError(int err)
{
    // Result clears the cause and the host error, so it has to run before the two assignments
    // below.
    Result(DosErrorFromHost(err));
    IoFailure = icHost;
    IoHostError = err;
    return IoResult;
}

// Reads errno, so call it straight after the failing call, before another library call can change
// it.
uint16_t HostFailure() { return HostError(errno); }

// DOS refuses a name that is not an ordinary file as it finds it.
uint16_t NotAFile(const struct stat& st)
{
    return Refused(DosAccessDenied, S_ISDIR(st.st_mode) ? icDirectory : icNotAFile);
}

// The host says "no such file" also when a directory on the way is
// missing; DOS tells the two apart (2 and 3).
uint16_t NameFailure(const char* name)
{
    // Saved first, because the stat below may overwrite errno.
    int err = errno;
    if (err == ENOENT) {
        const char* slash = std::strrchr(name, '/');
        // A name without a slash, or with its only slash in front as in "/x", has no parent that
        // could be missing, so it stays "file not found".
        if (slash && slash != name) {
            char parent[256];
            size_t n = size_t(slash - name) < sizeof parent - 1 ? size_t(slash - name) : sizeof parent - 1;
            std::memcpy(parent, name, n);
            parent[n] = 0;
            struct stat st;
            if (stat(parent, &st) != 0) {
                HostError(err);
                // For "a/b/c.txt" with no directory "a/b", parent becomes "a/b", its stat fails
                // and the code turns from 2 into 3. IoFailure and IoHostError keep what HostError
                // stored, that is icHost and ENOENT.
                return IoResult = DosPathNotFound;
            }
        }
    }
    return HostError(err);
}

// True when this call of the operation is the one armed to fail; errno
// then holds the host error to report.
bool FaultHits(DosOperation operation, bool& cutShort)
{
    Fault& fault = Faults[operation];
    cutShort = false;
    ++fault.Calls;
    // A fault hits once: with Nth 2 the first call passes, the second fails and the third passes
    // again, since Calls has moved beyond Nth.
    if (fault.Nth == 0 || fault.Calls != fault.Nth) return false;
    if (fault.HostError == FaultShort)
        cutShort = true;
    else
        errno = fault.HostError;
    return true;
}

bool FaultHits(DosOperation operation)
{
    bool cutShort;
    return FaultHits(operation, cutShort);
}

// Does nothing when no slot is free; OpenWith rules that out by testing OpenHandlesFull before it
// opens.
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

// Looks at the owner's write bit alone, whoever runs the program: mode 0444 is read-only, 0644 is
// not.
bool ReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

uint16_t OpenWith(const char* name, int flags, DosFile& file)
{
    // Tested before open, so that a refusal for lack of handles neither creates nor truncates a
    // file.
    if (OpenHandlesFull()) return Refused(DosTooManyOpenFiles, icHandles);
    int fd = open(name, flags | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return NameFailure(name);
    file = fd;
    Remember(fd);
    return Result(0);
}

// Moves up to size bytes, resuming after interrupted or partial transfers;
// gives the number moved, or -1 with errno set.
int ReadFully(int fd, uint8_t* bytes, int size)
{
    // If a 512-byte request first yields 200 bytes, the next read asks for 312 at offset 200. End
    // of file stops the loop with a smaller count; an error gives -1 even if bytes were already
    // moved.
    int done = 0;
    while (done < size) {
        ssize_t n = read(fd, bytes + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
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
        ssize_t n = write(fd, bytes + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        // Without this stop, a write that moves nothing would repeat forever.
        if (n == 0) break;
        done += int(n);
    }
    return done;
}

}  // namespace

// Meant for failures only: 0 is not in the table, so it too would come back as DosAccessDenied.
uint16_t DosErrorFromHost(int hostError)
{
    for (const HostErrorEntry& entry : HostErrorTable)
        if (entry.HostError == hostError) return entry.DosError;
    return DosAccessDenied;
}

uint16_t DosFindFirst(const char* name, bool& found)
{
    found = false;
    if (FaultHits(dosFindFirst)) return HostFailure();
    struct stat st;
    // A missing name is a successful search that found nothing, so callers must look at found and
    // not just at the code. Other host errors are reported as failures.
    if (stat(name, &st) != 0) return errno == ENOENT ? Result(0) : NameFailure(name);
    // Attribute mask 0: directories, devices and the like are not "files".
    found = S_ISREG(st.st_mode);
    return Result(0);
}

uint16_t DosOpenReadWrite(const char* name, DosFile& file)
{
    file = NoDosFile;
    if (FaultHits(dosOpen)) return HostFailure();
    struct stat st;
    if (stat(name, &st) != 0) return NameFailure(name);
    // Root could open a file without write permission; DOS never opens a
    // read-only file for writing, nor a directory or a device as a file.
    if (!S_ISREG(st.st_mode)) return NotAFile(st);
    if (ReadOnly(st)) return Refused(DosAccessDenied, icReadOnly);
    return OpenWith(name, O_RDWR, file);
}

uint16_t DosOpenRead(const char* name, DosFile& file)
{
    file = NoDosFile;
    if (FaultHits(dosOpen)) return HostFailure();
    struct stat st;
    if (stat(name, &st) != 0) return NameFailure(name);
    if (!S_ISREG(st.st_mode)) return NotAFile(st);
    return OpenWith(name, O_RDONLY, file);
}

uint16_t DosCreate(const char* name, DosFile& file)
{
    file = NoDosFile;
    if (FaultHits(dosCreate)) return HostFailure();
    struct stat st;
    // lstat does not follow a symbolic link, so a link is refused here as not a file. O_NOFOLLOW
    // makes open refuse one that appears after this check.
    if (lstat(name, &st) == 0 && !S_ISREG(st.st_mode)) return NotAFile(st);
    if (lstat(name, &st) == 0 && ReadOnly(st)) return Refused(DosAccessDenied, icReadOnly);
    return OpenWith(name, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, file);
}

uint16_t DosCanCreate(const char* name)
{
    struct stat st;
    if (lstat(name, &st) != 0) {
        uint16_t code = NameFailure(name);
        // A missing file in an existing directory is the good case: code 2 becomes 0, while 3 for
        // a missing directory is passed on.
        return Result(code == DosFileNotFound ? 0 : code);
    }
    if (!S_ISREG(st.st_mode)) return NotAFile(st);
    if (ReadOnly(st)) return Refused(DosAccessDenied, icReadOnly);
    return Result(0);
}

uint16_t DosReadBlock(DosFile file, void* block, int size)
{
    bool cutShort;
    if (FaultHits(dosRead, cutShort)) {
        if (!cutShort) return HostFailure();
        // An injected short read still transfers half the block, so the buffer and the file
        // position change as in a real one: 256 bytes of 512.
        ReadFully(file, static_cast<uint8_t*>(block), size / 2);
        return Refused(DosShortRead, icShortRead);
    }
    int n = ReadFully(file, static_cast<uint8_t*>(block), size);
    if (n < 0) return HostFailure();
    return n < size ? Refused(DosShortRead, icShortRead) : Result(0);
}

uint16_t DosWriteBlock(DosFile file, const void* block, int size)
{
    bool cutShort;
    if (FaultHits(dosWrite, cutShort)) {
        if (!cutShort) return HostFailure();
        // Half the block really reaches the file, leaving the torn block that a full disk could
        // leave.
        WriteFully(file, static_cast<const uint8_t*>(block), size / 2);
        return Refused(DosShortWrite, icShortWrite);
    }
    int n = WriteFully(file, static_cast<const uint8_t*>(block), size);
    if (n < 0) return HostFailure();
    // A count below size gives DosShortWrite with icShortWrite; ENOSPC from the host gives the
    // same code through the table, but with icHost.
    return n < size ? Refused(DosShortWrite, icShortWrite) : Result(0);
}

uint16_t DosAtEnd(DosFile file, bool& atEnd)
{
    // Set before anything can fail, so a loop that reads until atEnd also stops on an error.
    atEnd = true;
    if (FaultHits(dosAtEnd)) return HostFailure();
    struct stat st;
    off_t position = lseek(file, 0, SEEK_CUR);
    if (position < 0 || fstat(file, &st) != 0) return HostFailure();
    // An empty file is at its end from the start, as 0 >= 0.
    atEnd = position >= st.st_size;
    return Result(0);
}

uint16_t DosFileSize(DosFile file, uint64_t& size)
{
    size = 0;
    // Shares its fault and call count with DosAtEnd, so calls to either one bring an armed fault
    // nearer.
    if (FaultHits(dosAtEnd)) return HostFailure();
    struct stat st;
    if (fstat(file, &st) != 0) return HostFailure();
    size = uint64_t(st.st_size);
    return Result(0);
}

uint16_t DosFlush(DosFile file)
{
    if (FaultHits(dosFlush)) return HostFailure();
    if (fsync(file) != 0) return HostFailure();
    return Result(0);
}

uint16_t DosClose(DosFile& file)
{
    // The caller's variable and the slot are cleared before closing, so even after a failure the
    // descriptor number is not closed a second time, when it might belong to another file.
    DosFile closing = file;
    file = NoDosFile;
    Forget(closing);
    if (FaultHits(dosClose)) {
        int err = errno;
        // An injected failure still closes the descriptor, so none leaks; err was saved because
        // close may change errno.
        close(closing);
        return HostError(err);
    }
    if (close(closing) != 0) return HostFailure();
    return Result(0);
}

uint16_t DosDelete(const char* name)
{
    if (FaultHits(dosDelete)) return HostFailure();
    struct stat st;
    if (lstat(name, &st) != 0) return NameFailure(name);
    // unlink goes by the directory's permissions and not the file's, so a read-only file has to be
    // refused here. A symbolic link is not a regular file and skips this test.
    if (S_ISREG(st.st_mode) && ReadOnly(st)) return Refused(DosAccessDenied, icReadOnly);
    if (unlink(name) != 0) return NameFailure(name);
    return Result(0);
}

uint16_t DosRename(const char* from, const char* to)
{
    if (FaultHits(dosRename)) return HostFailure();
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return Result(0);
    // Only these two errors lead to the fallback; others, such as EEXIST for a taken name, are
    // final.
    if (errno != EINVAL && errno != ENOSYS) return NameFailure(from);
    // A file system without the no-replace flag: test, then rename.
    struct stat st;
    if (lstat(to, &st) == 0) return Refused(DosAccessDenied, icNameTaken);
    if (rename(from, to) != 0) return NameFailure(from);
    return Result(0);
}

uint16_t DosLink(const char* from, const char* to, bool& noLinks)
{
    noLinks = false;
    // An injected fault skips link and leaves its error in errno, so arming EPERM takes the same
    // path as a file system without hard links. That path returns 0 with noLinks set, so a caller
    // must check noLinks before relying on the new name.
    if (FaultHits(dosLink) || link(from, to) != 0) {
        // File systems without hard links refuse with one of these.
        noLinks = errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS;
        return noLinks ? Result(0) : NameFailure(from);
    }
    return Result(0);
}

// Unlike DosRename, this overwrites an existing regular file at to. It counts against the same
// dosRename fault.
uint16_t DosReplace(const char* from, const char* to)
{
    if (FaultHits(dosRename)) return HostFailure();
    struct stat st;
    if (lstat(to, &st) == 0 && !S_ISREG(st.st_mode)) return NotAFile(st);
    if (rename(from, to) != 0) return NameFailure(from);
    return Result(0);
}

uint16_t DosFlushDirectory()
{
    if (FaultHits(dosFlushDirectory)) return HostFailure();
    // Syncs the current directory, whose entries fsync on a file alone need not bring to disk.
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return HostFailure();
    int rc = fsync(fd);
    int err = errno;
    close(fd);
    // Some file systems cannot sync a directory and say so with EINVAL;
    // their renames are then as safe as they can be made.
    if (rc != 0 && err != EINVAL) return HostError(err);
    return Result(0);
}

// Leaves the report variables alone and cannot reach the callers' DosFile variables, which keep
// their old numbers and must not be used afterwards.
void DosCloseAll()
{
    for (DosFile& slot : OpenFiles)
        if (slot != NoDosFile) {
            close(slot);
            slot = NoDosFile;
        }
}

// Arming restarts the count, so nth counts calls from here on: 1 hits the very next one, and 0
// disarms.
void InjectDosFault(DosOperation operation, int nth, int hostError) { Faults[operation] = Fault{nth, hostError, 0}; }

void ClearDosFaults()
{
    for (Fault& fault : Faults) fault = Fault{};
}
