// SPDX-License-Identifier: MIT
// What each run of the save's fail-every-call sweeps must leave, on every
// host: the run without faults is the measure.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/config_store.h"
#include "tests/support/console_runs.h"

// Every name of the directory and what it holds.
using SweepFiles = std::map<std::string, std::string>;

// The start states a save is swept from on every host: with or without an
// old backup, on a file system with or without hard links (FAT has none).
struct SaveStartState {
    const char* Name;
    bool Backup;   // an old backup at start-up
    bool NoLinks;  // the file system has no hard links
};

inline constexpr SaveStartState SaveStartStates[] = {
    {"WithLinks", true, false},
    {"WithLinksNoBackup", false, false},
    {"WithoutLinks", true, true},
    {"WithoutLinksNoBackup", false, true},
};

inline void PrintTo(const SaveStartState& c, std::ostream* os) { *os << c.Name; }

// A run with a call failing, against the clean run, which left after: a
// run that saves leaves what the clean one left and says the same; one
// whose save is not confirmed leaves that too (the previous backup's
// waiting name may stay, saying so) and says so; one that fails leaves
// the files as one of unchanged, with its report. True for a run that
// failed.
inline bool ExpectSweptRun(const RunResult& faulty,
                           SweepFiles now,
                           const RunResult& clean,
                           const SweepFiles& after,
                           const std::vector<SweepFiles>& unchanged)
{
    if (faulty.ExitCode == 0) {
        EXPECT_EQ(now, after);
        EXPECT_EQ(faulty.Errors, clean.Errors);
        return false;
    }
    if (faulty.ExitCode == SaveUnconfirmedExitCode) {
        now.erase(BackupAsideName);
        EXPECT_EQ(now, after);
        EXPECT_EQ(faulty.Output, "");
        EXPECT_NE(faulty.Errors.find(": saved, but "), std::string::npos) << faulty.Errors;
        return false;
    }
    EXPECT_NE(std::find(unchanged.begin(), unchanged.end(), now), unchanged.end()) << ::testing::PrintToString(now);
    EXPECT_EQ(faulty.Output.rfind("Runtime error ", 0), 0u) << faulty.Output;
    EXPECT_EQ(faulty.Errors.rfind("configmaker: ", 0), 0u) << faulty.Errors;
    return true;
}

// After a failed save whose undoing failed too: TOVALINE.CFG is as it was
// and TL_CFG.BAK as it was, or else the file the save would have replaced
// (as after the save), with the previous backup under its waiting name and
// the line saying where it is. The temporaries may stay; the next save
// removes them.
inline void ExpectUndoneOrTold(SweepFiles now,
                               const SweepFiles& before,
                               const SweepFiles& relinked,
                               const SweepFiles& after,
                               const std::string& errors)
{
    std::erase_if(now, [](const auto& entry) {
        const std::string name = std::filesystem::path(entry.first).filename().string();
        return name == SaveFileName || name == NewBackupName;
    });
    auto aside = now.extract(BackupAsideName);
    if (now == before || now == relinked) return;
    SweepFiles expected =
        before == relinked || now.count("TOVALINE.CFG") == 0 || now.at("TOVALINE.CFG") == before.at("TOVALINE.CFG")
            ? before
            : relinked;
    auto previous = expected.find("TL_CFG.BAK");
    if (previous != expected.end()) {
        ASSERT_FALSE(aside.empty()) << "the previous backup is lost: " << ::testing::PrintToString(now);
        EXPECT_EQ(aside.mapped(), previous->second);
        EXPECT_NE(errors.find("; the previous backup stays as TL_CFG.$$$"), std::string::npos) << errors;
    } else {
        EXPECT_NE(errors.find("; TL_CFG.BAK stays as a copy of TOVALINE.CFG"), std::string::npos) << errors;
    }
    expected["TL_CFG.BAK"] = after.at("TL_CFG.BAK");
    EXPECT_EQ(now, expected);
}
