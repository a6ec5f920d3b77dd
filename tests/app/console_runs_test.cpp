// SPDX-License-Identifier: MIT
// The runs the program's tests make on the in-memory console: how each end
// comes back, in this process and from a forked child.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "platform/console.h"
#include "platform/memory/memory_console.h"
#include "tests/support/case_names.h"
#include "tests/support/console_runs.h"

namespace {

struct RunCase {
    const char* Name;
    std::function<void()> Run;
    bool InProcessToo;  // it ends as a run in this process may (not by a real exit or a crash)
    bool Reported;      // the child reports back
    bool Ended;
    int ExitCode;
    bool KeysExhausted;
    const char* Output;
    const char* Errors;
};

const RunCase RunCases[] = {
    {"EndProgram", [] { EndProgram(3, "a note"); }, true, true, true, 3, false, "", "a note\n"},
    {"EndWithReport", [] { EndWithReport("Report\r\n", 101); }, true, true, true, 101, false, "Report\r\n", ""},
    {"AKeyNeverQueued", [] { ReadKeyChar(); }, true, true, false, -1, true, "", ""},
    {"ReturnsWithoutAnEnd", [] {}, true, true, false, -1, false, "", ""},
    {"ARealExit", [] { std::exit(7); }, false, false, false, -1, false, "", ""},
    {"ACrash", [] { raise(SIGKILL); }, false, false, false, -1, false, "", ""},
};

[[maybe_unused]] void PrintTo(const RunCase& c, std::ostream* os) { *os << c.Name; }

class ConsoleRunTest : public ::testing::TestWithParam<RunCase> {
protected:
    void SetUp() override { MemoryConsole::Reset(); }
};

TEST_P(ConsoleRunTest, EachEndComesBackAsItWas)
{
    const RunCase& c = GetParam();
    ChildRun child = RunInChildAndLook(c.Run, [] { return std::string("looked"); });
    EXPECT_EQ(child.Reported, c.Reported);
    EXPECT_EQ(child.Looked, c.Reported ? "looked" : "");
    RunResult runs[] = {child.Run, RunInChild(c.Run)};
    for (const RunResult& run : runs) {
        EXPECT_EQ(run.Ended, c.Ended);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_EQ(run.KeysExhausted, c.KeysExhausted);
        EXPECT_EQ(run.Output, c.Output);
        EXPECT_EQ(run.Errors, c.Errors);
    }
    if (!c.InProcessToo) return;
    MemoryConsole::Reset();
    RunResult here = RunHere(c.Run);
    EXPECT_EQ(here.Ended, c.Ended);
    EXPECT_EQ(here.ExitCode, c.ExitCode);
    EXPECT_EQ(here.KeysExhausted, c.KeysExhausted);
    EXPECT_EQ(here.Output, c.Output);
    EXPECT_EQ(here.Errors, c.Errors);
}

INSTANTIATE_TEST_SUITE_P(Ends, ConsoleRunTest, ::testing::ValuesIn(RunCases), CaseName);

}  // namespace
