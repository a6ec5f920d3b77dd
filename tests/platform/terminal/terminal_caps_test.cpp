// SPDX-License-Identifier: MIT
// What the console takes from each terminal's terminfo entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>

#include "platform/terminal/terminal_caps.h"
#include "tests/support/case_names.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/terminfo_entries.h"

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
    TerminalDescription terminal = LoadTerminal(tc.Term);
    ASSERT_TRUE(terminal.OwnEntry) << tc.Term;
    const TerminalCaps& caps = terminal.Caps;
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
    for (const auto& c : cases) {
        TerminalDescription terminal = LoadTerminal(c.Term);
        ASSERT_TRUE(terminal.OwnEntry) << c.Term;
        const TerminalCaps& caps = terminal.Caps;
        EXPECT_EQ(CornerWriteFor(caps), c.Way) << c.Term;
        if (c.Way != cornerPlain) {
            EXPECT_EQ(caps.InsertChar, c.Insert) << c.Term;
        }
    }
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
    bool OwnEntry;  // TERM's own entry was read, not xterm's in its stead
    bool CursorAddressing;
    bool HardCopy;
    bool LineDrawing;  // acsc has the horizontal line, with smacs and rmacs
    bool Enacs;
};

constexpr DrawingCase DrawingCases[] = {
    {"xterm-256color", true, true, false, true, false},
    {"vt100", true, true, false, true, true},
    {"linux", true, true, false, true, true},
    {"ansi", true, true, false, true, false},
    {"no-such-terminal", false, true, false, true, false},
    {"", false, true, false, true, false},
    {"dumb", true, false, false, false, false},
    {"glasstty", true, false, false, false, false},
    {"tty33", false, true, true, true, false},  // refused by setupterm: xterm's caps, marked hard-copy
};

TEST(CapsForDrawing, CursorAddressingHardCopyAndLineDrawing)
{
    for (const DrawingCase& c : DrawingCases) {
        TerminalDescription terminal = LoadTerminal(c.Term);
        const TerminalCaps& caps = terminal.Caps;
        EXPECT_EQ(terminal.OwnEntry, c.OwnEntry) << c.Term;
        EXPECT_EQ(caps.CursorAddressing, c.CursorAddressing) << c.Term;
        EXPECT_EQ(caps.HardCopy, c.HardCopy) << c.Term;
        bool drawsLines = caps.Acsc.find('q') != std::string::npos && !caps.Smacs.empty() && !caps.Rmacs.empty();
        EXPECT_EQ(drawsLines, c.LineDrawing) << c.Term;
        EXPECT_EQ(!caps.Enacs.empty(), c.Enacs) << c.Term;
    }
}

// A TERM without an entry here is xterm's stand-in in everything, the
// alternate screen too; a hard-copy terminal keeps its mark.
TEST(LoadTerminal, ATermWithoutAnEntryTakesXtermsAlternateScreen)
{
    const TerminalDescription xterm = LoadTerminal("xterm");
    ASSERT_TRUE(xterm.OwnEntry) << "no xterm entry (ncurses-base)";
    ASSERT_FALSE(xterm.Caps.AltScreenOn.empty());
    for (const char* term : {"configmaker-no-such-terminal", "xterm-ghostty", ""}) {
        const TerminalDescription terminal = LoadTerminal(term);
        if (terminal.OwnEntry) continue;  // an entry installed here after all
        EXPECT_EQ(terminal.Caps, xterm.Caps) << term;
    }
    EXPECT_EQ(LoadTerminal("tty33").Caps.AltScreenOn, xterm.Caps.AltScreenOn);
}

// The console reads one entry and keeps nothing of it loaded: a terminal set
// up before (here vt100, by whatever else uses terminfo) is the one set up
// after, whichever entry was read, found or not.
// term.h defines macros that would clash with ordinary names: these are at
// the end of the file. SetUpTerminal is setupterm's err, TerminalSetUp
// whether any terminal is.
int SetUpTerminal(const char* term);
int SetUpTerminalColours();
void TearDownTerminal();
bool TerminalSetUp();

