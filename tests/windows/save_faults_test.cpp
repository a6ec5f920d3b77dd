// SPDX-License-Identifier: MIT
// The save through the Windows host's calls, each of a whole run failing
// in turn (tests/support/host_faults_win32.cpp): a run that fails leaves
// every file exactly as it was, a run that saves leaves what a save
// without faults leaves. A run that fails is made again with each call
// after the failure (what undoes the save) failing as well.
#include <windows.h>

#include "tests/app/program_harness.h"
#include "tests/app/save_sweep.h"
#include "tests/support/case_names.h"
#include "tests/support/host_faults.h"

namespace {

const std::string Old = RecordBytes(SampleRecord('A')) + RecordBytes(SampleRecord('B'));
const std::string DeleteFirst = Keys::Delete + Keys::Quit;

using State = SweepFiles;

// The directory's files; the save's lock file, left empty by every save,
// is none of them.
State Tree()
{
    State tree = DirectoryState();
    if (auto lock = tree.find("TOVALINE.LCK"); lock != tree.end() && lock->second.empty()) tree.erase(lock);
    return tree;
}

class FailEveryWin32CallTest : public ProgramTest, public ::testing::WithParamInterface<SaveStartState> {};

// A device's input/output error on every call, and "not the same device"
// on the calls that move names.
TEST_P(FailEveryWin32CallTest, AFailedSaveLeavesTheConfigurationAndTheBackupAsTheyWere)
{
    const SaveStartState& c = GetParam();
    auto start = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry);
        WriteFile("TOVALINE.CFG", Old);
        if (c.Backup) WriteFile("TL_CFG.BAK", "old backup");
        ClearHostFaults();
        if (c.NoLinks) InjectHostFault(hcLink, "", 1, ERROR_NOT_SUPPORTED);
    };
    start();
    const State before = Tree();
    auto clean = RunProgramWith(DeleteFirst);
    ASSERT_EQ(clean.ExitCode, 0) << clean.Errors;
    const State after = Tree();
    ASSERT_NE(after, before);
    const auto calls = HostCallsInOrder();
    ASSERT_GT(calls.size(), 20u);

    const int wait = SaveLockWaitMs;
    SaveLockWaitMs = 0;
    int failed = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        for (int error : {ERROR_IO_DEVICE, ERROR_NOT_SAME_DEVICE}) {
            if (error == ERROR_NOT_SAME_DEVICE && calls[i].first != hcRename && calls[i].first != hcLink) continue;
            SCOPED_TRACE("call " + std::to_string(i + 1) + " (" + std::to_string(int(calls[i].first)) + " on " +
                         calls[i].second + ") fails with " + std::to_string(error));
            start();
            InjectNthHostCall(int(i + 1), error);

            auto faulty = RunProgramWith(DeleteFirst);

            // Every call that fails so is named, not only the first.
            EXPECT_TRUE(faulty.Ended) << faulty.Output << faulty.Errors;
            if (!faulty.Ended) continue;
            if (!ExpectSweptRun(faulty, Tree(), clean, after, {before})) continue;
            ++failed;
            // A second fault in what the failure undoes.
            const auto undo = HostCallsInOrder();
            for (size_t j = i + 1; j < undo.size(); ++j) {
                SCOPED_TRACE("then call " + std::to_string(j + 1) + " (" + std::to_string(int(undo[j].first)) + " on " +
                             undo[j].second + ") fails with " + std::to_string(ERROR_IO_DEVICE));
                start();
                InjectNthHostCall(int(i + 1), error);
                InjectNthHostCall(int(j + 1), ERROR_IO_DEVICE);

                auto twice = RunProgramWith(DeleteFirst);

                EXPECT_TRUE(twice.Ended) << twice.Output << twice.Errors;
                if (!twice.Ended) continue;
                EXPECT_NE(twice.ExitCode, 0);
                EXPECT_NE(twice.ExitCode, SaveUnconfirmedExitCode);
                ExpectUndoneOrTold(Tree(), before, before, after, twice.Errors);
            }
        }
    }
    SaveLockWaitMs = wait;
    EXPECT_GT(failed, 10);
}

INSTANTIATE_TEST_SUITE_P(Save, FailEveryWin32CallTest, ::testing::ValuesIn(SaveStartStates), CaseName);

}  // namespace
