// SPDX-License-Identifier: MIT
// Typed text on a CP437 terminal: each byte is a character of its own. 0xC4
// (a line-drawing character) is also the lead byte of a two-byte UTF-8
// character, so a decoder reading UTF-8 here would hold it for a second and
// then give no key at all.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/pty_session.h"

namespace {

constexpr int WaitMsLimit = 5000;

struct Cp437KeyCase {
    const char* Name;
    const char* Term;
    std::vector<std::string> DriverArgs;
};

void PrintTo(const Cp437KeyCase& c, std::ostream* os) { *os << c.Name; }

class Cp437Keys : public ::testing::TestWithParam<Cp437KeyCase> {};

TEST_P(Cp437Keys, AByteThatLeadsUtf8IsAKeyAtOnce)
{
    PtyOptions o;
    o.Program = DriverPath(DRIVER_DIR, "console_driver");
    o.Args = GetParam().DriverArgs;
    o.Term = GetParam().Term;
    o.Env = {"LANG=C"};
    o.Utf8 = false;
    PtySession s;
    ASSERT_TRUE(s.Start(o)) << s.Error();
    ASSERT_TRUE(s.WaitForText("ConfigMaker console test", WaitMsLimit)) << s.ScreenText();
    s.WaitQuiet(50, 1000);
    s.Send("\xc4");
    EXPECT_TRUE(s.WaitForText("key 1: 196", WaitMsLimit)) << s.RowText(25);
    s.Send("q");
    EXPECT_EQ(s.WaitExit(WaitMsLimit), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals,
                         Cp437Keys,
                         ::testing::Values(Cp437KeyCase{"TermDrawsCp437", "ansi", {"scene"}},
                                           Cp437KeyCase{"Cp437Chosen", "xterm-256color", {"scene", "cp437"}}),
                         CaseName);

}  // namespace