// Direct colour from the entry (RGB as a flag, a number or a string, or
// tmux's Tc), else from COLORTERM; the 256-colour entries alone do not have it.
TEST(DirectColour, FromTheEntryElseColorterm)
{
    struct Case {
        const char* Term;
        const char* Colorterm;  // nullptr: not set
        bool Direct;
    };
    const Case cases[] = {
        {"xterm-direct", nullptr, true},
        {"xterm-kitty", nullptr, true},
        {"xterm-256color", nullptr, false},
        {"xterm-256color", "truecolor", true},
        {"xterm-256color", "24bit", true},
        {"xterm-256color", "yes", false},
        {"xterm-256color", "", false},
        {"rgb-number", nullptr, true},
        {"rgb-string", nullptr, true},
    };
    ScratchDirectory scratch{"terminfo"};
    ASSERT_EQ(CompileTerminfo(scratch.Path,
                              "rgb-number|RGB as bits a channel,\n\tRGB#8, use=xterm-256color,\n"
                              "rgb-string|RGB as the channels' widths,\n\tRGB=8/8/8, use=xterm-256color,\n"),
              "");
    const char* saved = std::getenv("TERMINFO");
    std::string before = saved != nullptr ? saved : "";
    setenv("TERMINFO", scratch.Path.c_str(), 1);
    for (const Case& c : cases) {
        TerminalDescription terminal = LoadTerminal(c.Term);
        ASSERT_TRUE(terminal.OwnEntry) << c.Term;
        EXPECT_EQ(DrawsDirectColour(terminal.Caps, c.Colorterm), c.Direct)
            << c.Term << " COLORTERM=" << (c.Colorterm ? c.Colorterm : "(unset)");
    }
    if (saved != nullptr)
        setenv("TERMINFO", before.c_str(), 1);
    else
        unsetenv("TERMINFO");
}

TEST(LoadTerminal, LeavesTheTerminalSetUpBeforeAsItWas)
{
    ASSERT_EQ(SetUpTerminal("vt100"), 1);
    for (const char* term : {"xterm-256color", "no-such-terminal", "tty33", ""}) {
        LoadTerminal(term);
        EXPECT_EQ(SetUpTerminalColours(), -1) << term << ": vt100 has no colours";
    }
    TearDownTerminal();
    LoadTerminal("xterm-256color");
    EXPECT_FALSE(TerminalSetUp()) << "the entry read stays loaded";
}

// --- Parameterised capabilities -------------------------------------------------

