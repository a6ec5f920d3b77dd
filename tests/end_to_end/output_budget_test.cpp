// SPDX-License-Identifier: MIT
// What one scripted session costs on the wire, per terminal: the first
// screen, the command bar's highlight moved, two records entered, prior and
// next, the save. Users on slow links feel every byte, so each step's bytes
// are pinned at what the program sends today: more is a regression to find;
// fewer is a gain, to be written in here as the new figure.
//
// Each key goes on its own and the next only once the program has answered
// it: the program draws only when no key is waiting, so keys sent together
// would share a frame and the figures would follow the machine's speed.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/config_files.h"
#include "tests/support/pty_session.h"
#include "tests/support/scratch_directory.h"

namespace {

constexpr int WaitMs = 5000;

const std::string Enter = "\r";
const std::string Right = "\x1b[C";
const std::string Left = "\x1b[D";
const std::string Backspace = "\x7f";

// The session's steps, each a list of keys (a typed text is a key a
// character), and the text the screen shows when the step is done.
struct Step {
    const char* Name;
    std::vector<std::string> Keys;
    const char* Shown;
};

std::vector<std::string> Typed(const std::string& text)
{
    std::vector<std::string> keys;
    for (char ch : text) keys.emplace_back(1, ch);
    keys.push_back(Enter);
    return keys;
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> keys;
    for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
    return keys;
}

// The first record is typed in whole (it has no tie field); the second
// starts as a copy of the first and has some of its fields changed.
const std::vector<Step>& Steps()
{
    static const std::vector<Step> steps = {
        {"command bar moves", {Right, Right, Left, Left}, "[ edit record ]"},
        {"first record",
         Joined(
             {{Enter}, Typed("C:\\BBS"), Typed("MASTER.DAT"), Typed("D:\\SWAP"), Typed("SWAP"), Typed("3"), {Enter}}),
         "Total Number of Records =  1"},
        {"second record",
         Joined({{Enter, Enter},
                 {Backspace, Backspace, Backspace},
                 Typed("LST"),
                 {Enter, Backspace},
                 Typed("2"),
                 {Backspace},
                 Typed("1"),
                 {Backspace},
                 Typed("y"),
                 {Enter}}),
         "Total Number of Records =  2"},
        {"prior record", {Left, Enter}, "Record Number =  2"},
        {"next record", {Right, Enter}, "Record Number =  3"},
        {"save", {Right, Right, Enter, "y", Enter}, nullptr},
    };
    return steps;
}

struct BudgetCase {
    const char* Name;
    const char* Term;
    std::vector<std::string> Env;
    // Bytes of the first screen (terminal set-up included: the 9 bytes of
    // the two keyboard-protocol questions among them, which these terminals
    // leave unanswered) and of each step of Steps(), the save's with the way
    // out.
    std::vector<size_t> Bytes;
};

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.Name; }

const BudgetCase BudgetCases[] = {
    {"Xterm256", "xterm-256color", {"LC_ALL=C.UTF-8"}, {2179, 224, 320, 345, 123, 130, 245}},
    {"Screen", "screen", {"LC_ALL=C.UTF-8"}, {3022, 221, 438, 438, 123, 130, 234}},
    // The PC's own bytes, as TERM=ansi draws them in a C locale.
    {"Ansi", "ansi", {"LC_ALL=C"}, {2392, 221, 416, 416, 123, 130, 187}},
    {"NoColor", "xterm-256color", {"LC_ALL=C.UTF-8", "NO_COLOR=1"}, {2072, 189, 230, 247, 110, 107, 220}},
    // --colours=vga: the adapter's values in 24-bit colour, as the 256-colour
    // cube's nearest entries, and not at all where NO_COLOR holds.
    {"VgaDirect",
     "xterm-256color",
     {"LC_ALL=C.UTF-8", "CONFIGMAKER_COLOURS=vga", "COLORTERM=truecolor"},
     {2265, 377, 584, 653, 190, 239, 374}},
    {"VgaDirectEntry",
     "xterm-direct",
     {"LC_ALL=C.UTF-8", "CONFIGMAKER_COLOURS=vga"},
     {2265, 377, 584, 653, 190, 239, 374}},
    {"VgaCube", "xterm-256color", {"LC_ALL=C.UTF-8", "CONFIGMAKER_COLOURS=vga"}, {2223, 300, 452, 499, 157, 184, 312}},
    {"VgaNoColor",
     "xterm-256color",
     {"LC_ALL=C.UTF-8", "CONFIGMAKER_COLOURS=vga", "COLORTERM=truecolor", "NO_COLOR=1"},
     {2072, 189, 230, 247, 110, 107, 220}},
};

class OutputBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(OutputBudget, EachStepSendsTodaysBytes)
{
    const BudgetCase& c = GetParam();
    ScratchDirectory scratch{"budget"};
    ASSERT_FALSE(scratch.Path.empty());
    PtyOptions o;
    o.Program = CONFIGMAKER_BINARY;
    o.Term = c.Term;
    o.Env = c.Env;
    o.WorkDir = scratch.Path.string();
    o.Utf8 = c.Term != std::string("ansi");
    PtySession s;
    ASSERT_TRUE(s.Start(o)) << s.Error();

    std::vector<size_t> bytes;
    ASSERT_TRUE(s.WaitForText("Total Number of Records =  0", WaitMs)) << s.ScreenText();
    // The first screen is drawn in one go once the program waits for a key.
    s.WaitQuiet(100, WaitMs);
    bytes.push_back(s.Raw().size());
    for (const Step& step : Steps()) {
        SCOPED_TRACE(step.Name);
        s.ClearRaw();
        for (const std::string& key : step.Keys) {
            size_t before = s.Raw().size();
            s.Send(key);
            // Every key of the session changes the screen or the cursor, so
            // bytes come once the program has taken it.
            ASSERT_TRUE(s.WaitUntil([&] { return s.Raw().size() > before || !s.Running(); }, WaitMs))
                << "no answer to a key: " << s.ScreenText();
        }
        if (step.Shown != nullptr) {
            ASSERT_TRUE(s.WaitForText(step.Shown, WaitMs)) << s.ScreenText();
            s.WaitQuiet(50, WaitMs);
        } else {
            EXPECT_EQ(s.WaitExit(WaitMs), 0);
        }
        bytes.push_back(s.Raw().size());
    }
    EXPECT_EQ(ReadFile(scratch.Path / "TOVALINE.CFG"),
              RecordBytes({"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "3", "n"}) +
                  RecordBytes({"C:\\BBS", "MASTER.LST", "D:\\SWAP", "SWA2", "1", "y"}));

    std::string measured;
    for (size_t n : bytes) measured += std::to_string(n) + ", ";
    EXPECT_EQ(bytes, c.Bytes) << "bytes of the first screen and each step: " << measured;
}

INSTANTIATE_TEST_SUITE_P(Terminals, OutputBudget, ::testing::ValuesIn(BudgetCases), CaseName);

}  // namespace
