// SPDX-License-Identifier: MIT
// The Windows program's start on the Win32 console, as the operator sees it:
// run in a console window (console_start_bench.sh starts one), it starts
// configmaker.exe in its own console a number of times and times, from
// CreateProcess on, the moment the console's title becomes the program's
// (the console taken) and the moment the first screen is in the buffer (the
// editor's bottom frame corner, which the first frame writes with the rest),
// read back as a second process reads the screen. Each run ends with a
// Ctrl+Break key, which must end it with 255. The baseline is the same
// program's --version, start to exit, in the same console.
//   console_start.exe PROGRAM RESULTS-FILE [ROUNDS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "tests/windows/console/console_handles.h"

namespace {

double NowMs()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The character in a cell of the active screen buffer (CONOUT$ is always
// the active one, so it is opened anew for each look).
wchar_t ActiveCell(SHORT column, SHORT row)
{
    HANDLE out = OpenAttachedConsole(L"CONOUT$");
    if (out == INVALID_HANDLE_VALUE) return 0;
    wchar_t ch = 0;
    DWORD read = 0;
    if (!ReadConsoleOutputCharacterW(out, &ch, 1, COORD{column, row}, &read) || read != 1) ch = 0;
    CloseHandle(out);
    return ch;
}

bool TitleIs(const wchar_t* title)
{
    wchar_t now[256] = {};
    GetConsoleTitleW(now, 256);
    return std::wcscmp(now, title) == 0;
}

void SendCtrlBreak()
{
    HANDLE in = OpenAttachedConsole(L"CONIN$");
    INPUT_RECORD records[2] = {};
    for (int i = 0; i < 2; ++i) {
        records[i].EventType = KEY_EVENT;
        KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        key.bKeyDown = i == 0;
        key.wRepeatCount = 1;
        key.wVirtualKeyCode = VK_CANCEL;
        key.wVirtualScanCode = 0x46;
        key.dwControlKeyState = LEFT_CTRL_PRESSED | ENHANCED_KEY;
    }
    DWORD written = 0;
    WriteConsoleInputW(in, records, 2, &written);
    CloseHandle(in);
}

struct Started {
    PROCESS_INFORMATION Process;
    bool Ok;
};

Started Start(const std::wstring& commandLine, bool quiet)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE nowhere = INVALID_HANDLE_VALUE;
    if (quiet) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        nowhere = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = nowhere;
        startup.hStdError = nowhere;
    }
    std::wstring line = commandLine;
    Started started{};
    started.Ok = CreateProcessW(nullptr,
                                line.data(),
                                nullptr,
                                nullptr,
                                quiet ? TRUE : FALSE,
                                0,
                                nullptr,
                                nullptr,
                                &startup,
                                &started.Process) != FALSE;
    if (nowhere != INVALID_HANDLE_VALUE) CloseHandle(nowhere);
    return started;
}

DWORD EndOf(const Started& started)
{
    WaitForSingleObject(started.Process.hProcess, 10000);
    DWORD code = 0;
    GetExitCodeProcess(started.Process.hProcess, &code);
    CloseHandle(started.Process.hProcess);
    CloseHandle(started.Process.hThread);
    return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) return 2;
    std::wstring program = L"\"" + std::wstring(argv[1]) + L"\"";
    FILE* results = _wfopen(argv[2], L"w");
    if (results == nullptr) return 2;
    int rounds = argc > 3 ? _wtoi(argv[3]) : 10;
    std::vector<double> versions, titles, screens;
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        double start = NowMs();
        Started version = Start(program + L" --version", true);
        if (!version.Ok || EndOf(version) != 0) ++failures;
        versions.push_back(NowMs() - start);

        start = NowMs();
        Started editor = Start(program, false);
        if (!editor.Ok) {
            ++failures;
            continue;
        }
        double title = -1, screen = -1;
        while (screen < 0 && NowMs() - start < 10000) {
            if (title < 0 && TitleIs(L"ConfigMaker")) title = NowMs() - start;
            if (ActiveCell(0, 23) == L'\u255A') screen = NowMs() - start;
        }
        SendCtrlBreak();
        DWORD code = EndOf(editor);
        if (title < 0 || screen < 0 || code != 255) {
            std::fprintf(results, "round %d: title %.1f ms, screen %.1f ms, exit %lu\n", round, title, screen, code);
            ++failures;
            continue;
        }
        titles.push_back(title);
        screens.push_back(screen);
    }
    if (!screens.empty()) {
        double version = Median(versions), title = Median(titles), screen = Median(screens);
        std::fprintf(results,
                     "rounds %d (failed %d)\n"
                     "--version, start to exit:        %7.1f ms (median)\n"
                     "editor, start to console taken:  %7.1f ms\n"
                     "editor, start to first screen:   %7.1f ms\n"
                     "first screen / --version:        %7.2f\n",
                     rounds,
                     failures,
                     version,
                     title,
                     screen,
                     screen / version);
    } else {
        std::fprintf(results, "rounds %d (failed %d): no first screen seen\n", rounds, failures);
    }
    std::fclose(results);
    return failures == 0 ? 0 : 1;
}
