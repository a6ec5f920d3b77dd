// SPDX-License-Identifier: MIT
// The character set chosen at start-up without asking the terminal, and the
// glyphs of the ASCII fallback.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/pc/ascii_glyphs.h"
#include "platform/pc/charset_choice.h"
#include "tests/support/case_names.h"

namespace {

const char* Name(Charset c)
{
    switch (c) {
    case csAuto:
        return "ask the terminal";
    case csUtf8:
        return "utf-8";
    case csCp437:
        return "cp437";
    case csAscii:
        return "ascii";
    }
    return "?";
}

struct ChoiceCase {
    const char* Case;
    Charset Chosen;
    const char* Codeset;
    const char* Term;
    Charset Expected;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.Case; }

constexpr ChoiceCase ChoiceCases[] = {
    {"an explicit choice beats a UTF-8 locale", csAscii, "UTF-8", "xterm", csAscii},
    {"an explicit choice beats a CP437 terminal", csUtf8, "ANSI_X3.4-1968", "syncterm", csUtf8},
    {"an explicit cp437 in a C locale", csCp437, "ANSI_X3.4-1968", "xterm", csCp437},
    {"UTF-8 locale", csAuto, "UTF-8", "xterm-256color", csUtf8},
    {"UTF-8 locale beats a CP437 terminal", csAuto, "UTF-8", "ansi", csUtf8},
    {"utf8 spelt as some systems do", csAuto, "utf8", "xterm", csUtf8},
    {"CP437 locale", csAuto, "IBM437", "xterm", csCp437},
    {"CP437 locale by its alias", csAuto, "cp437", "xterm", csCp437},
    {"syncterm in a C locale", csAuto, "ANSI_X3.4-1968", "syncterm", csCp437},
    {"ANSI.SYS", csAuto, "ANSI_X3.4-1968", "ansi.sys", csCp437},
    {"ansi", csAuto, "ISO-8859-1", "ansi", csCp437},
    {"pcansi in monochrome", csAuto, "ANSI_X3.4-1968", "pcansi-m", csCp437},
    {"FreeBSD console", csAuto, "ANSI_X3.4-1968", "cons25", csCp437},
    {"FreeBSD console at 50 lines", csAuto, "ANSI_X3.4-1968", "cons50-m", csCp437},
    {"xterm in a C locale: ask", csAuto, "ANSI_X3.4-1968", "xterm", csAuto},
    {"Latin-1 locale: ask", csAuto, "ISO-8859-1", "xterm-256color", csAuto},
    {"FreeBSD console with a Latin-1 font: ask", csAuto, "ANSI_X3.4-1968", "cons25l1", csAuto},
    {"a generic ANSI entry: ask", csAuto, "ANSI_X3.4-1968", "ansi-generic", csAuto},
    {"vt100: ask", csAuto, "ANSI_X3.4-1968", "vt100", csAuto},
    {"no TERM: ask", csAuto, "ANSI_X3.4-1968", nullptr, csAuto},
    {"no code set: ask", csAuto, nullptr, "xterm", csAuto},
};

class CharsetChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(CharsetChoice, InTheOrderOfPrecedence)
{
    const ChoiceCase& c = GetParam();
    EXPECT_STREQ(Name(CharsetWithoutAsking(c.Chosen, c.Codeset, c.Term)), Name(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, CharsetChoice, ::testing::ValuesIn(ChoiceCases), CaseNameFrom<&ChoiceCase::Case>);

// The locale as the environment gives it, one answer for the terminal and
// the listings; a locale spelt in lower case takes UTF-8 as well.
TEST(LocaleIsUtf8, FollowsTheEnvironmentsLocale)
{
    struct LocaleCase {
        const char* LcAll;
        bool Utf8;
    };
    constexpr LocaleCase cases[] = {{"C.UTF-8", true}, {"C.utf8", true}, {"C", false}, {"POSIX", false}};
    const char* was = std::getenv("LC_ALL");
    std::string saved = was != nullptr ? was : "";
    for (const LocaleCase& c : cases) {
        setenv("LC_ALL", c.LcAll, 1);
        EXPECT_EQ(LocaleIsUtf8(), c.Utf8) << c.LcAll;
    }
    if (was != nullptr)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
    std::setlocale(LC_CTYPE, "C");
}

// --- The ASCII fallback -------------------------------------------------------

// xterm's acsc: the VT100 letters stand for themselves.
constexpr const char* XtermAcsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
// The ANSI.SYS family maps the letters onto CP437 codes and controls.
constexpr const char* AnsiAcsc =
    "+\020,\021-\030.\0310\333`\004a\261f\370g\361h\260j\331k\277l\332m\300n\305o~p\304q\304r\304s_t\303u\264v\301w"
    "\302x\263y\363z\362{\343|\330}\234~\376";

bool PrintableAscii(uint8_t b) { return b >= 0x20 && b < 0x7F; }

TEST(AsciiGlyphs, EveryCodeGoesOutAsPrintableAsciiAndOnlyTheBlanksAsBlanks)
{
    for (const char* acsc : {XtermAcsc, AnsiAcsc, ""}) {
        AsciiGlyphs g = AsciiGlyphsFor(acsc, "\x1b(0", "\x1b(B", "");
        for (int code = 0; code < 256; ++code) {
            uint8_t b = g.Byte[code];
            EXPECT_TRUE(PrintableAscii(b)) << code << " with acsc " << acsc;
            bool blank = code == 0 || code == ' ' || code == 0xFF;
            EXPECT_EQ(b == ' ', blank) << code << " with acsc " << acsc;
        }
    }
}

struct GlyphCase {
    uint8_t Code;
    char Xterm;  // the byte sent on xterm; in the alternate set when a letter below
    bool XtermAlternate;
    char Plain;  // without acsc
};

// Single, double and mixed lines; the shades and blocks xterm has and the
// ones it lacks; symbols; letters and controls that never use the set.
constexpr GlyphCase GlyphCases[] = {
    {0xC4, 'q', true, '-'},  {0xCD, 'q', true, '-'},  {0xB3, 'x', true, '|'},  {0xBA, 'x', true, '|'},
    {0xC9, 'l', true, '+'},  {0xDA, 'l', true, '+'},  {0xBB, 'k', true, '+'},  {0xBC, 'j', true, '+'},
    {0xC8, 'm', true, '+'},  {0xCC, 't', true, '+'},  {0xB9, 'u', true, '+'},  {0xCB, 'w', true, '+'},
    {0xCA, 'v', true, '+'},  {0xCE, 'n', true, '+'},  {0xD8, 'n', true, '+'},  {0xB1, 'a', true, '#'},
    {0xB2, 'a', true, '#'},  {0xB0, '#', false, '#'}, {0xDB, '#', false, '#'}, {0xDC, '#', false, '#'},
    {0xF8, 'f', true, 'o'},  {0xF1, 'g', true, '+'},  {0x9C, '}', true, 'L'},  {0x1A, '>', false, '>'},
    {'A', 'A', false, 'A'},  {'q', 'q', false, 'q'},  {0x82, 'e', false, 'e'}, {0xE1, 'B', false, 'B'},
    {0x01, 'o', false, 'o'}, {0x1B, '<', false, '<'},
};

TEST(AsciiGlyphs, LinesThroughTheAlternateSetWhereAcscHasThem)
{
    AsciiGlyphs xterm = AsciiGlyphsFor(XtermAcsc, "\x1b(0", "\x1b(B", nullptr);
    AsciiGlyphs plain = AsciiGlyphsFor("", "", "", "");
    for (const GlyphCase& c : GlyphCases) {
        EXPECT_EQ(char(xterm.Byte[c.Code]), c.Xterm) << int(c.Code);
        EXPECT_EQ(xterm.Alternate[c.Code], c.XtermAlternate) << int(c.Code);
        EXPECT_EQ(char(plain.Byte[c.Code]), c.Plain) << int(c.Code);
        EXPECT_FALSE(plain.Alternate[c.Code]) << int(c.Code);
    }
    EXPECT_EQ(xterm.EnterAlternate, "\x1b(0");
    EXPECT_EQ(xterm.LeaveAlternate, "\x1b(B");
    EXPECT_FALSE(xterm.SgrEndsAlternate);
}

TEST(AsciiGlyphs, AnAcscOfEightBitCodesOrControlsLeavesTheLookAlikes)
{
    AsciiGlyphs ansi = AsciiGlyphsFor(AnsiAcsc, "\x1b[11m", "\x1b[10m", "");
    // '~' and '_' are ASCII in that acsc and may be used; \304, \020 are not.
    for (uint8_t code : std::initializer_list<uint8_t>{0xC4, 0xC9, 0xB3, 0x1A, 0xB1})
        EXPECT_FALSE(ansi.Alternate[code]) << int(code);
    EXPECT_EQ(ansi.Byte[0xC4], '-');
    EXPECT_TRUE(ansi.SgrEndsAlternate);
    // Without rmacs there is no way back from the set: it is not used.
    AsciiGlyphs noWayBack = AsciiGlyphsFor(XtermAcsc, "\x1b(0", "", "");
    EXPECT_FALSE(noWayBack.Alternate[0xC4]);
    EXPECT_EQ(noWayBack.Byte[0xC4], '-');
}

}  // namespace
