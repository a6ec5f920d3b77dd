// SPDX-License-Identifier: MIT
// The load and the save with the host's file calls failing: any call, on any
// of the names, the nth time it is made, with any error that call can
// return (a transfer cut short too), several of them in one run, from each
// start state of the two files.
//
// Input: a start byte, then faults of three bytes each.
//   start bits 0-1  TOVALINE.CFG: none, a file, a link to a file in a
//                   directory below, a link to a file beside it
//   start bits 2-3  TL_CFG.BAK: none, a file, a link to a file in the
//                   directory below, a dangling link
//   start bits 4-5  records in the old TOVALINE.CFG (0-3)
//   start bits 6-7  records the save writes (0-3)
//   fault byte 0    the call (HostCall, modulo their number)
//   fault byte 1    the name it is on (modulo the names below), then which
//                   of the call's errors
//   fault byte 2    the nth such call, 1 to 16
//
// What must hold, whatever failed and where:
// - TOVALINE.CFG is the old file or the complete new one (none, when there
//   was none, or the new one);
// - TL_CFG.BAK is the old backup intact or the file the save replaced;
// - once TOVALINE.CFG is the new file, TL_CFG.BAK is the file it replaced
//   (without one, the old backup or none);
// - a save that reports success left the new file and its backup; one
//   that reports a failure and left the old file left the old backup too,
//   unless putting it back failed as well: then TL_CFG.BAK is the old file
//   and the previous backup is TL_CFG.$$$, as the line in words says;
// - a link stays a link to the same file, and what a backup link led to is
//   never changed; except that a link the save finds leading nowhere (a
//   look at its file that says it is gone, loops or is no directory) is
//   replaced as a name: TOVALINE.CFG a file of its own with the new
//   records, that link TL_CFG.BAK, and the file it led to untouched.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/config_store.h"
#include "fuzz/fuzz_files.h"
#include "platform/memory/memory_console.h"
#include "tests/support/console_runs.h"
#include "tests/support/host_faults.h"

