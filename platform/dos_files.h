// SPDX-License-Identifier: MIT
// The DOS file services the program uses, answered the way DOS answers them:
// every call leaves a DOS result code in IoResult (0 for success) and
// returns it. Their decisions are made once, in dos_policy.cpp, over the
// primitives each host gives (dos_host.h): the POSIX host's in
// platform/posix/, the Windows host's in platform/win32/ (which says what
// its attributes and errors are), with the services whose steps are the
// host's own.
//
// Host errors become DOS numbers in one place, DosErrorFromHost. DOS
// attributes on the POSIX host: only regular files are "ordinary" files,
// and a file whose owner-write bit is clear is read-only, for root as well.
// A call the host interrupts (EINTR) is made again, never reported.
#pragma once

#include <climits>
#include <cstdint>

// The result of the last file operation, as DOS numbers it.
extern uint16_t IoResult;

// Why the last operation failed, for a message in plain words: the host's
// own error, or a refusal DOS makes by itself.
enum IoCause : uint8_t {
    icNone,          // the operation succeeded
    icHost,          // the host refused; IoHostError holds its error (errno, or GetLastError on Windows)
    icDirectory,     // the name is a directory
    icNotAFile,      // the name is a device, a FIFO or the like
    icReadOnly,      // the file is read-only
    icNameTaken,     // the new name of a rename or link exists already
    icHandles,       // all of the program's handles are open
    icShortRead,     // the file ended inside a block
    icShortWrite,    // the disk took only part of a block
    icDanglingLink,  // the name is a symbolic link that leads to no file
    icLocked,        // another process held the directory's lock for the whole wait
    icLockLinked,    // the lock's file is a link (symbolic, or a second name of another file)
    icLockOpen,      // the lock's file may be opened by users who may not write its directory
};
extern IoCause IoFailure;
extern int IoHostError;

// DOS numbers the program can report.
constexpr uint16_t DosFileNotFound = 2;
constexpr uint16_t DosPathNotFound = 3;
constexpr uint16_t DosTooManyOpenFiles = 4;
constexpr uint16_t DosAccessDenied = 5;
constexpr uint16_t DosInvalidHandle = 6;
constexpr uint16_t DosNotEnoughMemory = 8;
constexpr uint16_t DosNotSameDevice = 17;
constexpr uint16_t DosNoMoreFiles = 18;
constexpr uint16_t DosShortRead = 100;
constexpr uint16_t DosShortWrite = 101;
constexpr uint16_t DosWriteProtected = 150;
constexpr uint16_t DosDriveNotReady = 152;
constexpr uint16_t DosGeneralFailure = 162;

// The one map from a host error (errno, or GetLastError on Windows) to a
// DOS number.
uint16_t DosErrorFromHost(int hostError);

// A DOS file handle; NoDosFile when nothing is open.
using DosFile = int;
constexpr DosFile NoDosFile = -1;

// The longest path the host takes, with its zero byte: a name the services
// give back always fits, so none is ever cut short. Windows takes MAX_PATH
// (260) UTF-16 units with the zero, each up to three bytes of UTF-8.
#ifdef _WIN32
constexpr int DosPathSize = 3 * 260;
#else
constexpr int DosPathSize = PATH_MAX;
#endif

// What joins a directory and a name in a path the host's way, as its own
// messages show paths ('/' is taken on Windows too, but not written there).
#ifdef _WIN32
constexpr char DosPathSeparator = '\\';
#else
constexpr char DosPathSeparator = '/';
#endif

