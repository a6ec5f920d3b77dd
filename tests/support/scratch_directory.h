// SPDX-License-Identifier: MIT
// A fresh, empty directory of a test's own under /tmp (on Windows in the
// temporary directory), removed with all it holds when the object goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include "platform/dos_files.h"

namespace ScratchWindows {

// Where a test program's lock goes when its directory is removed: a
// directory of the program's own beside it, so that test programs run side
// by side do not wait for each other; made on first use, and kept.
inline std::string LockDirectory()
{
    static const std::filesystem::path place = [] {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::filesystem::path program(self);
        std::filesystem::path locks = program.parent_path() / (program.stem().wstring() + L".locks");
        std::error_code ignored;
        std::filesystem::create_directory(locks, ignored);
        return locks;
    }();
    std::u8string text = place.u8string();
    return std::string(text.begin(), text.end());
}

// Everything in a directory and the directory itself, read-only files
// included; what cannot go stays.
inline void RemoveTree(const std::wstring& dir)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = dir + L"\\" + name;
            bool directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (directory && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
                RemoveTree(path);
            else if (directory)
                RemoveDirectoryW(path.c_str());
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(dir.c_str());
}

}  // namespace ScratchWindows
#endif

class ScratchDirectory {
public:
    // The directory is /tmp/configmaker-TAG-XXXXXX; Path is empty when it
    // could not be made.
    explicit ScratchDirectory(const std::string& tag)
    {
#ifdef _WIN32
        // No mkdtemp: names are tried until one is new.
        std::error_code failed;
        std::filesystem::path temporary = std::filesystem::temp_directory_path(failed);
        std::random_device seed;
        std::mt19937 pick(seed());
        for (int attempt = 0; attempt < 100 && !failed; ++attempt) {
            std::filesystem::path tried = temporary / ("configmaker-" + tag + "-" + std::to_string(pick()));
            if (std::filesystem::create_directory(tried, failed)) {
                Path = tried;
                return;
            }
        }
#else
        std::string pattern = "/tmp/configmaker-" + tag + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) Path = pattern;
#endif
    }

    ~ScratchDirectory()
    {
#ifdef _WIN32
        // A run of the program holds its directory's lock to the end of the
        // process, and Windows removes no directory that holds an open file:
        // the lock moves elsewhere first. (The C runtime's remove_all is not
        // used: it loops on such a file.)
        int unlocked;
        DosLockDirectory(ScratchWindows::LockDirectory().c_str(), nullptr, 0, unlocked);
        if (!Path.empty()) ScratchWindows::RemoveTree(Path.wstring());
#else
        std::error_code ignored;
        if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
#endif
    }

    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::filesystem::path Path;
};
