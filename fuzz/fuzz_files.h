// SPDX-License-Identifier: MIT
// Files for the fuzz targets that run the load and the save on disk: a work
// directory of their own, emptied before each input, and whole-file reads
// and writes.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace FuzzFiles {

inline std::optional<std::string> ReadWhole(const char* name)
{
    int fd = open(name, O_RDONLY);
    if (fd < 0) return std::nullopt;
    std::string data;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) data.append(buf, size_t(n));
    close(fd);
    return data;
}

// False when the file could not be written whole.
inline bool WriteWhole(const char* name, const void* bytes, size_t size)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool whole = write(fd, bytes, size) == ssize_t(size);
    close(fd);
    return whole;
}

// Everything in the current directory goes before each run.
inline void EmptyDirectory()
{
    DIR* dir = opendir(".");
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') unlink(entry->d_name);
    closedir(dir);
}

// Work directories of fuzzer processes that ended without removing theirs
// (a crash, a broken invariant, a sanitizer report: no exit handler runs)
// go when the next one starts. Each is named after its process.
inline void RemoveAbandonedDirectories(const char* parent)
{
    DIR* dir = opendir(parent);
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
        int pid = 0;
        if (std::sscanf(entry->d_name, "configmaker-fuzz-%d-", &pid) != 1 || pid <= 0) continue;
        if (kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::string command = std::string("rm -rf '") + parent + "/" + entry->d_name + "'";
        (void)!std::system(command.c_str());
    }
    closedir(dir);
}

// The work directory, made once and removed at exit; in memory where there is
// such a file system, since the save syncs its files and a disk's sync would
// be most of each run's time. Ends the fuzzer when none can be made.
inline const std::string& WorkDirectory()
{
    static const std::string dir = [] {
        RemoveAbandonedDirectories("/dev/shm");
        RemoveAbandonedDirectories("/tmp");
        const std::string name = "configmaker-fuzz-" + std::to_string(getpid()) + "-XXXXXX";
        std::string pattern = "/dev/shm/" + name;
        std::string fallback = "/tmp/" + name;
        char* made = mkdtemp(pattern.data());
        if (made == nullptr) made = mkdtemp(fallback.data());
        if (made == nullptr) {
            std::perror("fuzz directory");
            std::exit(1);
        }
        return std::string(made);
    }();
    return dir;
}

inline void MakeWorkDirectory()
{
    WorkDirectory();
    std::atexit([] {
        std::string command = "rm -rf '" + WorkDirectory() + "'";
        (void)!std::system(command.c_str());
    });
}

}  // namespace FuzzFiles