// Find first matching file with attribute mask 0: found when the name is an
// ordinary file (read-only ones included); directories, devices and other
// non-regular files never match. "No such file" is an answer (0, not
// found); any other failure to look is an error.
uint16_t DosFindFirst(const char* name, bool& found);
// 2 (file not found) when name is a symbolic link that leads to no file;
// 0 for anything else, a missing name included.
uint16_t DosRefuseDanglingLink(const char* name);
// Open mode 2, reading and writing. The name is opened first, without
// waiting on a FIFO or a device, and then what was opened is judged: only
// an ordinary file that is not read-only stays open.
uint16_t DosOpenReadWrite(const char* name, DosFile& file);
// Open mode 0, reading only, the same way: read-only files open too.
uint16_t DosOpenRead(const char* name, DosFile& file);
// A new, empty ordinary file of that name, made for the program alone:
// whatever had the name before (a file, a link, a FIFO) is removed by name,
// never opened or followed; a directory of that name is refused before
// anything is touched.
uint16_t DosCreateNew(const char* name, DosFile& file);
// 0 when an ordinary file could take that name: no such name yet, or an
// ordinary file that is not read-only. Nothing is created.
uint16_t DosCanCreate(const char* name);
// The permission bits of the file named from, and its owner and group as
// far as this program may give them (root both; others the group when they
// belong to it), given to an open file. A from that is no ordinary file
// (any longer) is refused as DosOpenReadWrite refuses it.
uint16_t DosKeepModes(DosFile file, const char* from);
// Whole blocks only: fewer bytes than asked for is a short read (100) or a
// short write (101).
uint16_t DosReadBlock(DosFile file, void* block, int size);
uint16_t DosWriteBlock(DosFile file, const void* block, int size);
// atEnd: the file position is at or beyond the file's length.
uint16_t DosAtEnd(DosFile file, bool& atEnd);
// The file's length in bytes.
uint16_t DosFileSize(DosFile file, uint64_t& size);
// Commits the file's data to the disk.
uint16_t DosFlush(DosFile file);
uint16_t DosClose(DosFile& file);
// Removes the name; a link goes as a name, what it points to stays.
uint16_t DosDelete(const char* name);
// Removes the name if it is a symbolic link (dangling or not); anything
// else, or nothing, of that name stays.
uint16_t DosDeleteLink(const char* name);
// Removes whatever has the name (a file, a link, a FIFO) as a name, never
// following it; no such name is no failure; a directory is refused.
uint16_t DosRemoveName(const char* name);
// Takes the name away as DosDelete does, refusing what it refuses, but
// keeps what it named under aside (whatever had that name is removed
// first), so that DosReplace(aside, name) can bring it back.
uint16_t DosSetAside(const char* name, const char* aside);
// A second name for what name stands for, kept as a name (whatever had the
// name second is removed first): a symbolic link gets a link of its own
// that leads to the same place, an ordinary file a hard link, or where
// the file system has none (noLinks, given or found) a copy. A read-only
// file is refused as DosDelete refuses it. Nothing of that name, or
// anything else (a directory, a FIFO), is left alone: made is false.
uint16_t DosSecondName(const char* name, const char* second, bool& noLinks, bool& made);
// 0 when DosDelete would take the name, or nothing has it; nothing is
// removed.
uint16_t DosCanDelete(const char* name);
// As on DOS, the new name must not exist yet.
uint16_t DosRename(const char* from, const char* to);
// A second name for the file from names (followed when it is a link); the
// first one stays. noLinks tells a file system that cannot give the file a
// second name there (then nothing is done).
uint16_t DosLink(const char* from, const char* to, bool& noLinks);
// A new ordinary file to with the contents and modes of from, committed to
// the disk; the name to must be free.
uint16_t DosCopy(const char* from, const char* to);
// Like DosRename, but an ordinary file of the new name is replaced in one
// step: the new name never stands empty.
uint16_t DosReplace(const char* from, const char* to);
// The file a name stands for: the name itself, or for a symbolic link the
// full path of the file it leads to, its names joined by '/' on every host
// (on Windows the system's '\' is turned into '/').
uint16_t DosResolve(const char* name, char (&path)[DosPathSize]);
// Commits a directory's entries (renames, creates) to the disk.
uint16_t DosFlushDirectory(const char* directory);
// Closes every handle still open, as DOS does when a program ends.
void DosCloseAll();

// The save's lock in a directory: an exclusive lock on the file of this
// name there, made on first use and never removed (a second writer that
// made it anew after a removal would lock another file of the same name
// while the first still holds the old one). Only those who may write the
// directory may open it at all, since a descriptor for reading is enough to
// lock a file: it is made with the owner and group of modesFrom (the file
// the save replaces; the directory itself when that is not there), and
// read and write access for its owner, for the group and for others only
// where they may write the directory.
constexpr const char* SaveLockFileName = "TOVALINE.LCK";

// Takes the save's lock in directory and holds it to the end of the program
// (the host releases it when the program ends, however it ends); it is none
// of the program's handles and DosCloseAll leaves it. Another holder is
// waited for up to waitMs milliseconds, then the lock is refused (5,
// icLocked). A second call on the directory already locked does nothing;
// one on another directory takes that one's lock and then lets the first
// go. A lock file that is no ordinary file (icDirectory, icNotAFile), a
// link (icLockLinked) or open to others (icLockOpen) is refused (5) and
// never opened further or followed. Where this user may not write the
// directory, no save of its can be made there either: nothing is locked,
// without an error. A file system that gives no locks leaves the directory
// unlocked, without an error: unlockedBy is then its refusal (the host's
// error), else 0.
uint16_t DosLockDirectory(const char* directory, const char* modesFrom, int waitMs, int& unlockedBy);

// What a name stood for when the program looked: enough to tell later
// whether it still leads to the same file, unchanged.
struct DosFileStamp {
    bool Found;                      // something has the name (a link that leads nowhere too)
    bool Link;                       // the name itself is a symbolic link
    bool Regular;                    // it is, or leads to, an ordinary file
    uint64_t NameDevice, NameInode;  // the name itself, not followed
    // Where a link leads, as written in it; "" for anything else. A name's
    // number may be given again to a new link once the old one is removed,
    // so a link is known to be the same only by its number and its text
    // together. (Windows leaves it "": NTFS's file number carries a count
    // that grows each time the number is given again.)
    char LinkText[DosPathSize];
    uint64_t Device, Inode;  // the file it leads to, when Regular
    uint64_t Size;
    uint32_t Mode, Owner, Group;
};
// The name looked at as it stands now; no such name is an answer (0, not
// Found), and so is a link that leads to no file (Found, not Regular).
uint16_t DosStampName(const char* name, DosFileStamp& stamp);
// The file an open handle is on: the fields of the file it leads to.
uint16_t DosStampFile(DosFile file, DosFileStamp& stamp);
// Modes, owner and group as DosKeepModes gives them, taken from a stamp.
uint16_t DosKeepStampedModes(DosFile file, const DosFileStamp& from);
// A new symbolic link to, leading where the link from leads; to must be
// free. What the link leads to is never opened.
uint16_t DosCopyLink(const char* from, const char* to);
// Like DosReplace, but a symbolic link of the new name is replaced too, as
// a name: what it leads to stays as it is.
uint16_t DosReplaceName(const char* from, const char* to);

// 0 when a new file can be made in the directory: the effective user may
// write and search it and its file system is not mounted read-only; else
// the DOS number that making one would give (5 access denied, 150
// write-protected), with its cause. Nothing is made. On a network file
// system, where the server decides, nothing can be known beforehand: 0.
uint16_t DosCanCreateIn(const char* directory);