namespace {

using namespace FuzzFiles;

using Contents = std::optional<std::string>;

[[noreturn]] void Fail(const char* what, const std::string& detail = "")
{
    std::fprintf(stderr, "broken invariant: save faults: %s %s\n", what, detail.c_str());
    std::abort();
}

// The names a fault can be on: "" is every name.
const char* const FaultNames[] = {
    "", "TOVALINE.CFG", "TL_CFG.BAK", "TOVALINE.$$$", ".", "below", "REAL.CFG", "TL_CFG.$$$", "TL_BAK.$$$"};
constexpr int FaultNameCount = sizeof FaultNames / sizeof FaultNames[0];

// The errors each call can return on Linux (its manual page), and for a
// read or a write a transfer cut short. EINTR is among them: the file
// services must make the call again.
struct ErrorList {
    const int* Errors;
    int Count;
};

template <size_t N>
constexpr ErrorList List(const int (&errors)[N])
{
    return {errors, int(N)};
}

constexpr int OpenErrors[] = {EACCES,  EBUSY,  EDQUOT,     EEXIST,       EFBIG,  EINTR,  EINVAL,  EISDIR,
                              ELOOP,   EMFILE, ENFILE,     ENAMETOOLONG, ENODEV, ENOENT, ENOMEM,  ENOSPC,
                              ENOTDIR, ENXIO,  EOPNOTSUPP, EOVERFLOW,    EPERM,  EROFS,  ETXTBSY, EAGAIN};
constexpr int ReadErrors[] = {FaultShort, EAGAIN, EBADF, EINTR, EINVAL, EIO, EISDIR};
constexpr int WriteErrors[] = {FaultShort, EAGAIN, EBADF, EDQUOT, EFBIG, EINTR, EINVAL, EIO, ENOSPC, EPERM, EPIPE};
constexpr int CloseErrors[] = {EBADF, EINTR, EIO, ENOSPC, EDQUOT};
constexpr int FsyncErrors[] = {EBADF, EINTR, EIO, EROFS, EINVAL, ENOSPC, EDQUOT};
constexpr int StatErrors[] = {EACCES, EBADF, EINTR, EIO, ELOOP, ENAMETOOLONG, ENOENT, ENOMEM, ENOTDIR, EOVERFLOW};
constexpr int FstatErrors[] = {EBADF, EINTR, EIO, ENOMEM, EOVERFLOW};
constexpr int LseekErrors[] = {EBADF, EINTR, EINVAL, ENXIO, EOVERFLOW, ESPIPE};
constexpr int UnlinkErrors[] = {
    EACCES, EBUSY, EINTR, EIO, EISDIR, ELOOP, ENAMETOOLONG, ENOENT, ENOMEM, ENOTDIR, EPERM, EROFS};
constexpr int RenameErrors[] = {EACCES,
                                EBUSY,
                                EDQUOT,
                                EEXIST,
                                EINTR,
                                EINVAL,
                                EISDIR,
                                ELOOP,
                                EMLINK,
                                ENAMETOOLONG,
                                ENOENT,
                                ENOMEM,
                                ENOSPC,
                                ENOTDIR,
                                ENOTEMPTY,
                                EPERM,
                                EROFS,
                                EXDEV};
constexpr int LinkErrors[] = {EACCES,
                              EDQUOT,
                              EEXIST,
                              EINTR,
                              EIO,
                              ELOOP,
                              EMLINK,
                              ENAMETOOLONG,
                              ENOENT,
                              ENOMEM,
                              ENOSPC,
                              ENOTDIR,
                              EPERM,
                              EROFS,
                              EOPNOTSUPP,
                              EXDEV,
                              ENOSYS};
constexpr int ModeErrors[] = {EBADF, EINTR, EIO, EPERM, EROFS, ENOMEM, EINVAL};
constexpr int RealpathErrors[] = {EACCES, EINTR, EINVAL, EIO, ELOOP, ENAMETOOLONG, ENOENT, ENOMEM, ENOTDIR};
// For a call this list does not know yet.
constexpr int AnyErrors[] = {EACCES, EAGAIN, EBADF,  EBUSY,  EDQUOT, EEXIST, EINTR, EINVAL,  EIO,         EISDIR,
                             ELOOP,  ENOENT, ENOMEM, ENOSPC, EPERM,  EROFS,  EXDEV, ENOTDIR, EWOULDBLOCK, ENOLCK};

ErrorList ErrorsOf(int call)
{
    switch (call) {
    case hcOpen:
        return List(OpenErrors);
    case hcRead:
        return List(ReadErrors);
    case hcWrite:
        return List(WriteErrors);
    case hcClose:
        return List(CloseErrors);
    case hcFsync:
        return List(FsyncErrors);
    case hcStat:
        return List(StatErrors);
    case hcFstat:
        return List(FstatErrors);
    case hcLseek:
        return List(LseekErrors);
    case hcUnlink:
        return List(UnlinkErrors);
    case hcRename:
        return List(RenameErrors);
    case hcLink:
        return List(LinkErrors);
    case hcChmod:
    case hcChown:
        return List(ModeErrors);
    case hcRealpath:
        return List(RealpathErrors);
    default:
        return List(AnyErrors);
    }
}

// A record the old file or the save holds; which tells them apart.
std::string MakeRecord(int n, char which)
{
    ConfigRecord r{};
    Assign(r.MasterPath, n == 0 ? "C:\\BBS" : n == 1 ? "E:\\FILES\\OLD" : "Z:\\");
    char name[16];
    std::snprintf(name, sizeof name, "%c%d.DAT", which, n);
    Assign(r.MasterName, name);
    Assign(r.SwapPath, "D:\\SWAP");
    Assign(r.SwapName, "SWAP");
    Assign(r.FilesToSwap, "3");
    Assign(r.TieToLast, n == 0 ? "n" : "y");
    uint8_t bytes[RecordSize];
    EncodeRecord(r, bytes);
    return std::string(reinterpret_cast<char*>(bytes), RecordSize);
}

std::string Records(int count, char which)
{
    std::string s;
    for (int i = 0; i < count; ++i) s += MakeRecord(i, which);
    return s;
}

void Seed(const char* name, const std::string& bytes)
{
    if (!WriteWhole(name, bytes.data(), bytes.size())) Fail("cannot seed", name);
}

void Link(const char* target, const char* name)
{
    if (symlink(target, name) != 0) Fail("cannot link", name);
}

std::string LinkTarget(const char* name)
{
    char buf[512];
    ssize_t n = readlink(name, buf, sizeof buf);
    return n < 0 ? std::string() : std::string(buf, size_t(n));
}

// Everything in the work directory and the one below goes.
void EmptyAll()
{
    if (chdir("below") == 0) {
        EmptyDirectory();
        if (chdir("..") != 0) Fail("cannot leave", "below");
    }
    EmptyDirectory();
    mkdir("below", 0755);
}

std::string Shown(const Contents& c)
{
    if (!c) return "(none)";
    return std::to_string(c->size()) + " bytes";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MakeWorkDirectory();
    return 0;
}

// One fault, from three bytes of the input: which call, on which name
// with which of its errors, and on its nth time.
struct Fault {
    int Call;
    const char* Name;
    int Error;
    int Nth;
};

Fault FaultAt(const uint8_t* bytes)
{
    const int call = bytes[0] % HostCallCount;
    const ErrorList errors = ErrorsOf(call);
    return {call,
            FaultNames[bytes[1] % FaultNameCount],
            errors.Errors[(bytes[1] / FaultNameCount) % errors.Count],
            1 + bytes[2] % 16};
}

// A file system without the rename that refuses an existing new name
// (EINVAL or ENOSYS for it) leaves the save only a look and then a plain
// rename; a look that says a name is absent while it is there then lets
// that rename replace it. The save cannot hold its promises against that
// pair of answers, so such inputs are not tried.
bool OutsideWhatTheSaveCanHold(const uint8_t* data, size_t size)
{
    bool renameWithoutNoReplace = false;
    bool absentWhenThere = false;
    for (size_t at = 1; at + 3 <= size; at += 3) {
        const Fault f = FaultAt(data + at);
        if (f.Call == hcRename && (f.Error == EINVAL || f.Error == ENOSYS)) renameWithoutNoReplace = true;
        if (f.Call == hcStat && f.Error == ENOENT) absentWhenThere = true;
    }
    return renameWithoutNoReplace && absentWhenThere;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 + 3 * 12) return 0;
    if (OutsideWhatTheSaveCanHold(data, size)) return 0;
    const uint8_t start = data[0];
    const int configKind = start & 3;
    const int backupKind = (start >> 2) & 3;
    const int oldCount = (start >> 4) & 3;
    const int newCount = (start >> 6) & 3;

