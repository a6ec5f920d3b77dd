// SPDX-License-Identifier: MIT
// What each run of the save's fail-every-call sweeps must leave, on every
// host: the run without faults is the measure.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/config_file.h"
#include "tests/support/console_runs.h"

// Every name of the directory and what it holds.
using SweepFiles = std::map<std::string, std::string>;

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
