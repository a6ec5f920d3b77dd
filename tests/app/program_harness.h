// SPDX-License-Identifier: MIT
// Runs the whole program on the in-memory PC screen in a fresh temporary
// directory: seed files, queue PC keys, then read the screen and the disk.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "app/config_file.h"
#include "app/program_flow.h"
#include "app/editor/editor.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/memory_console.h"
#include "tests/support/pc_keys.h"
#include "toolkit/toolkit.h"

namespace Keys {

using namespace PcKeys;

// From the command bar as every redraw leaves it ("[ edit record ]" lit).
inline const std::string Edit = Enter;
inline const std::string Prior = Left + Enter;
inline const std::string Next = Right + Enter;
inline const std::string Delete = Left + Down + Enter;
inline const std::string Goto = Down + Enter;
inline const std::string Insert = Right + Down + Enter;
inline const std::string Quit = Esc + Enter + "y" + Enter;

inline std::string Repeat(const std::string& key, int times)
{
    std::string keys;
    for (int i = 0; i < times; ++i) keys += key;
    return keys;
}

}  // namespace Keys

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
    std::string paths;
    for (size_t at = 0; at + RecordSize <= file.size(); at += RecordSize) {
        if (!paths.empty()) paths += ",";
        paths += file.substr(at + 1, size_t(uint8_t(file[at])));
    }
    return paths;
}

inline void WriteFile(const std::string& name, const std::string& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::optional<std::string> ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream data;
    data << in.rdbuf();
    return data.str();
}

// Every entry of the current directory with a digest of what it is:
// file contents, "<dir>" or "<fifo>".
inline std::map<std::string, std::string> DirectoryState()
{
    std::map<std::string, std::string> state;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        std::string name = entry.path().filename().string();
        if (entry.is_symlink())
            state[name] = "<link to " + std::filesystem::read_symlink(entry.path()).string() + ">";
        else if (entry.is_directory())
            state[name] = "<dir>";
        else if (entry.is_fifo())
            state[name] = "<fifo>";
        else
            state[name] = ReadFile(name).value_or("<unreadable>");
    }
    return state;
}

inline std::string Report(const char* code, const char* location)
{
    return std::string("Runtime error ") + code + " at " + location + ".\r\n";
}

// Each test in a fresh, empty directory of its own.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/configmaker-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Dir = pattern;
        Previous = std::filesystem::current_path();
        std::filesystem::current_path(Dir);
        MemoryConsole::Reset();
        ClearDosFaults();
    }

    void TearDown() override
    {
        ClearDosFaults();
        std::filesystem::current_path(Previous);
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
    }

    // The whole program with these keys, from start-up to its end (or to
    // the point where it waits for a key that was not queued).
    MemoryConsole::RunResult RunProgramWith(const std::string& keys, uint8_t videoMode = 3)
    {
        MemoryConsole::Reset(videoMode);
        MemoryConsole::QueueKeys(keys);
        return MemoryConsole::Run([] { RunProgram(); });
    }

    // The start-up steps that touch the files, then whatever the test does,
    // then the save, without the screen.
    template <typename Between>
    MemoryConsole::RunResult LoadThenSave(Between between)
    {
        return MemoryConsole::Run([&] {
            Assign(ConfigFileName, "TOVALINE.CFG");
            Assign(BackupFileName, "TL_CFG.BAK");
            ProbeFiles();
            LoadRecords();
            ClearUnusedSlots();
            between();
            CurrentRecord = RecordCount;
            SaveRecords();
        });
    }

    std::filesystem::path Dir, Previous;
};

inline std::string Row(int row, int first = 1, int last = ScreenColumns)
{
    return MemoryConsole::RowText(row, first, last);
}

inline uint8_t AttrAt(int column, int row) { return MemoryConsole::CellAt(column, row).Attr; }

inline const std::vector<MemoryConsole::Tone> OneBeep = {{250, 50}};

// Table cases print as their names in test failures.
#define PRINT_CASE_BY_NAME(Type) \
    [[maybe_unused]] void PrintTo(const Type& c, std::ostream* os) { *os << c.Name; }