    int home = open(".", O_RDONLY | O_DIRECTORY);
    if (home < 0 || chdir(WorkDirectory().c_str()) != 0) Fail("cannot enter", WorkDirectory());
    ClearHostFaults();
    EmptyAll();

    Contents oldConfig, oldBackup, backupLinkTarget;
    const std::string oldBytes = Records(oldCount, 'O');
    const std::string newBytes = Records(newCount, 'N');
    std::string configLink;
    switch (configKind) {
    case 1:
        Seed("TOVALINE.CFG", oldBytes);
        oldConfig = oldBytes;
        break;
    case 2:
        Seed("below/REAL.CFG", oldBytes);
        Link("below/REAL.CFG", "TOVALINE.CFG");
        oldConfig = oldBytes;
        configLink = "below/REAL.CFG";
        break;
    case 3:
        Seed("REAL.CFG", oldBytes);
        Link("REAL.CFG", "TOVALINE.CFG");
        oldConfig = oldBytes;
        configLink = "REAL.CFG";
        break;
    default:
        break;
    }
    const std::string backupBytes = Records(2, 'B');
    switch (backupKind) {
    case 1:
        Seed("TL_CFG.BAK", backupBytes);
        oldBackup = backupBytes;
        break;
    case 2:
        Seed("below/OLD.BAK", backupBytes);
        Link("below/OLD.BAK", "TL_CFG.BAK");
        oldBackup = backupBytes;
        backupLinkTarget = backupBytes;
        break;
    case 3:
        Link("below/GONE.BAK", "TL_CFG.BAK");
        break;
    default:
        break;
    }

