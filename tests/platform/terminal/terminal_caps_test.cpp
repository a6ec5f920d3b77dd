// SPDX-License-Identifier: MIT
// What the console takes from each terminal's terminfo entry.
#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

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

// How each entry's bottom-right cell is written: only automatic margins
// without late wrap need care; ansi's insert is its counted ich with 1.
TEST(CornerWriteOfEntry, FromMarginsWrapAndInsert)
{
    const struct {
        const char* Term;
        CornerWrite Way;
        const char* Insert;
    } cases[] = {
        {"xterm-256color", cornerPlain, ""},
        {"linux", cornerPlain, ""},
        {"vt100", cornerPlain, ""},
        {"ansi", cornerInsert, "\x1b[1@"},
        {"cons25", cornerInsert, "\x1b[@"},
        {"sun", cornerInsert, "\x1b[@"},
        {"pcansi", cornerUnwritten, ""},
        {"qansi", cornerMarginsOff, "\x1b[1@"},
    };
    int fd = open("/dev/null", O_RDWR);
    for (const auto& c : cases) {
        int err = 0;
        ASSERT_EQ(setupterm(c.Term, fd, &err), OK) << c.Term;
        TerminalCaps caps = CapsFromTerminfo(c.Term);
        del_curterm(cur_term);
        EXPECT_EQ(CornerWriteFor(caps), c.Way) << c.Term;
        if (c.Way != cornerPlain) {
            EXPECT_EQ(caps.InsertChar, c.Insert) << c.Term;
        }
    }
    close(fd);
}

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

// Whether the screen can be drawn at all, and the line-drawing set, as the
// console reads them for TERM (an unknown TERM is taken as xterm).
struct DrawingCase {
    const char* Term;
    bool CursorAddressing;
    bool HardCopy;
    bool LineDrawing;  // acsc has the horizontal line, with smacs and rmacs
    bool Enacs;
};

constexpr DrawingCase DrawingCases[] = {
    {"xterm-256color", true, false, true, false},
    {"vt100", true, false, true, true},
    {"linux", true, false, true, true},
    {"ansi", true, false, true, false},
    {"no-such-terminal", true, false, true, false},
    {"dumb", false, false, false, false},
    {"glasstty", false, false, false, false},
    {"tty33", true, true, true, false},  // refused by setupterm: xterm's caps, marked hard-copy
};

TEST(CapsForDrawing, CursorAddressingHardCopyAndLineDrawing)
{
    int fd = open("/dev/null", O_RDWR);
    const char* saved = std::getenv("TERM");
    std::string savedTerm = saved != nullptr ? saved : "";
    for (const DrawingCase& c : DrawingCases) {
        setenv("TERM", c.Term, 1);
        TerminalCaps caps;
        TerminalKeys keys;
        LoadTerminalCaps(fd, caps, keys);
        if (cur_term != nullptr) del_curterm(cur_term);
        EXPECT_EQ(caps.CursorAddressing, c.CursorAddressing) << c.Term;
        EXPECT_EQ(caps.HardCopy, c.HardCopy) << c.Term;
        bool drawsLines = caps.Acsc.find('q') != std::string::npos && !caps.Smacs.empty() && !caps.Rmacs.empty();
        EXPECT_EQ(drawsLines, c.LineDrawing) << c.Term;
        EXPECT_EQ(!caps.Enacs.empty(), c.Enacs) << c.Term;
    }
    if (saved != nullptr)
        setenv("TERM", savedTerm.c_str(), 1);
    else
        unsetenv("TERM");
    close(fd);
}

}  // namespace
