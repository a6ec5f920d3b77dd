// SPDX-License-Identifier: MIT
// Runs the whole program on the in-memory PC screen in a fresh temporary
// directory: seed files, queue PC keys, then read the screen and the disk.
#pragma once

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "app/config_store.h"
#include "app/editor/editor.h"
#include "app/program_flow.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/memory/memory_console.h"
#include "tests/support/config_files.h"
#include "tests/support/console_runs.h"
#include "tests/support/host_faults.h"
#include "tests/support/pc_keys.h"
#include "tests/support/scratch_directory.h"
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

inline std::string Report(const char* code, const char* location)
{
    return std::string("Runtime error ") + code + " at " + location + ".\r\n";
}

// Each test in a fresh, empty directory of its own.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Dir.empty());
        Previous = std::filesystem::current_path();
        std::filesystem::current_path(Dir);
        MemoryConsole::Reset();
        ClearFaults();
    }

    void TearDown() override
    {
        ClearFaults();
        std::filesystem::current_path(Previous);
    }

    static void ClearFaults() { ClearHostFaults(); }

    // The whole program with these keys, from start-up to its end (or to
    // the point where it waits for a key that was not queued).
    RunResult RunProgramWith(const std::string& keys, uint8_t videoMode = 3)
    {
        MemoryConsole::Reset(videoMode);
        MemoryConsole::QueueKeys(keys);
        return RunHere([] { RunProgram(); });
    }

#ifndef _WIN32
    // The same, with action run while the editor is done and the save has
    // only found where its lock is: just before it opens the lock's file.
    RunResult RunProgramWith(const std::string& keys, std::function<void()> beforeSave)
    {
        BeforeHostCall(hcOpen, "TOVALINE.LCK", 1, std::move(beforeSave));
        return RunProgramWith(keys);
    }
#endif

    ScratchDirectory Scratch{"test"};
    const std::filesystem::path& Dir = Scratch.Path;
    std::filesystem::path Previous;
};

inline std::string Row(int row, int first = 1, int last = ScreenColumns)
{
    return MemoryConsole::RowText(row, first, last);
}

inline uint8_t AttrAt(int column, int row) { return MemoryConsole::CellAt(column, row).Attr; }

inline const std::vector<MemoryConsole::Tone> OneBeep = {{250, 50}};

// The answers to a one-cell yes-or-no question (save & quit's), each ended
// as the operator may end it, and whether it is a yes.
struct YesNoAnswer {
    const char* Name;
    std::string Keys;
    bool Yes;
};

inline const YesNoAnswer YesNoAnswers[] = {
    {"SmallY", "y" + Keys::Enter, true},
    {"CapitalY", "Y" + Keys::Enter, true},
    {"YEndedWithEsc", "y" + Keys::Esc, true},
    {"SmallN", "n" + Keys::Enter, false},
    {"CapitalN", "N" + Keys::Enter, false},
    {"NoAnswer", Keys::Enter, false},
    {"YTakenBack", "y" + Keys::Backspace + Keys::Enter, false},
};

inline void PrintTo(const YesNoAnswer& c, std::ostream* os) { *os << c.Name; }

// Table cases print as their names in test failures.
#define PRINT_CASE_BY_NAME(Type) \
    [[maybe_unused]] void PrintTo(const Type& c, std::ostream* os) { *os << c.Name; }
