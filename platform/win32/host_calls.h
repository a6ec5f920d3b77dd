// SPDX-License-Identifier: MIT
// The Win32 calls the Windows host's file services make on files, one
// function each with the call's own arguments and result (GetLastError on
// failure). The program links host_calls.cpp, which makes the calls
// themselves; the tests link their own definitions in front of it, which
// can make any call fail as Windows would. The looks at a volume (its
// type, its flags) change nothing and go to Windows directly.
#pragma once

#include <windows.h>

HANDLE HostCreateFileW(
    LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags, HANDLE);
BOOL HostReadFile(HANDLE file, LPVOID bytes, DWORD count, LPDWORD done, LPOVERLAPPED at);
BOOL HostWriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD done, LPOVERLAPPED at);
BOOL HostCloseHandle(HANDLE handle);
BOOL HostFlushFileBuffers(HANDLE file);
BOOL HostGetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info);
BOOL HostGetFileInformationByHandleEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size);
BOOL HostSetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size);
BOOL HostGetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
BOOL HostSetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method);
BOOL HostSetFileAttributesW(LPCWSTR name, DWORD attributes);
BOOL HostDeleteFileW(LPCWSTR name);
BOOL HostMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
BOOL HostCreateHardLinkW(LPCWSTR name, LPCWSTR existing, LPSECURITY_ATTRIBUTES security);
BOOLEAN HostCreateSymbolicLinkW(LPCWSTR name, LPCWSTR target, DWORD flags);
BOOL HostLockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED at);
BOOL HostDeviceIoControl(
    HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD got, LPOVERLAPPED at);
DWORD HostGetFinalPathNameByHandleW(HANDLE file, LPWSTR path, DWORD size, DWORD flags);
