// SPDX-License-Identifier: MIT
// The Win32 file calls as they are. All of them live in this one file, so
// that a test's own definitions replace every one at link time.
#include "platform/win32/host_calls.h"

// Hands each call to the Win32 function of the same name without the Host prefix, arguments
// unchanged and result as it came. No code runs after the system call, so GetLastError still holds
// its error when the caller asks; a log line added here could overwrite it. No state is kept, and
// handles stay the caller's to close. Retries, loops over short transfers and DOS error numbers
// are the callers' work in win32_fs.cpp.
HANDLE HostCreateFileW(LPCWSTR name,
                       DWORD access,
                       DWORD share,
                       LPSECURITY_ATTRIBUTES security,
                       DWORD disposition,
                       DWORD flags,
                       HANDLE model)
{
    return CreateFileW(name, access, share, security, disposition, flags, model);
}
BOOL HostReadFile(HANDLE file, LPVOID bytes, DWORD count, LPDWORD done, LPOVERLAPPED at)
{
    // TRUE with a count of 0 is the end of the file, where ReadFully stops without an error.
    return ReadFile(file, bytes, count, done, at);
}
BOOL HostWriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD done, LPOVERLAPPED at)
{
    return WriteFile(file, bytes, count, done, at);
}
// DosClose passes null for a file that is not open and relies on the failure here to report it.
BOOL HostCloseHandle(HANDLE handle) { return CloseHandle(handle); }
BOOL HostFlushFileBuffers(HANDLE file) { return FlushFileBuffers(file); }
BOOL HostGetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info)
{
    return GetFileInformationByHandle(file, info);
}
BOOL HostGetFileInformationByHandleEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size)
{
    return GetFileInformationByHandleEx(file, kind, info, size);
}
BOOL HostSetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size)
{
    return SetFileInformationByHandle(file, kind, info, size);
}
BOOL HostGetFileSizeEx(HANDLE file, PLARGE_INTEGER size) { return GetFileSizeEx(file, size); }
BOOL HostSetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method)
{
    return SetFilePointerEx(file, distance, position, method);
}
BOOL HostSetFileAttributesW(LPCWSTR name, DWORD attributes) { return SetFileAttributesW(name, attributes); }
BOOL HostDeleteFileW(LPCWSTR name) { return DeleteFileW(name); }
BOOL HostMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) { return MoveFileExW(from, to, flags); }
BOOL HostCreateHardLinkW(LPCWSTR name, LPCWSTR existing, LPSECURITY_ATTRIBUTES security)
{
    return CreateHardLinkW(name, existing, security);
}
BOOLEAN HostCreateSymbolicLinkW(LPCWSTR name, LPCWSTR target, DWORD flags)
{
    return CreateSymbolicLinkW(name, target, flags);
}
BOOL HostLockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED at)
{
    return LockFileEx(file, flags, reserved, low, high, at);
}
BOOL HostDeviceIoControl(
    HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD got, LPOVERLAPPED at)
{
    return DeviceIoControl(device, code, in, inSize, out, outSize, got, at);
}
DWORD HostGetFinalPathNameByHandleW(HANDLE file, LPWSTR path, DWORD size, DWORD flags)
{
    // The result has two meanings: the length without the final null on success, or the size
    // needed, null included, when the buffer is too small. FinalPath therefore asks again when it
    // is not below size.
    return GetFinalPathNameByHandleW(file, path, size, flags);
}
