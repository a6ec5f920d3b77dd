// SPDX-License-Identifier: MIT
// A configuration that is a symlink into another directory: the save puts
// the new file in place there and the backup here, so both directories'
// entries must reach the disk. A flush that fails on either one is reported;
// a flush left out would report nothing.
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "program_harness.h"
#include "tests/support/case_names.h"

namespace {

const std::string Old = RecordBytes(SampleRecord('A')) + RecordBytes(SampleRecord('B'));
const std::string New = RecordBytes(SampleRecord('B'));

struct FlushCase {
    const char* Name;
    const char* Directory;  // the directory whose flush fails
};

PRINT_CASE_BY_NAME(FlushCase)

const FlushCase FlushCases[] = {
    {"TheTargetsDirectory", "sub"},
    {"TheCurrentDirectoryWithTheBackup", "."},
};

class LinkedConfigFlushTest : public ProgramTest, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(LinkedConfigFlushTest, AFailedFlushOfEitherDirectoryIsReported)
{
    std::filesystem::create_directory("sub");
    WriteFile("sub/REAL.CFG", Old);
    ASSERT_EQ(symlink("sub/REAL.CFG", "TOVALINE.CFG"), 0);
    InjectHostFault(hcFsync, GetParam().Directory, 1, EIO);

    auto run = RunProgramWith(Keys::Delete + Keys::Quit);

    ASSERT_TRUE(run.Ended);
    EXPECT_EQ(run.Output, Report("162", "0000:02B3"));
    EXPECT_EQ(run.ExitCode, 162);
    // The flush comes after the new file is in place and the backup made.
    EXPECT_EQ(ReadFile("sub/REAL.CFG"), New);
    EXPECT_EQ(ReadFile("TL_CFG.BAK"), Old);
}

INSTANTIATE_TEST_SUITE_P(Save, LinkedConfigFlushTest, ::testing::ValuesIn(FlushCases), CaseName);

}  // namespace
