// SPDX-License-Identifier: MIT
// What the console takes from each terminal's terminfo entry.
#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>

#include "platform/terminal/terminal_caps.h"
#include "tests/support/case_names.h"

namespace {

struct CapsCase {
    const char* Term;
    int Colours;
    const char* Block;  // the PC's block cursor; "" when it has no shapes
    const char* Underline;
    bool CanHide;
};

void PrintTo(const CapsCase& c, std::ostream* os) { *os << c.Term; }

constexpr CapsCase Terms[] = {
    {"xterm-256color", 256, "\x1b[1 q", "\x1b[3 q", true},
    {"xterm", 8, "\x1b[1 q", "\x1b[3 q", true},
    // screen's entry has no Ss; it is taken as xterm-like.
    {"screen", 8, "\x1b[1 q", "\x1b[3 q", true},
    {"tmux-256color", 256, "\x1b[1 q", "\x1b[3 q", true},
    {"linux", 8, "\x1b[?6c", "\x1b[?2c", true},
    {"rxvt-unicode", 88, "\x1b[1 q", "\x1b[3 q", true},
    {"putty", 8, "\x1b[1 q", "\x1b[3 q", true},
    {"vt220", 0, "", "", true},
    {"vt100", 0, "", "", false},
    {"xterm-mono", 0, "\x1b[1 q", "\x1b[3 q", false},
};

class CapsFromEntry : public ::testing::TestWithParam<CapsCase> {};

TEST_P(CapsFromEntry, ColoursShapesAndVisibility)
{
    const CapsCase& tc = GetParam();
    int fd = open("/dev/null", O_RDWR);
    int err = 0;
    ASSERT_EQ(setupterm(tc.Term, fd, &err), OK) << tc.Term;
    TerminalCaps caps = CapsFromTerminfo(tc.Term);
    close(fd);
    EXPECT_EQ(caps.Colours, tc.Colours);
    EXPECT_EQ(caps.ShapeBlock, tc.Block);
    EXPECT_EQ(caps.ShapeUnderline, tc.Underline);
    EXPECT_EQ(!caps.Civis.empty(), tc.CanHide);
    EXPECT_FALSE(caps.Bell.empty());
    // Padding is for tputs; none may reach the terminal.
    EXPECT_EQ(caps.Cnorm.find("$<"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Terms, CapsFromEntry, ::testing::ValuesIn(Terms), CaseNameFrom<&CapsCase::Term>);

TEST(XtermLike, Families)
{
    const std::pair<const char*, bool> cases[] = {
        {"xterm-kitty", true},
        {"screen.xterm-256color", true},
        {"tmux", true},
        {"putty-256color", true},
        {"rxvt-unicode-256color", true},
        {"vt220", false},
        {"linux", false},
        {"dumb", false},
        {"", false},
    };
    for (const auto& [term, like] : cases) EXPECT_EQ(IsXtermLike(term), like) << term;
}

}  // namespace