TEST(ParametersFit, WhatTheExpansionCanTakeAndWhatItCannot)
{
    const struct {
        const char* String;
        std::initializer_list<int> Numbers;
        bool Fits;
    } cases[] = {
        // As the host's entries have them.
        {"\x1b[%p1%d q", {1}, true},
        {"\x1b[%p1%d@", {1}, true},
        {"\x1b[%i%p1%d;%p2%dH", {24, 79}, true},
        {"\x1b[%p1%02d;%p2%:-3x%%", {0, 0}, true},
        {"\x1b=%p1%' '%+%c%p2%' '%+%c", {24, 79}, true},
        {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", {12}, true},
        {"\x13%p2%{10}%/%{16}%*%p2%{10}%m%+%c%p1%Pa%ga%c", {24, 79}, true},
        {"\x1b[2 q", {1}, true},  // takes nothing: every shape the same
        {"", {1}, true},
        // A string where only numbers are passed.
        {"\x1b[%p1%s q", {1}, false},
        {"\x1b[%p1%5s q", {1}, false},
        {"\x1b[%p1%l%d@", {1}, false},
        // A parameter never passed.
        {"\x1b[%p2%d q", {1}, false},
        {"\x1b[%p1%d;%p3%dH", {0, 0}, false},
        {"\x1b[%p0%d q", {1}, false},
        // Not well formed.
        {"\x1b[%p1%d q%", {1}, false},
        {"\x1b[%p1%y", {1}, false},
        {"\x1b[%{12", {1}, false},
        {"\x1b[%{1234567890}%d", {1}, false},
        {"\x1b[%'a", {1}, false},
        {"\x1b[%?%p1%t1", {1}, false},
        {"\x1b[%p1%d%;", {1}, false},
        {"\x1b[%?%p1%e2%;", {1}, false},
        {"\x1b[%p1%9999d", {1}, false},
        {"\x1b[%p1%PA%gA%d", {1}, false},  // a static variable
        // Run with the numbers: an empty stack, a full one, failed arithmetic.
        {"\x1b[%d q", {1}, false},
        {"\x1b[%p1%+%d", {1}, false},
        {"\x1b[%?%t1%;", {1}, false},
        {"%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1", {1}, false},
        {"\x1b[%p1%{0}%/%d", {1}, false},
        {"\x1b[%p1%{1}%-%m%d", {1}, false},  // 1 mod 0
        {"\x1b[%{1073741824}%{2}%*%d", {1}, false},
        // Only the branch the numbers take is run.
        {"\x1b[%?%p1%{2}%>%t%d%e%p1%d%;", {1}, true},
        {"\x1b[%?%p1%{2}%>%t%d%e%p1%d%;", {3}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ParametersFit(c.String, c.Numbers), c.Fits) << c.String;
}

// A terminal description of the test's own, compiled into its directory, two
// entries per case: the capability as a hostile entry has it, and the same
// entry without it.
struct HostileCase {
    const char* Name;
    const char* Capability;  // the capability as it stands in the source
    const char* Base;        // the host's entry it changes
};

constexpr HostileCase HostileCases[] = {
    {"Ss takes a string", "Ss=\\E[%p1%s q", "xterm-256color"},
    {"Ss takes a second parameter", "Ss=\\E[%p2%d q", "xterm-256color"},
    {"Ss pops an empty stack", "Ss=\\E[%p1%d;%d q", "xterm-256color"},
    {"Ss leaves a conditional open", "Ss=\\E[%?%p1%t%p1%d q", "xterm-256color"},
    {"ich takes a string", "ich=\\E[%p1%s@", "ansi"},
    {"ich divides by zero", "ich=\\E[%p1%{0}%/%d@", "ansi"},
    {"cup takes strings", "cup=\\E[%p1%s;%p2%sH", "xterm-256color"},
    {"cup has an unknown code", "cup=\\E[%p1%d;%p2%jH", "ansi"},
    {"ech takes a string's length", "ech=\\E[%p1%l%dX", "xterm-256color"},
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.Name; }

class HostileEntry : public ::testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Scratch.Path.empty());
        const HostileCase& c = GetParam();
        std::string name(c.Capability, std::strcspn(c.Capability, "="));
        // Named as xterm's kin, so that the cursor shapes' fallback for a
        // missing Ss applies to both.
        std::string source = std::string("xterm-hostile|a hostile description,\n\t") + c.Capability +
                             ", use=" + c.Base + ",\nxterm-without|the same without it,\n\t" + name +
                             "@, use=" + c.Base + ",\n";
        ASSERT_EQ(CompileTerminfo(Scratch.Path, source), "");
        const char* saved = std::getenv("TERMINFO");
        if (saved != nullptr) SavedTerminfo = saved;
        HadTerminfo = saved != nullptr;
        setenv("TERMINFO", Scratch.Path.c_str(), 1);
    }

    void TearDown() override
    {
        if (HadTerminfo)
            setenv("TERMINFO", SavedTerminfo.c_str(), 1);
        else
            unsetenv("TERMINFO");
    }

    static TerminalCaps CapsOf(const char* term)
    {
        TerminalDescription terminal = LoadTerminal(term);
        if (!terminal.OwnEntry) ADD_FAILURE() << "no entry " << term;
        return terminal.Caps;
    }

    ScratchDirectory Scratch{"terminfo"};
    std::string SavedTerminfo;
    bool HadTerminfo = false;
};

TEST_P(HostileEntry, IsTakenAsTheEntryWithoutThatCapability)
{
    TerminalCaps hostile = CapsOf("xterm-hostile");
    TerminalCaps without = CapsOf("xterm-without");
    EXPECT_TRUE(hostile == without);
    EXPECT_EQ(hostile.ShapeBlock, without.ShapeBlock);
    EXPECT_EQ(hostile.InsertChar, without.InsertChar);
    EXPECT_EQ(hostile.CursorAddressing, without.CursorAddressing);
    EXPECT_EQ(hostile.Ech, without.Ech);
}

INSTANTIATE_TEST_SUITE_P(Capabilities, HostileEntry, ::testing::ValuesIn(HostileCases), CaseName);

}  // namespace

// --- terminfo, apart ------------------------------------------------------------

#include <term.h>

namespace {

int SetUpTerminal(const char* term)
{
    int err = 0;
    setupterm(term, -1, &err);
    return err;
}

int SetUpTerminalColours() { return tigetnum("colors"); }

void TearDownTerminal()
{
    if (cur_term != nullptr) del_curterm(cur_term);
}

bool TerminalSetUp() { return cur_term != nullptr; }

}  // namespace
