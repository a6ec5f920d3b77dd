// SPDX-License-Identifier: MIT
// The DOS file services' decisions, written once for every host: what a
// name must be for each call to go ahead, what is refused and with which
// DOS number and cause, and in which order the host is asked. Each host
// gives the primitives of dos_host.h (posix/posix_fs.cpp, win32/win32_fs.cpp)
// and the services whose steps are its own.
#include "platform/dos_files.h"
#include "platform/dos_host.h"

namespace {

// An ordinary file that is read-only, or a directory: DOS takes neither
// name away.
uint16_t RefuseRemoval(const FsLook& look)
{
    if (look.Regular && look.ReadOnly) return Refused(DosAccessDenied, icReadOnly);
    if (look.Directory) return Refused(DosAccessDenied, icDirectory);
    return Result(0);
}

// A look at a name that may be missing: found is false, without an error,
// when nothing has it.
uint16_t LookMaybe(const char* name, bool follow, FsLook& look, bool& found)
{
    found = false;
    if (int err = FsLookAt(name, follow, look)) return FsNoSuchName(err) ? Result(0) : NameFailure(name, err);
    found = true;
    return Result(0);
}

}  // namespace

uint16_t DosRefuseDanglingLink(const char* name)
{
    FsLook look;
    if (FsLookAt(name, false, look) != 0 || !look.Link) return Result(0);
    int err = FsLookAt(name, true, look);
    if (err == 0 || !FsNoSuchName(err)) return Result(0);
    return Refused(DosFileNotFound, icDanglingLink);
}

uint16_t DosFindFirst(const char* name, bool& found)
{
    FsLook look;
    if (LookMaybe(name, true, look, found) != 0 || !found) return IoResult;
    // Attribute mask 0: directories, devices and the like are not "files".
    found = look.Regular;
    return Result(0);
}

uint16_t DosCanCreate(const char* name)
{
    FsLook look;
    if (int err = FsLookAt(name, false, look)) {
        // Only a missing file, not a missing directory on the way.
        uint16_t code = NameFailure(name, err);
        return code == DosFileNotFound && FsNoSuchName(err) ? Result(0) : code;
    }
    if (!look.Regular) return NotAFile(look);
    if (look.ReadOnly) return Refused(DosAccessDenied, icReadOnly);
    return Result(0);
}

uint16_t DosReadBlock(DosFile file, void* block, int size)
{
    int done;
    if (int err = FsRead(file, block, size, done)) return HostError(err);
    return done < size ? Refused(DosShortRead, icShortRead) : Result(0);
}

uint16_t DosWriteBlock(DosFile file, const void* block, int size)
{
    int done;
    if (int err = FsWrite(file, block, size, done)) return HostError(err);
    return done < size ? Refused(DosShortWrite, icShortWrite) : Result(0);
}

uint16_t DosDelete(const char* name)
{
    FsLook look;
    if (int err = FsLookAt(name, false, look)) return NameFailure(name, err);
    if (RefuseRemoval(look) != 0) return IoResult;
    if (int err = FsDelete(name)) return NameFailure(name, err);
    return Result(0);
}

uint16_t DosDeleteLink(const char* name)
{
    FsLook look;
    bool found;
    if (LookMaybe(name, false, look, found) != 0 || !found || !look.Link) return IoResult;
    if (int err = FsDelete(name)) return NameFailure(name, err);
    return Result(0);
}

uint16_t DosSetAside(const char* name, const char* aside)
{
    if (int err = FsNameError(aside)) return HostError(err);
    FsLook look;
    if (int err = FsLookAt(name, false, look)) return NameFailure(name, err);
    if (RefuseRemoval(look) != 0) return IoResult;
    if (DosRemoveName(aside) != 0) return IoResult;
    if (int err = FsMoveAside(name, aside)) return NameFailure(name, err);
    return Result(0);
}

uint16_t DosCanDelete(const char* name)
{
    FsLook look;
    bool found;
    if (LookMaybe(name, false, look, found) != 0 || !found) return IoResult;
    return RefuseRemoval(look);
}

uint16_t DosSecondName(const char* name, const char* second, bool& noLinks, bool& made)
{
    made = false;
    if (int err = FsNameError(second)) return HostError(err);
    FsLook look;
    bool found;
    if (LookMaybe(name, false, look, found) != 0 || !found) return IoResult;
    if (!look.Link && !look.Regular) return Result(0);
    if (look.Regular && look.ReadOnly) return Refused(DosAccessDenied, icReadOnly);
    // A second name that could not be taken away again is not made.
    if (look.Regular)
        if (int err = FsHeldAgainstRemoval(name)) return HostError(err);
    if (DosRemoveName(second) != 0) return IoResult;
    if (look.Link) {
        if (DosCopyLink(name, second) != 0) return IoResult;
        made = true;
        return Result(0);
    }
    if (!noLinks) {
        int err = FsHardLink(name, second);
        if (err == 0) {
            made = true;
            return Result(0);
        }
        noLinks = FsNoLinksThere(err);
        if (!noLinks) return FsNameTaken(err) ? Refused(DosAccessDenied, icNameTaken) : NameFailure(name, err);
    }
    if (DosCopy(name, second) != 0) return IoResult;
    made = true;
    return Result(0);
}

namespace {

// A move onto to, refused when to is something that the move must not
// take the name of.
uint16_t ReplaceOnto(const char* from, const char* to, bool linkToo)
{
    if (int err = FsNameError(from)) return HostError(err);
    if (int err = FsNameError(to)) return HostError(err);
    FsLook look;
    if (FsLookAt(to, false, look) == 0 && !look.Regular && !(linkToo && look.Link)) return NotAFile(look);
    if (int err = FsReplace(from, to)) return NameFailure(from, err);
    return Result(0);
}

}  // namespace

uint16_t DosReplace(const char* from, const char* to) { return ReplaceOnto(from, to, false); }

uint16_t DosReplaceName(const char* from, const char* to) { return ReplaceOnto(from, to, true); }
