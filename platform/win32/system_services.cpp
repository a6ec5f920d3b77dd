// SPDX-License-Identifier: MIT
// The operating system's services besides files and console, on Windows.
// Every name goes to the wide calls, converted from UTF-8.
#include "platform/system_services.h"

#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/wide_names.h"

namespace {

std::vector<std::string> Arguments;
std::vector<char*> ArgumentPointers;

}  // namespace

void StartProcess(int& argc, char**& argv)
{
    // The C runtime gives the arguments in the ANSI code page, which loses
    // every letter outside it; the wide command line has them all.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        Arguments.clear();
        for (int i = 0; i < count; ++i) Arguments.push_back(Utf8Text(wide[i], wcslen(wide[i])));
        LocalFree(wide);
        ArgumentPointers.clear();
        for (std::string& argument : Arguments) ArgumentPointers.push_back(argument.data());
        ArgumentPointers.push_back(nullptr);
        argc = count;
        argv = ArgumentPointers.data();
    }
    // The same bytes as on every other host: a report's CR LF and a
    // listing's LF stay as they are.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

const char* const BreakKeyWords = "Ctrl+Break";

int ChangeDirectory(const char* directory)
{
    std::wstring wide;
    if (!WideName(directory, wide)) return int(GetLastError());
    return SetCurrentDirectoryW(wide.c_str()) ? 0 : int(GetLastError());
}

void HostErrorWords(int hostError, char* words, size_t size)
{
    if (size == 0) return;
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                  nullptr,
                                  DWORD(hostError),
                                  0,
                                  reinterpret_cast<LPWSTR>(&text),
                                  0,
                                  nullptr);
    std::string found = length > 0 ? Utf8Text(text, length) : std::string();
    if (text != nullptr) LocalFree(text);
    // Windows ends its sentences with a full stop and line ends; the
    // program's lines go on after the words.
    while (!found.empty() &&
           (found.back() == ' ' || found.back() == '.' || found.back() == '\r' || found.back() == '\n'))
        found.pop_back();
    if (found.empty()) found = "Windows error " + std::to_string(hostError);
    size_t keep = found.size() < size - 1 ? found.size() : size - 1;
    // Not inside a letter's bytes.
    while (keep > 0 && keep < found.size() && (static_cast<unsigned char>(found[keep]) & 0xC0) == 0x80) --keep;
    std::memcpy(words, found.data(), keep);
    words[keep] = 0;
}

FILE* SetStandardOutputAside()
{
    std::fflush(stdout);
    int outcome = _dup(_fileno(stdout));
    int nowhere = _open("NUL", _O_WRONLY | _O_BINARY);
    FILE* stream = outcome >= 0 ? _fdopen(outcome, "wb") : nullptr;
    if (stream == nullptr || nowhere < 0 || _dup2(nowhere, _fileno(stdout)) < 0) {
        if (stream != nullptr) std::fclose(stream);
        if (nowhere >= 0) _close(nowhere);
        return stdout;
    }
    _close(nowhere);
    // Whatever writes to the process's standard output handle, not through
    // the C runtime, goes nowhere too.
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))));
    return stream;
}

namespace {

// Console events during the hold: Ctrl+C and Ctrl+Break are dropped; a
// closing console, a log-off or a shut-down (which end the process whatever
// a handler answers) wait for the hold's end, within the time the system
// gives them, so that the save is not cut off midway.
HANDLE HoldOver = nullptr;

BOOL WINAPI HoldingHandler(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    if (HoldOver != nullptr) WaitForSingleObject(HoldOver, INFINITE);
    return FALSE;
}

}  // namespace

void HoldEndingSignals()
{
    if (HoldOver == nullptr) HoldOver = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (HoldOver != nullptr) ResetEvent(HoldOver);
    SetConsoleCtrlHandler(HoldingHandler, TRUE);
}

void ReleaseEndingSignals()
{
    SetConsoleCtrlHandler(HoldingHandler, FALSE);
    if (HoldOver != nullptr) SetEvent(HoldOver);
}

int ReadWholeFile(const char* name, char* bytes, size_t size, size_t& length)
{
    length = 0;
    HANDLE file;
    if (name == nullptr) {
        file = GetStdHandle(STD_INPUT_HANDLE);
        if (file == nullptr || file == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
    } else {
        std::wstring wide;
        if (!WideName(name, wide)) return int(GetLastError());
        // Others may go on reading, writing or renaming it meanwhile.
        file = CreateFileW(wide.c_str(),
                           GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr,
                           OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE) return int(GetLastError());
        // A device (CON, NUL, COM1) or a pipe is refused unread: the
        // console's input would make the program wait for typing.
        if (GetFileType(file) != FILE_TYPE_DISK) {
            CloseHandle(file);
            return HostNotAFile;
        }
    }
    int hostError = 0;
    while (length < size) {
        DWORD chunk = size - length < 0x10000000 ? DWORD(size - length) : 0x10000000;
        DWORD got = 0;
        if (!ReadFile(file, bytes + length, chunk, &got, nullptr)) {
            // A pipe whose writer is done has simply ended.
            if (GetLastError() != ERROR_BROKEN_PIPE) hostError = int(GetLastError());
            break;
        }
        if (got == 0) break;
        length += got;
    }
    if (name != nullptr) CloseHandle(file);
    return hostError;
}

bool SameIgnoringCase(const char* a, const char* b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    return *a == *b;
}
