// SPDX-License-Identifier: MIT
// DOS file services on Windows: the primitives the policy (dos_policy.cpp)
// asks for, and the services whose steps are this host's own, through the
// wide (UTF-16) calls; every name the program gives is UTF-8. Windows
// numbers most of its errors as DOS did, and IoHostError holds
// GetLastError's number.
//
// DOS attributes here are Windows' own: an ordinary file is a file on a
// disk (not a directory, a device or a pipe), hidden and system files
// included, so that the save never passes over a file it cannot see; a
// file is read-only when it has FILE_ATTRIBUTE_READONLY. A symbolic link
// is a reparse point of the symbolic-link kind, on file systems that have
// them. A file's stamp is its volume's serial number and its file index.
//
// A DosFile is the number of a slot in the program's table of handles,
// as DOS numbers its handles. Files are opened with every sharing mode the
// call can allow, so that a reader or a writer elsewhere is not refused
// while this program looks, and so that a file this program has open can
// still be renamed by the save.
#include "platform/dos_files.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos_host.h"
#include "platform/win32/host_calls.h"
#include "platform/win32/wide_names.h"

// The program tells a file gone by the host's "no such file"; Windows'
// number for it is errno's.
static_assert(ERROR_FILE_NOT_FOUND == ENOENT);

namespace {

struct HostErrorEntry {
    DWORD HostError;
    uint16_t DosError;
};

// Windows keeps DOS's own numbers for DOS's own errors (2 to 18), and its
// device errors 19 to 31 are DOS's critical errors 0 to 12, which the
// reports number from 150. The program's exit codes are the same few on
// every host (--help lists them): a missing drive is a path not found,
// "no more files" a file not found, and the device errors other than a
// write-protected disk and a drive not ready a general failure. Each of the
// others gets the DOS number whose meaning comes nearest. Anything not
// listed is a refusal (5).
constexpr HostErrorEntry HostErrorTable[] = {
    {ERROR_FILE_NOT_FOUND, DosFileNotFound},
    {ERROR_PATH_NOT_FOUND, DosPathNotFound},
    {ERROR_TOO_MANY_OPEN_FILES, DosTooManyOpenFiles},
    {ERROR_ACCESS_DENIED, DosAccessDenied},
    {ERROR_INVALID_HANDLE, DosInvalidHandle},
    {ERROR_NOT_ENOUGH_MEMORY, DosNotEnoughMemory},
    {ERROR_OUTOFMEMORY, DosNotEnoughMemory},
    {ERROR_INVALID_DRIVE, DosPathNotFound},
    {ERROR_NOT_SAME_DEVICE, DosNotSameDevice},
    {ERROR_NO_MORE_FILES, DosFileNotFound},
    {ERROR_WRITE_PROTECT, DosWriteProtected},
    {ERROR_NOT_READY, DosDriveNotReady},
    {ERROR_SHARING_VIOLATION, DosAccessDenied},
    {ERROR_LOCK_VIOLATION, DosAccessDenied},
    {ERROR_HANDLE_DISK_FULL, DosShortWrite},
    {ERROR_DISK_FULL, DosShortWrite},
    {ERROR_FILE_TOO_LARGE, DosShortWrite},
    {1295, DosShortWrite},  // ERROR_DISK_QUOTA_EXCEEDED
    {ERROR_FILE_EXISTS, DosAccessDenied},
    {ERROR_ALREADY_EXISTS, DosAccessDenied},
    {ERROR_DIR_NOT_EMPTY, DosAccessDenied},
    {ERROR_INVALID_NAME, DosPathNotFound},
    {ERROR_BAD_PATHNAME, DosPathNotFound},
    {ERROR_FILENAME_EXCED_RANGE, DosPathNotFound},
    {ERROR_DIRECTORY, DosPathNotFound},
    {ERROR_BAD_NETPATH, DosPathNotFound},
    {ERROR_BAD_NET_NAME, DosPathNotFound},
    {ERROR_CANT_RESOLVE_FILENAME, DosPathNotFound},
    {ERROR_NO_UNICODE_TRANSLATION, DosPathNotFound},
    {ERROR_DEV_NOT_EXIST, DosDriveNotReady},
    {ERROR_NETNAME_DELETED, DosGeneralFailure},
    {ERROR_UNEXP_NET_ERR, DosGeneralFailure},
    {ERROR_IO_DEVICE, DosGeneralFailure},
};

// DOS's default of 20 handles per program.
constexpr int MaxOpenFiles = 20;
HANDLE OpenFiles[MaxOpenFiles] = {};

// The host's error as the policy's results take it.
uint16_t WinError(DWORD err) { return HostError(int(err)); }

uint16_t HostFailure() { return WinError(GetLastError()); }

// Windows tells a missing file (2) from a missing directory on the way (3)
// itself.
bool NoSuchName(DWORD err) { return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND; }

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What a name stands for, the name itself or where it leads.
struct Looked {
    bool Found;
    bool Link;       // a symbolic link (only when not followed)
    bool Regular;    // a file on a disk
    bool Directory;  // a directory
    bool ReadOnly;
    DWORD Attributes;
    uint64_t Device, Inode, Size;
};

bool IsSymbolicLink(HANDLE handle, DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    // Where the kind cannot be had, every reparse point counts as a link.
    if (!HostGetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return true;
    return tag.ReparseTag == IO_REPARSE_TAG_SYMLINK;
}

// 0, or the host's error when the handle's file cannot be looked at: a
// look that fails tells nothing of what the file is.
DWORD FromHandle(HANDLE handle, bool follow, Looked& out)
{
    out = Looked{};
    out.Found = true;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK) return 0;
    if (!HostGetFileInformationByHandle(handle, &info)) return GetLastError();
    out.Attributes = info.dwFileAttributes;
    out.Directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.Link = !follow && !out.Directory && IsSymbolicLink(handle, info.dwFileAttributes);
    out.Regular = !out.Directory && !out.Link;
    out.ReadOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    out.Device = info.dwVolumeSerialNumber;
    out.Inode = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    out.Size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return 0;
}

// 0 and what the name stands for, or the host's error. Opened for its
// attributes only, which no sharing mode of another process refuses.
DWORD LookAt(const std::wstring& name, bool follow, Looked& out)
{
    out = Looked{};
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle =
        HostCreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD err = FromHandle(handle, follow, out);
    HostCloseHandle(handle);
    return err;
}

// The name as Windows takes it; a name that is no UTF-8 is refused.
bool Wide(const char* name, std::wstring& wide)
{
    if (WideName(name, wide)) return true;
    HostFailure();
    return false;
}

uint16_t NotAFile(const Looked& looked)
{
    return Refused(DosAccessDenied, looked.Directory ? icDirectory : icNotAFile);
}

int FreeSlot()
{
    for (int slot = 0; slot < MaxOpenFiles; ++slot)
        if (OpenFiles[slot] == nullptr) return slot;
    return -1;
}

// A DosFile that is not open is no handle, which every call refuses as an
// invalid handle. (INVALID_HANDLE_VALUE would not do: it is also the
// process's own handle, which CloseHandle takes.)
HANDLE HandleOf(DosFile file)
{
    if (file < 0 || file >= MaxOpenFiles) return nullptr;
    return OpenFiles[file];
}

DosFile Remember(HANDLE handle)
{
    int slot = FreeSlot();
    OpenFiles[slot] = handle;
    return slot;
}

// Opens first and judges what was opened: DOS never opens a directory or a
// device as a file, and (for writing) no read-only file.
uint16_t OpenJudged(const char* name, DWORD access, bool refuseReadOnly, DosFile& file)
{
    file = NoDosFile;
    if (FreeSlot() < 0) return Refused(DosTooManyOpenFiles, icHandles);
    std::wstring wide;
    if (!Wide(name, wide)) return IoResult;
    HANDLE handle =
        HostCreateFileW(wide.c_str(), access, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        // The cause in DOS's terms, when the attributes say it (for the
        // words only: the refusal is the open's).
        Looked looked;
        if (err == ERROR_ACCESS_DENIED && LookAt(wide, true, looked) == 0) {
            if (looked.Directory) return Refused(DosAccessDenied, icDirectory);
            if (refuseReadOnly && looked.Regular && looked.ReadOnly) return Refused(DosAccessDenied, icReadOnly);
        }
        return WinError(err);
    }
    Looked looked;
    uint16_t code = 0;
    if (DWORD err = FromHandle(handle, true, looked))
        code = WinError(err);
    else if (!looked.Regular)
        code = NotAFile(looked);
    else if (refuseReadOnly && looked.ReadOnly)
        code = Refused(DosAccessDenied, icReadOnly);
    if (code != 0) {
        HostCloseHandle(handle);
        return code;
    }
    file = Remember(handle);
    return Result(0);
}

// A name removed as a name: a read-only file loses the attribute first,
// since Windows will not delete one.
BOOL DeleteName(const std::wstring& name, const Looked& looked)
{
    if (looked.Regular && looked.ReadOnly)
        HostSetFileAttributesW(name.c_str(), looked.Attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    if (HostDeleteFileW(name.c_str())) return TRUE;
    DWORD err = GetLastError();
    if (looked.Regular && looked.ReadOnly) HostSetFileAttributesW(name.c_str(), looked.Attributes);
    SetLastError(err);
    return FALSE;
}

// Removes a name without following it; a directory is refused before
// anything is removed.
uint16_t RemoveName(const std::wstring& name)
{
    Looked looked;
    if (DWORD err = LookAt(name, false, looked)) return NoSuchName(err) ? Result(0) : WinError(err);
    if (looked.Directory) return Refused(DosAccessDenied, icDirectory);
    if (!DeleteName(name, looked) && !NoSuchName(GetLastError())) return HostFailure();
    return Result(0);
}

// The attributes a file keeps (Windows sets the rest itself).
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The attributes given to an open file; its times stay as they are. A
// read-only attribute given now leaves this handle writable. The file's
// security is what the directory gives a new file, as for any file made
// there.
uint16_t KeepAttributesOf(HANDLE handle, DWORD attributes)
{
    FILE_BASIC_INFO basic{};
    DWORD kept = attributes & KeptAttributes;
    basic.FileAttributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
    if (!HostSetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) return HostFailure();
    return Result(0);
}

// Moves up to size bytes; false with GetLastError's error on failure.
bool ReadFully(HANDLE handle, uint8_t* bytes, int size, int& done)
{
    done = 0;
    while (done < size) {
        DWORD got = 0;
        if (!HostReadFile(handle, bytes + done, DWORD(size - done), &got, nullptr)) return false;
        if (got == 0) break;
        done += int(got);
    }
    return true;
}

bool WriteFully(HANDLE handle, const uint8_t* bytes, int size, int& done)
{
    done = 0;
    while (done < size) {
        DWORD put = 0;
        if (!HostWriteFile(handle, bytes + done, DWORD(size - done), &put, nullptr)) return false;
        if (put == 0) break;
        done += int(put);
    }
    return true;
}

// Where a symbolic link leads, as Windows names the file: the drive's
// letter and backslashes (the \\?\ prefix taken off), in UTF-8, with the
// program's slashes.
DWORD FinalPath(const std::wstring& name, std::string& path)
{
    HANDLE handle = HostCreateFileW(
        name.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError();
    std::wstring final(MAX_PATH, L'\0');
    DWORD length = HostGetFinalPathNameByHandleW(handle, final.data(), DWORD(final.size()), FILE_NAME_NORMALIZED);
    if (length >= final.size()) {
        final.resize(length + 1);
        length = HostGetFinalPathNameByHandleW(handle, final.data(), DWORD(final.size()), FILE_NAME_NORMALIZED);
    }
    DWORD err = length == 0 ? GetLastError() : 0;
    HostCloseHandle(handle);
    if (err != 0) return err;
    final.resize(length);
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0)
        final = L"\\\\" + final.substr(8);
    else if (final.rfind(L"\\\\?\\", 0) == 0)
        final = final.substr(4);
    for (wchar_t& c : final)
        if (c == L'\\') c = L'/';
    path = Utf8Text(final);
    return 0;
}

// What a symbolic link holds, read from its reparse point: the name it
// leads to as it was given (relative or not), and whether it is relative.
struct SymbolicLinkData {
    ULONG ReparseTag;
    USHORT ReparseDataLength;
    USHORT Reserved;
    USHORT SubstituteNameOffset;
    USHORT SubstituteNameLength;
    USHORT PrintNameOffset;
    USHORT PrintNameLength;
    ULONG Flags;
    WCHAR PathBuffer[1];
};
constexpr ULONG SymbolicLinkRelative = 1;

DWORD ReadLinkTarget(const std::wstring& name, std::wstring& target)
{
    HANDLE handle = HostCreateFileW(name.c_str(),
                                    FILE_READ_ATTRIBUTES,
                                    ShareAll,
                                    nullptr,
                                    OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError();
    alignas(8) unsigned char buffer[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
    DWORD got = 0;
    BOOL ok = HostDeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer, &got, nullptr);
    DWORD err = ok ? 0 : GetLastError();
    HostCloseHandle(handle);
    if (err != 0) return err;
    SymbolicLinkData data;
    if (got < offsetof(SymbolicLinkData, PathBuffer)) return ERROR_INVALID_DATA;
    std::memcpy(&data, buffer, offsetof(SymbolicLinkData, PathBuffer));
    if (data.ReparseTag != IO_REPARSE_TAG_SYMLINK) return ERROR_INVALID_DATA;
    const unsigned char* names = buffer + offsetof(SymbolicLinkData, PathBuffer);
    // The name to show is the one given; without it, the substitute name
    // without its \??\ prefix.
    USHORT offset = data.PrintNameLength != 0 ? data.PrintNameOffset : data.SubstituteNameOffset;
    USHORT length = data.PrintNameLength != 0 ? data.PrintNameLength : data.SubstituteNameLength;
    if (offsetof(SymbolicLinkData, PathBuffer) + size_t(offset) + length > got) return ERROR_INVALID_DATA;
    target.assign(length / sizeof(wchar_t), L'\0');
    std::memcpy(target.data(), names + offset, length);
    if (data.PrintNameLength == 0 && target.rfind(L"\\??\\", 0) == 0) target = target.substr(4);
    return 0;
}

// The file of the lock this program holds, and the lock's own handle;
// none while it holds no lock.
HANDLE HeldLock = nullptr;
uint64_t LockDevice = 0, LockInode = 0;

// A file another program has open (a virus scanner, an indexer, a BBS
// reading its configuration) cannot be replaced while it is, even where it
// lets others delete it; such holders let go within moments, so a
// replacement refused so is tried again for a while before the refusal
// stands.
constexpr ULONGLONG ReplaceRetryMs = 1000;
constexpr DWORD ReplaceRetryStepMs = 20;

// ERROR_SHARING_VIOLATION when another program has the name open without
// letting others delete it (which Windows tells a move or a delete as
// "access denied"); 0 when it can be taken away as far as sharing goes.
DWORD HeldWithoutDeleteSharing(const std::wstring& name)
{
    HANDLE handle = HostCreateFileW(name.c_str(),
                                    DELETE,
                                    ShareAll,
                                    nullptr,
                                    OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        HostCloseHandle(handle);
        return 0;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : 0;
}

BOOL ReplaceByMove(const std::wstring& from, const std::wstring& to)
{
    ULONGLONG deadline = GetTickCount64() + ReplaceRetryMs;
    for (;;) {
        if (HostMoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return TRUE;
        DWORD err = GetLastError();
        bool held = err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
        if (!held || GetTickCount64() >= deadline) {
            if (err == ERROR_ACCESS_DENIED && HeldWithoutDeleteSharing(to) != 0) err = ERROR_SHARING_VIOLATION;
            SetLastError(err);
            return FALSE;
        }
        Sleep(ReplaceRetryStepMs);
    }
}

// How often a lock held by another process is tried again.
constexpr DWORD LockPollMs = 5;

// What a file system says when it has no byte-range locks to give.
bool NoLocks(DWORD err) { return err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION; }

}  // namespace

uint16_t DosErrorFromHost(int hostError)
{
    DWORD err = DWORD(hostError);
    for (const HostErrorEntry& entry : HostErrorTable)
        if (entry.HostError == err) return entry.DosError;
    if (err >= ERROR_WRITE_PROTECT && err <= ERROR_GEN_FAILURE) return DosGeneralFailure;
    return DosAccessDenied;
}

uint16_t DosOpenReadWrite(const char* name, DosFile& file)
{
    return OpenJudged(name, GENERIC_READ | GENERIC_WRITE, true, file);
}

uint16_t DosOpenRead(const char* name, DosFile& file) { return OpenJudged(name, GENERIC_READ, false, file); }

uint16_t DosCreateNew(const char* name, DosFile& file)
{
    file = NoDosFile;
    if (FreeSlot() < 0) return Refused(DosTooManyOpenFiles, icHandles);
    std::wstring wide;
    if (!Wide(name, wide)) return IoResult;
    if (RemoveName(wide) != 0) return IoResult;
    // CREATE_NEW follows no link: whatever took the name meanwhile is
    // refused, not opened.
    HANDLE handle = HostCreateFileW(wide.c_str(),
                                    GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr,
                                    CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    if (handle == INVALID_HANDLE_VALUE) return HostFailure();
    file = Remember(handle);
    return Result(0);
}

uint16_t DosKeepModes(DosFile file, const char* from)
{
    std::wstring wide;
    if (!Wide(from, wide)) return IoResult;
    Looked looked;
    if (DWORD err = LookAt(wide, true, looked)) return WinError(err);
    if (!looked.Regular) return NotAFile(looked);
    return KeepAttributesOf(HandleOf(file), looked.Attributes);
}

uint16_t DosAtEnd(DosFile file, bool& atEnd)
{
    atEnd = true;
    HANDLE handle = HandleOf(file);
    LARGE_INTEGER position, size;
    if (!HostSetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT) || !HostGetFileSizeEx(handle, &size))
        return HostFailure();
    atEnd = position.QuadPart >= size.QuadPart;
    return Result(0);
}

uint16_t DosFileSize(DosFile file, uint64_t& size)
{
    size = 0;
    LARGE_INTEGER length;
    if (!HostGetFileSizeEx(HandleOf(file), &length)) return HostFailure();
    size = uint64_t(length.QuadPart);
    return Result(0);
}

uint16_t DosFlush(DosFile file)
{
    if (!HostFlushFileBuffers(HandleOf(file))) return HostFailure();
    return Result(0);
}

uint16_t DosClose(DosFile& file)
{
    HANDLE handle = HandleOf(file);
    if (handle != nullptr) OpenFiles[file] = nullptr;
    file = NoDosFile;
    if (!HostCloseHandle(handle)) return HostFailure();
    return Result(0);
}

uint16_t DosRemoveName(const char* name)
{
    std::wstring wide;
    if (!Wide(name, wide)) return IoResult;
    return RemoveName(wide);
}

namespace {

// Refusals of a second name by a file system that has none there (FAT),
// for a file on another volume, or for one that has too many.
bool NoHardLinks(DWORD err)
{
    return err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION || err == ERROR_NOT_SAME_DEVICE ||
           err == ERROR_TOO_MANY_LINKS;
}

bool NameTaken(DWORD err) { return err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS; }

}  // namespace

uint16_t DosRename(const char* from, const char* to)
{
    std::wstring wideFrom, wideTo;
    if (!Wide(from, wideFrom) || !Wide(to, wideTo)) return IoResult;
    // Without MOVEFILE_REPLACE_EXISTING a name that is taken is refused.
    if (HostMoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_WRITE_THROUGH)) return Result(0);
    DWORD err = GetLastError();
    return NameTaken(err) ? Refused(DosAccessDenied, icNameTaken) : WinError(err);
}

uint16_t DosLink(const char* from, const char* to, bool& noLinks)
{
    noLinks = false;
    std::wstring wideFrom, wideTo;
    if (!Wide(from, wideFrom) || !Wide(to, wideTo)) return IoResult;
    // A link is followed: the second name is the file's.
    Looked looked;
    if (DWORD err = LookAt(wideFrom, false, looked)) return WinError(err);
    if (looked.Link) {
        std::string target;
        if (DWORD err = FinalPath(wideFrom, target)) return WinError(err);
        if (!Wide(target.c_str(), wideFrom)) return IoResult;
    }
    if (HostCreateHardLinkW(wideTo.c_str(), wideFrom.c_str(), nullptr)) return Result(0);
    DWORD err = GetLastError();
    noLinks = NoHardLinks(err);
    if (noLinks) return Result(0);
    return NameTaken(err) ? Refused(DosAccessDenied, icNameTaken) : WinError(err);
}

uint16_t DosCopy(const char* from, const char* to)
{
    std::wstring wideFrom, wideTo;
    if (!Wide(from, wideFrom) || !Wide(to, wideTo)) return IoResult;
    HANDLE in = HostCreateFileW(
        wideFrom.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) return HostFailure();
    Looked looked;
    if (DWORD err = FromHandle(in, true, looked)) {
        HostCloseHandle(in);
        return WinError(err);
    }
    HANDLE out = HostCreateFileW(wideTo.c_str(),
                                 GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 nullptr,
                                 CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        HostCloseHandle(in);
        return NameTaken(err) ? Refused(DosAccessDenied, icNameTaken) : WinError(err);
    }
    uint16_t code = 0;
    uint8_t buffer[4096];
    for (;;) {
        int got;
        if (!ReadFully(in, buffer, int(sizeof buffer), got)) {
            code = HostFailure();
            break;
        }
        if (got == 0) break;
        int put;
        if (!WriteFully(out, buffer, got, put)) {
            code = HostFailure();
            break;
        }
        if (put < got) {
            code = Refused(DosShortWrite, icShortWrite);
            break;
        }
    }
    if (code == 0 && !HostFlushFileBuffers(out)) code = HostFailure();
    // The attributes last: a read-only copy is still written through the
    // handle, but its removal after a failure would be refused.
    if (code == 0) code = KeepAttributesOf(out, looked.Attributes);
    IoCause cause = IoFailure;
    int err = IoHostError;
    HostCloseHandle(in);
    if (!HostCloseHandle(out) && code == 0) {
        code = HostFailure();
        cause = icHost;
        err = IoHostError;
    }
    if (code != 0) {
        // No half-made copy stays behind.
        RemoveName(wideTo);
        return Restored(code, cause, err);
    }
    return Result(0);
}

uint16_t DosResolve(const char* name, char (&path)[DosPathSize])
{
    std::wstring wide;
    if (!Wide(name, wide)) return IoResult;
    // A name that cannot be looked at (or is not there) is not known to be
    // no link: going on with the name itself would replace a link by the
    // new file.
    Looked looked;
    if (DWORD err = LookAt(wide, false, looked)) return WinError(err);
    std::string resolved = name;
    if (looked.Link)
        if (DWORD err = FinalPath(wide, resolved)) return WinError(err);
    if (resolved.size() >= sizeof path) return WinError(ERROR_FILENAME_EXCED_RANGE);
    std::memcpy(path, resolved.c_str(), resolved.size() + 1);
    return Result(0);
}

uint16_t DosFlushDirectory(const char* directory)
{
    // Windows gives a program no flush of a directory's entries (only of a
    // whole volume, to administrators). The entries the save changes are
    // committed as it makes them: every rename is a MoveFileExW with
    // MOVEFILE_WRITE_THROUGH, which returns only once the move is on the
    // disk. What is left is to tell a directory gone meanwhile.
    std::wstring wide;
    if (!Wide(directory, wide)) return IoResult;
    Looked looked;
    if (DWORD err = LookAt(wide, true, looked)) return WinError(err);
    return Result(0);
}

void DosCloseAll()
{
    for (HANDLE& slot : OpenFiles)
        if (slot != nullptr) {
            HostCloseHandle(slot);
            slot = nullptr;
        }
}

// A directory itself cannot be locked on Windows: the lock is on a file of
// its own in the directory, made hidden on first use and left there
// (removing it would let two writers lock two files of one name). Its first
// byte is locked with LockFileEx; the system lets the lock go when the
// process ends, however it ends. Where the file cannot be made (a directory
// this program may not write to) and is not there, nobody can save there:
// the directory stays unlocked, without an error. A directory or a link of
// that name is refused, never followed.
uint16_t DosLockDirectory(const char* directory, const char*, int waitMs, int& unlockedBy)
{
    unlockedBy = 0;
    std::string name = directory;
    if (!name.empty() && name.back() != '/' && name.back() != '\\') name += '/';
    name += SaveLockFileName;
    std::wstring wide;
    if (!Wide(name.c_str(), wide)) return IoResult;
    constexpr DWORD Flags = FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE handle =
        HostCreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, OPEN_ALWAYS, Flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        // A directory of that name is refused as "access denied" too.
        Looked there;
        if (LookAt(wide, false, there) == 0 && !there.Regular)
            return Refused(DosAccessDenied, there.Link ? icLockLinked : there.Directory ? icDirectory : icNotAFile);
        handle = HostCreateFileW(wide.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, Flags, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        if (err == ERROR_ACCESS_DENIED || err == ERROR_FILE_NOT_FOUND || err == ERROR_WRITE_PROTECT) return Result(0);
        // A directory that is not there is the directory's failure.
        return WinError(err);
    }
    Looked looked;
    if (DWORD err = FromHandle(handle, false, looked)) {
        HostCloseHandle(handle);
        return WinError(err);
    }
    if (!looked.Regular) {
        HostCloseHandle(handle);
        return Refused(DosAccessDenied, looked.Link ? icLockLinked : looked.Directory ? icDirectory : icNotAFile);
    }
    if (HeldLock != nullptr && looked.Device == LockDevice && looked.Inode == LockInode) {
        // This process holds that lock already; waiting for it would be
        // waiting for itself.
        HostCloseHandle(handle);
        return Result(0);
    }
    ULONGLONG deadline = GetTickCount64() + ULONGLONG(waitMs > 0 ? waitMs : 0);
    for (;;) {
        OVERLAPPED at{};
        if (HostLockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) break;
        DWORD err = GetLastError();
        if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING) {
            HostCloseHandle(handle);
            if (!NoLocks(err)) return WinError(err);
            unlockedBy = int(err);
            return Result(0);
        }
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            HostCloseHandle(handle);
            return Refused(DosAccessDenied, icLocked);
        }
        Sleep(DWORD(deadline - now < LockPollMs ? deadline - now : LockPollMs));
    }
    if (HeldLock != nullptr) HostCloseHandle(HeldLock);
    HeldLock = handle;
    LockDevice = looked.Device;
    LockInode = looked.Inode;
    return Result(0);
}

namespace {

void StampFollowed(const Looked& looked, DosFileStamp& stamp)
{
    stamp.Regular = looked.Regular;
    stamp.Device = looked.Device;
    stamp.Inode = looked.Inode;
    stamp.Size = looked.Size;
    stamp.Mode = looked.Attributes;
    stamp.Owner = 0;
    stamp.Group = 0;
}

}  // namespace

uint16_t DosStampName(const char* name, DosFileStamp& stamp)
{
    stamp = DosFileStamp{};
    std::wstring wide;
    if (!Wide(name, wide)) return IoResult;
    Looked looked;
    if (DWORD err = LookAt(wide, false, looked)) return NoSuchName(err) ? Result(0) : WinError(err);
    stamp.Found = true;
    stamp.Link = looked.Link;
    stamp.NameDevice = looked.Device;
    stamp.NameInode = looked.Inode;
    if (looked.Link) {
        // A link that leads to no file, or round in a loop, leads to no file.
        if (DWORD err = LookAt(wide, true, looked))
            return NoSuchName(err) || err == ERROR_CANT_RESOLVE_FILENAME ? Result(0) : WinError(err);
    }
    StampFollowed(looked, stamp);
    return Result(0);
}

uint16_t DosStampFile(DosFile file, DosFileStamp& stamp)
{
    HANDLE handle = HandleOf(file);
    BY_HANDLE_FILE_INFORMATION info;
    if (!HostGetFileInformationByHandle(handle, &info)) return HostFailure();
    Looked looked;
    if (DWORD err = FromHandle(handle, true, looked)) return WinError(err);
    StampFollowed(looked, stamp);
    return Result(0);
}

uint16_t DosKeepStampedModes(DosFile file, const DosFileStamp& from)
{
    return KeepAttributesOf(HandleOf(file), DWORD(from.Mode));
}

uint16_t DosCopyLink(const char* from, const char* to)
{
    std::wstring wideFrom, wideTo, target;
    if (!Wide(from, wideFrom) || !Wide(to, wideTo)) return IoResult;
    if (DWORD err = ReadLinkTarget(wideFrom, target)) return WinError(err);
    // Without the developer mode's flag only an administrator makes links;
    // older systems refuse the flag itself, and are asked again without it.
    constexpr DWORD Unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (HostCreateSymbolicLinkW(wideTo.c_str(), target.c_str(), Unprivileged)) return Result(0);
    DWORD err = GetLastError();
    if (err == ERROR_INVALID_PARAMETER && HostCreateSymbolicLinkW(wideTo.c_str(), target.c_str(), 0)) return Result(0);
    if (err == ERROR_INVALID_PARAMETER) err = GetLastError();
    return NameTaken(err) ? Refused(DosAccessDenied, icNameTaken) : WinError(err);
}

uint16_t DosCanCreateIn(const char* directory)
{
    std::wstring wide;
    if (!Wide(directory, wide)) return Result(0);
    // On a network drive the server decides: nothing can be known here.
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(wide.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) return Result(0);
    full.resize(length);
    wchar_t root[MAX_PATH];
    if (GetVolumePathNameW(full.c_str(), root, MAX_PATH)) {
        if (GetDriveTypeW(root) == DRIVE_REMOTE) return Result(0);
        DWORD flags = 0;
        if (GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
            (flags & FILE_READ_ONLY_VOLUME) != 0)
            return WinError(ERROR_WRITE_PROTECT);
    }
    // The right to add a file, asked for by opening the directory with it:
    // nothing is made.
    HANDLE handle = HostCreateFileW(
        wide.c_str(), FILE_ADD_FILE, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        HostCloseHandle(handle);
        return Result(0);
    }
    // Any other answer (the directory gone meanwhile) is the save's to meet.
    DWORD err = GetLastError();
    if (err == ERROR_ACCESS_DENIED || err == ERROR_WRITE_PROTECT) return WinError(err);
    return Result(0);
}

// --- The policy's primitives (dos_host.h) ---------------------------------------

namespace {

// The name in UTF-16, or the error of a name that is none.
DWORD WideOrError(const char* name, std::wstring& wide) { return WideName(name, wide) ? 0 : GetLastError(); }

}  // namespace

int FsLookAt(const char* name, bool follow, FsLook& look)
{
    look = FsLook{};
    std::wstring wide;
    if (DWORD err = WideOrError(name, wide)) return int(err);
    Looked looked;
    if (DWORD err = LookAt(wide, follow, looked)) return int(err);
    look.Link = looked.Link;
    look.Regular = looked.Regular;
    look.Directory = looked.Directory;
    look.ReadOnly = looked.ReadOnly;
    return 0;
}

bool FsNoSuchName(int err) { return NoSuchName(DWORD(err)); }

// Windows tells a missing directory on the way by its own number.
bool FsParentMissing(const char*, int) { return false; }

int FsNameError(const char* name)
{
    std::wstring wide;
    return int(WideOrError(name, wide));
}

int FsHeldAgainstRemoval(const char* name)
{
    std::wstring wide;
    if (DWORD err = WideOrError(name, wide)) return int(err);
    return int(HeldWithoutDeleteSharing(wide));
}

int FsDelete(const char* name)
{
    std::wstring wide;
    if (DWORD err = WideOrError(name, wide)) return int(err);
    return HostDeleteFileW(wide.c_str()) ? 0 : int(GetLastError());
}

int FsHardLink(const char* name, const char* second)
{
    std::wstring wide, wideSecond;
    if (DWORD err = WideOrError(name, wide)) return int(err);
    if (DWORD err = WideOrError(second, wideSecond)) return int(err);
    return HostCreateHardLinkW(wideSecond.c_str(), wide.c_str(), nullptr) ? 0 : int(GetLastError());
}

bool FsNoLinksThere(int err) { return NoHardLinks(DWORD(err)); }

bool FsNameTaken(int err) { return NameTaken(DWORD(err)); }

int FsMoveAside(const char* name, const char* aside)
{
    std::wstring wide, wideAside;
    if (DWORD err = WideOrError(name, wide)) return int(err);
    if (DWORD err = WideOrError(aside, wideAside)) return int(err);
    if (HostMoveFileExW(wide.c_str(), wideAside.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    return int(GetLastError());
}

int FsReplace(const char* from, const char* to)
{
    std::wstring wideFrom, wideTo;
    if (DWORD err = WideOrError(from, wideFrom)) return int(err);
    if (DWORD err = WideOrError(to, wideTo)) return int(err);
    return ReplaceByMove(wideFrom, wideTo) ? 0 : int(GetLastError());
}

int FsRead(DosFile file, void* bytes, int size, int& done)
{
    return ReadFully(HandleOf(file), static_cast<uint8_t*>(bytes), size, done) ? 0 : int(GetLastError());
}

int FsWrite(DosFile file, const void* bytes, int size, int& done)
{
    return WriteFully(HandleOf(file), static_cast<const uint8_t*>(bytes), size, done) ? 0 : int(GetLastError());
}