    std::string faults;
    for (size_t at = 1; at + 3 <= size; at += 3) {
        const Fault f = FaultAt(data + at);
        InjectHostFault(HostCall(f.Call), f.Name, f.Nth, f.Error);
        faults += " call " + std::to_string(f.Call) + " on \"" + f.Name + "\" #" + std::to_string(f.Nth) + " errno " +
                  std::to_string(f.Error) + ";";
    }

    MemoryConsole::Reset();
    // A lock refused by a fault is refused at once: the wait for another
    // holder is the lock tests' to prove, and would hold each such run for
    // the whole wait.
    SaveLockWaitMs = 0;
    RunResult run = RunHere([&] {
        Assign(ConfigFileName, "TOVALINE.CFG");
        Assign(BackupFileName, "TL_CFG.BAK");
        ProbeFiles();
        ConfigRecords records{};
        LoadRecords(records);
        ClearUnusedSlots(records);
        for (int slot = 1; slot <= newCount; ++slot) {
            uint8_t bytes[RecordSize];
            std::memcpy(bytes, newBytes.data() + (slot - 1) * RecordSize, RecordSize);
            DecodeRecord(bytes, records.Slots[slot]);
        }
        records.Count = uint8_t(newCount);
        SaveRecords(records);
    });
    ClearHostFaults();

    const Contents config = ReadWhole("TOVALINE.CFG");
    const Contents backup = ReadWhole("TL_CFG.BAK");
    const std::string state = "start " + std::to_string(start) + ", faults:" + faults + " config " + Shown(config) +
                              ", backup " + Shown(backup) + "; " + run.Errors;
    const bool isNew = config == newBytes;
    const bool isOld = config == oldConfig;
    if (!isNew && !isOld) Fail("TOVALINE.CFG is neither the old nor the complete new file:", state);
    if (backup != oldBackup && backup != oldConfig) Fail("TL_CFG.BAK is neither intact nor the replaced file:", state);
    // Without an old configuration there is nothing to replace: the old
    // backup may stay (a probe that failed to see it) or go.
    const bool backupOfNew = oldConfig ? backup == oldConfig : (!backup || backup == oldBackup);
    if (isNew && !isOld && !backupOfNew) Fail("the new file in place without the old one as TL_CFG.BAK:", state);
    if (!run.Ended && (!isNew || !backupOfNew)) Fail("a save that succeeded left other files:", state);
    if (run.Ended && run.ExitCode == 0) Fail("a save ended with code 0:", state);
    if (run.Ended && !isNew && backup != oldBackup) {
        const bool told = run.Errors.find("; the previous backup stays as TL_CFG.$$$") != std::string::npos ||
                          run.Errors.find("; TL_CFG.BAK stays as a copy of") != std::string::npos;
        if (!oldConfig || backup != oldConfig || !told || ReadWhole("TL_CFG.$$$") != oldBackup)
            Fail("a failed save lost TL_CFG.BAK:", state);
    }
    if (!configLink.empty() && LinkTarget("TOVALINE.CFG") != configLink) {
        const bool replacedAsAName = LinkTarget("TOVALINE.CFG").empty() && isNew &&
                                     LinkTarget("TL_CFG.BAK") == configLink &&
                                     ReadWhole(configLink.c_str()) == oldConfig;
        if (!replacedAsAName) Fail("TOVALINE.CFG is no longer the link it was:", state);
    }
    if (backupLinkTarget && ReadWhole("below/OLD.BAK") != backupLinkTarget)
        Fail("the file the backup link led to changed:", state);

    if (fchdir(home) != 0) Fail("cannot go back");
    close(home);
    return 0;
}
