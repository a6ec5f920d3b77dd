// SPDX-License-Identifier: MIT
// What the DOS file services' policy (dos_policy.cpp) and the two hosts
// under it (posix/posix_fs.cpp, win32/win32_fs.cpp) share: the one place
// where a call's result is left in IoResult, IoFailure and IoHostError,
// and the primitives each host gives the policy. A primitive decides
// nothing in DOS terms: it makes the host's calls and answers 0 or the
// host's own error (errno, or GetLastError on Windows), which the policy
// turns into the DOS result.
#pragma once

#include <cstdint>

#include "platform/dos_files.h"

// The call's result, and the cause of a failure, as dos_files.h says
// them.
uint16_t Result(uint16_t code);
// A refusal of DOS's own, with its cause.
uint16_t Refused(uint16_t code, IoCause cause);
// The host refused with err; code is its DOS number.
uint16_t HostError(int err, uint16_t code);
inline uint16_t HostError(int err) { return HostError(err, DosErrorFromHost(err)); }
// A result kept from before a clean-up, given back as it was.
uint16_t Restored(uint16_t code, IoCause cause, int err);

// What a name stands for, the name itself or, followed, where it leads.
struct FsLook {
    bool Link;       // a symbolic link (only when not followed)
    bool Regular;    // an ordinary file
    bool Directory;  // a directory
    bool ReadOnly;   // read-only, as the host tells it (looked at on ordinary files only)
};

// 0 and what name stands for, or the host's error.
int FsLookAt(const char* name, bool follow, FsLook& look);
// Whether the host's error says that nothing has the name.
bool FsNoSuchName(int err);
// Whether the host's "no such file" for name was for a directory on its
// way, which DOS tells apart (3, not 2); the POSIX host has to look.
bool FsParentMissing(const char* name, int err);
// 0 when the host takes the name at all (Windows: a name that is no UTF-8
// is refused), else its error. Nothing is looked at.
int FsNameError(const char* name);
// 0 when another program's use of the file does not keep its name from
// being taken away (Windows: open without sharing deletion), else the
// host's error for it.
int FsHeldAgainstRemoval(const char* name);
// The name removed as the host removes it.
int FsDelete(const char* name);
// A hard link second for the ordinary file name, not followed.
int FsHardLink(const char* name, const char* second);
// Whether the host's error for a hard link says the file system gives
// none there (none at all, another volume, too many).
bool FsNoLinksThere(int err);
// Whether the host's error says the new name is taken.
bool FsNameTaken(int err);
// The name moved to aside, which is free.
int FsMoveAside(const char* name, const char* aside);
// from moved over to in one step, to never standing empty.
int FsReplace(const char* from, const char* to);
// Up to size bytes moved, resuming after partial transfers: done is how
// many, fewer at the end of the file or of the disk's room.
int FsRead(DosFile file, void* bytes, int size, int& done);
int FsWrite(DosFile file, const void* bytes, int size, int& done);

// DOS refuses a name that is not an ordinary file as it finds it.
inline uint16_t NotAFile(const FsLook& look)
{
    return Refused(DosAccessDenied, look.Directory ? icDirectory : icNotAFile);
}

// A failure on name, 2 and 3 told apart as DOS tells them.
inline uint16_t NameFailure(const char* name, int err)
{
    return FsParentMissing(name, err) ? HostError(err, DosPathNotFound) : HostError(err);
}
