// SPDX-License-Identifier: MIT
// The tests' definitions of the Windows host's calls (platform/win32/
// host_calls.h), each asking host_faults.cpp what it is to do; a fault is
// the call's own failure, with GetLastError's number. Linked in front of
// the program's own, so that every one of them is replaced. The calls are
// counted by the kinds of host_faults.h: a CreateFileW is an open, a look
// at an open handle an fstat, a set of attributes a chmod, a MoveFileExW a
// rename, a reparse point read a readlink, a final path a realpath.
#include <windows.h>

#include <map>
#include <string>

#include "platform/win32/host_calls.h"
#include "platform/win32/wide_names.h"
#include "tests/support/host_fault_points.h"

namespace {

std::map<HANDLE, std::string> OpenNames;  // handle -> the name it was opened with
std::map<HANDLE, bool> CutOff;            // handles whose next transfer moves nothing

std::string NameOf(LPCWSTR name)
{
    std::string text = Utf8Text(name, wcslen(name));
    return LastPart(text.c_str());
}

std::string NameOf(HANDLE file)
{
    auto it = OpenNames.find(file);
    return it == OpenNames.end() ? std::string() : it->second;
}

template <typename Result>
Result Fail(int err)
{
    SetLastError(DWORD(err));
    return Result(0);
}

template <typename Transfer>
BOOL Transferred(HostCall call, HANDLE file, DWORD count, LPDWORD done, Transfer transfer)
{
    if (CutOff[file]) {
        CutOff[file] = false;
        NoteCall(call, NameOf(file));
        *done = 0;
        return TRUE;
    }
    int decision = Decide(call, NameOf(file));
    if (decision == FaultShort) {
        CutOff[file] = true;
        if (count < 2) {
            *done = 0;
            return TRUE;
        }
        return transfer(count / 2);
    }
    if (decision != 0) return Fail<BOOL>(decision);
    return transfer(count);
}

}  // namespace

void ForgetHostFiles()
{
    OpenNames.clear();
    CutOff.clear();
}

HANDLE HostCreateFileW(LPCWSTR name,
                       DWORD access,
                       DWORD share,
                       LPSECURITY_ATTRIBUTES security,
                       DWORD disposition,
                       DWORD flags,
                       HANDLE model)
{
    if (int err = Decide(hcOpen, NameOf(name))) {
        SetLastError(DWORD(err));
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = CreateFileW(name, access, share, security, disposition, flags, model);
    if (file != INVALID_HANDLE_VALUE) {
        OpenNames[file] = NameOf(name);
        CutOff.erase(file);
    }
    return file;
}

BOOL HostReadFile(HANDLE file, LPVOID bytes, DWORD count, LPDWORD done, LPOVERLAPPED at)
{
    return Transferred(hcRead, file, count, done, [&](DWORD n) { return ReadFile(file, bytes, n, done, at); });
}

BOOL HostWriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD done, LPOVERLAPPED at)
{
    return Transferred(hcWrite, file, count, done, [&](DWORD n) { return WriteFile(file, bytes, n, done, at); });
}

BOOL HostCloseHandle(HANDLE handle)
{
    int err = Decide(hcClose, NameOf(handle));
    OpenNames.erase(handle);
    CutOff.erase(handle);
    BOOL closed = CloseHandle(handle);
    // Windows lets the handle go even when it reports a failure.
    if (err != 0) return Fail<BOOL>(err);
    return closed;
}

BOOL HostFlushFileBuffers(HANDLE file)
{
    if (int err = Decide(hcFsync, NameOf(file))) return Fail<BOOL>(err);
    return FlushFileBuffers(file);
}

BOOL HostGetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info)
{
    if (int err = Decide(hcFstat, NameOf(file))) return Fail<BOOL>(err);
    return GetFileInformationByHandle(file, info);
}

BOOL HostGetFileInformationByHandleEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size)
{
    if (int err = Decide(hcFstat, NameOf(file))) return Fail<BOOL>(err);
    return GetFileInformationByHandleEx(file, kind, info, size);
}

BOOL HostSetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size)
{
    if (int err = Decide(hcChmod, NameOf(file))) return Fail<BOOL>(err);
    return SetFileInformationByHandle(file, kind, info, size);
}

BOOL HostGetFileSizeEx(HANDLE file, PLARGE_INTEGER size)
{
    if (int err = Decide(hcFstat, NameOf(file))) return Fail<BOOL>(err);
    return GetFileSizeEx(file, size);
}

BOOL HostSetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method)
{
    if (int err = Decide(hcLseek, NameOf(file))) return Fail<BOOL>(err);
    return SetFilePointerEx(file, distance, position, method);
}

BOOL HostSetFileAttributesW(LPCWSTR name, DWORD attributes)
{
    if (int err = Decide(hcChmod, NameOf(name))) return Fail<BOOL>(err);
    return SetFileAttributesW(name, attributes);
}

BOOL HostDeleteFileW(LPCWSTR name)
{
    if (int err = Decide(hcUnlink, NameOf(name))) return Fail<BOOL>(err);
    return DeleteFileW(name);
}

BOOL HostMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    if (int err = Decide(hcRename, NameOf(from), NameOf(to))) return Fail<BOOL>(err);
    return MoveFileExW(from, to, flags);
}

BOOL HostCreateHardLinkW(LPCWSTR name, LPCWSTR existing, LPSECURITY_ATTRIBUTES security)
{
    if (int err = Decide(hcLink, NameOf(existing), NameOf(name))) return Fail<BOOL>(err);
    return CreateHardLinkW(name, existing, security);
}

BOOLEAN HostCreateSymbolicLinkW(LPCWSTR name, LPCWSTR target, DWORD flags)
{
    if (int err = Decide(hcSymlink, NameOf(name))) return Fail<BOOLEAN>(err);
    return CreateSymbolicLinkW(name, target, flags);
}

BOOL HostLockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED at)
{
    if (int err = Decide(hcFlock, NameOf(file))) return Fail<BOOL>(err);
    return LockFileEx(file, flags, reserved, low, high, at);
}

BOOL HostDeviceIoControl(
    HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD got, LPOVERLAPPED at)
{
    if (int err = Decide(hcReadlink, NameOf(device))) return Fail<BOOL>(err);
    return DeviceIoControl(device, code, in, inSize, out, outSize, got, at);
}

DWORD HostGetFinalPathNameByHandleW(HANDLE file, LPWSTR path, DWORD size, DWORD flags)
{
    if (int err = Decide(hcRealpath, NameOf(file))) return Fail<DWORD>(err);
    return GetFinalPathNameByHandleW(file, path, size, flags);
}
