// SPDX-License-Identifier: MIT
// Configuration files for the tests: records built as the program writes
// their bytes, and the files of a directory read back. Shared by the
// in-memory program tests and the runs of the real program.
#pragma once

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <string>

// One record as its 93 bytes stand in a file the program writes: each value
// left-aligned behind its length byte, zeros behind it.
struct RecordValues {
    std::string MasterPath, MasterName, SwapPath, SwapName, FilesToSwap, TieToLast;
};

inline std::string FieldBytes(const std::string& value, size_t capacity)
{
    std::string bytes(1, char(value.size()));
    bytes += value.substr(0, capacity);
    bytes.resize(1 + capacity, '\0');
    return bytes;
}

inline std::string RecordBytes(const RecordValues& r)
{
    return FieldBytes(r.MasterPath, 32) + FieldBytes(r.MasterName, 12) + FieldBytes(r.SwapPath, 32) +
           FieldBytes(r.SwapName, 8) + FieldBytes(r.FilesToSwap, 2) + FieldBytes(r.TieToLast, 1);
}

// The same, field by field, in the form's order.
inline std::string Record(const std::string& masterPath,
                          const std::string& masterName,
                          const std::string& swapPath,
                          const std::string& swapName,
                          const std::string& filesToSwap,
                          const std::string& tieToLast)
{
    return RecordBytes({masterPath, masterName, swapPath, swapName, filesToSwap, tieToLast});
}

// Distinct records, told apart by their master path.
inline RecordValues SampleRecord(char tag, const char* tie = "n")
{
    std::string t(1, tag);
    return {"C:\\BBS\\" + t, "MASTER" + t + ".DAT", "D:\\SWAP\\" + t, "SWAP" + t, "3", tie};
}

inline std::string Records(std::initializer_list<RecordValues> records)
{
    std::string bytes;
    for (const RecordValues& r : records) bytes += RecordBytes(r);
    return bytes;
}

// The master paths of the records in a configuration file's bytes.
inline std::string MasterPaths(const std::string& file)
{
    constexpr size_t Size = 93;
    std::string paths;
    for (size_t at = 0; at + Size <= file.size(); at += Size) {
        if (!paths.empty()) paths += ",";
        paths += file.substr(at + 1, size_t(uint8_t(file[at])));
    }
    return paths;
}

inline void WriteFile(const std::filesystem::path& name, const std::string& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::optional<std::string> ReadFile(const std::filesystem::path& name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream data;
    data << in.rdbuf();
    return data.str();
}

// Every entry of a directory with a digest of what it is: file contents,
// "<dir>", "<fifo>" or the link's target.
inline std::map<std::string, std::string> DirectoryState(const std::filesystem::path& dir = ".")
{
    std::map<std::string, std::string> state;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
#ifndef _WIN32
        // The save's lock file, which the first save leaves for good: empty,
        // it is no part of the files compared (the Windows tests list it).
        if (name == "TOVALINE.LCK" && entry.is_regular_file() && !entry.is_symlink() && entry.file_size() == 0)
            continue;
#endif
        if (entry.is_symlink())
            state[name] = "<link to " + std::filesystem::read_symlink(entry.path()).string() + ">";
        else if (entry.is_directory())
            state[name] = "<dir>";
        else if (entry.is_fifo())
            state[name] = "<fifo>";
        else
            state[name] = ReadFile(entry.path()).value_or("<unreadable>");
    }
    return state;
}

#ifndef _WIN32
// A socket's name in the file system, as a server leaves one behind (the
// socket itself closed); false when it cannot be made there.
inline bool MakeSocketFile(const std::filesystem::path& name)
{
    sockaddr_un address{};
    if (name.native().size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}
#endif
