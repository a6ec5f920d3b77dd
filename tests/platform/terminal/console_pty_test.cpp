// SPDX-License-Identifier: MIT
// The terminal console end to end: the console driver on a pseudo-terminal,
// its output read by libvterm and compared cell by cell with the PC screen
// model drawing the same scene.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "platform/pc/cp437.h"
#include "platform/pc/pc_screen.h"
#include "platform/vt/fixed_sequences.h"
#include "tests/platform/terminal/drivers/test_scene.h"
#include "tests/support/case_names.h"
#include "tests/support/emulated_screen.h"
#include "tests/support/pty_session.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/screen_check.h"
#include "tests/support/terminfo_entries.h"

namespace {

constexpr int WaitMsLimit = 5000;
constexpr const char* SceneText = "ConfigMaker console test";

struct Look {
    bool Mono;
    bool Bright;  // bright foregrounds as colours 8-15 rather than bold
};

PtyOptions DriverOptions(const std::string& term,
                         std::vector<std::string> env = {"LC_ALL=C.UTF-8"},
                         const char* scene = "scene")
{
    PtyOptions o;
    o.Program = DriverPath(DRIVER_DIR, "console_driver");
    o.Args = {scene};
    o.Term = term;
    o.Env = std::move(env);
    return o;
}

// The program on the operator's own screen, its last screen left there at
// the end, as on a terminal without an alternate screen.
PtyOptions KeptScreenOptions(const std::string& term)
{
    return DriverOptions(term, {"LC_ALL=C.UTF-8", "CONFIGMAKER_NO_ALT_SCREEN=1"});
}

bool StartScene(PtySession& s, const PtyOptions& o)
{
    if (!s.Start(o)) return false;
    bool shown = s.WaitForText(SceneText, WaitMsLimit);
    s.WaitQuiet(50, 1000);
    return shown;
}

void ModelScene(bool mono)
{
    ResetPcScreen();
    SetTextMode(mono ? 2 : 3);
    DrawTestScene();
}

// The first cell where the terminal does not show the model, "" if none.
std::string CompareWithModel(const PtySession& s, const Look& look)
{
    ExpectedLook expected{.Mono = look.Mono, .BrightColours = look.Bright};
    std::string mismatch = FirstMismatch(PcScreen, expected, [&s](int r, int c) { return s.Cell(r, c); });
    return mismatch.empty() ? mismatch : mismatch + "\n" + s.ScreenText();
}

// Pumps until the terminal shows the model (output may come in pieces);
// the last mismatch when it never does.
std::string AwaitModel(PtySession& s, const Look& look)
{
    std::string mismatch;
    s.WaitUntil([&] { return (mismatch = CompareWithModel(s, look)).empty(); }, WaitMsLimit);
    return mismatch;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The modes the terminal had before the program took it.
void ExpectModesRestored(const PtySession& s)
{
    termios now = s.CurrentModes();
    const termios& before = s.InitialModes();
    EXPECT_EQ(now.c_iflag, before.c_iflag);
    EXPECT_EQ(now.c_oflag, before.c_oflag);
    EXPECT_EQ(now.c_lflag, before.c_lflag);
    EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
}

bool Contains(const std::string& haystack, const std::string& needle)
{
    return haystack.find(needle) != std::string::npos;
}

// --- The scene in colour, on every colour terminal --------------------------

struct ColourCase {
    const char* Term;
    bool Bright;
    const char* UnderlineSequence;  // how this terminal is told the PC's cursor
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.Term; }

class ColourTerminal : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourTerminal, ShowsTheSceneCellByCell)
{
    const ColourCase& tc = GetParam();
    PtySession s;
    ASSERT_TRUE(StartScene(s, DriverOptions(tc.Term))) << s.Error() << s.ScreenText();
    ModelScene(false);
    EXPECT_EQ(AwaitModel(s, Look{false, tc.Bright}), "");
    CursorState cursor = s.Cursor();
    EXPECT_EQ(cursor.Row, 22);
    EXPECT_EQ(cursor.Column, 10);
    EXPECT_TRUE(cursor.Visible);
    EXPECT_TRUE(Contains(s.Raw(), tc.UnderlineSequence));
    EXPECT_EQ(s.BellCount(), 0);
    s.Send("v");
    EXPECT_TRUE(s.WaitForText("video mode 3", WaitMsLimit));
    s.Send("q");
    EXPECT_EQ(s.WaitExit(WaitMsLimit), 0);
}

INSTANTIATE_TEST_SUITE_P(Terms,
                         ColourTerminal,
                         ::testing::Values(ColourCase{"xterm-256color", true, "\x1b[3 q"},
                                           ColourCase{"xterm", false, "\x1b[3 q"},
                                           ColourCase{"screen", false, "\x1b[3 q"},
                                           ColourCase{"tmux-256color", true, "\x1b[3 q"},
                                           ColourCase{"linux", false, "\x1b[?2c"},
                                           ColourCase{"rxvt-unicode", true, "\x1b[3 q"},
                                           // No entry: taken as an 8-colour xterm.
                                           ColourCase{"no-such-terminal", false, "\x1b[3 q"}),
                         CaseNameFrom<&ColourCase::Term>);

// --- Monochrome: a mono entry, or NO_COLOR on a colour one ----------------

struct MonoCase {
    const char* Name;
    const char* Term;
    bool NoColor;
};

void PrintTo(const MonoCase& c, std::ostream* os) { *os << c.Name; }

class MonoTerminal : public ::testing::TestWithParam<MonoCase> {};

TEST_P(MonoTerminal, ShowsTheSceneWithoutColours)
{
    const MonoCase& tc = GetParam();
    std::vector<std::string> env{"LC_ALL=C.UTF-8"};
    if (tc.NoColor) env.push_back("NO_COLOR=1");
    PtySession s;
    ASSERT_TRUE(StartScene(s, DriverOptions(tc.Term, env))) << s.Error() << s.ScreenText();
    ModelScene(true);
    EXPECT_EQ(AwaitModel(s, Look{true, false}), "");
    EXPECT_EQ(s.Cursor().Row, 22);
    EXPECT_EQ(s.Cursor().Column, 10);
    s.Send("v");
    EXPECT_TRUE(s.WaitForText("video mode 7", WaitMsLimit));
}

INSTANTIATE_TEST_SUITE_P(Terms,
                         MonoTerminal,
                         ::testing::Values(MonoCase{"no_color", "xterm-256color", true},
                                           MonoCase{"vt100", "vt100", false},
                                           MonoCase{"vt220", "vt220", false},
                                           MonoCase{"xterm_mono", "xterm-mono", false}),
                         CaseName);

TEST(MonoTerminal, EmptyNoColorKeepsColours)
{
    PtySession s;
    ASSERT_TRUE(StartScene(s, DriverOptions("xterm-256color", {"LC_ALL=C.UTF-8", "NO_COLOR="})));
    ModelScene(false);
    EXPECT_EQ(AwaitModel(s, Look{false, true}), "");
}

// --- CP437 terminals --------------------------------------------------------

// The characters that are neither part of an escape sequence nor CR, LF or
// BS: C0 and C1 controls and DEL. In UTF-8 the C1 controls would come as
// U+0080-U+009F, which terminals in UTF-8 mode obey too.
std::string StrayControls(const std::string& raw, bool utf8)
{
    std::string stray;
    for (size_t i = 0; i < raw.size(); ++i) {
        unsigned char c = uint8_t(raw[i]);
        if (c == 0x1b && i + 1 < raw.size() && raw[i + 1] == '[') {
            i += 2;
            while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7e)) ++i;
            continue;
        }
        if (c == 0x1b) {
            ++i;  // ESC = and ESC >: keypad modes
            continue;
        }
        if (c == '\r' || c == '\n' || c == '\b') continue;
        uint32_t cp = c;
        if (utf8 && c >= 0xC0) {
            int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            cp = c & (0x3F >> more);
            for (int k = 0; k < more && i + 1 < raw.size(); ++k) cp = (cp << 6) | (uint8_t(raw[++i]) & 0x3F);
        }
        if (cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xa0)) {
            char hex[12];
            std::snprintf(hex, sizeof hex, "U+%04X ", unsigned(cp));
            stray += hex;
        }
    }
    return stray;
}

// A terminal that draws CP437 itself, named by TERM (syncterm has no
// terminfo entry here and is drawn as an xterm), or CP437 chosen outright.
struct Cp437Case {
    const char* Name;
    const char* Term;
    const char* Chosen;  // the driver's ChooseCharset argument, "" for none
    bool Cp437Locale;    // a code page 437 locale instead of C
};

// A locale whose character set is IBM437, made once with localedef into a
// folder of its own (removed when the tests end); the environment that
// selects it, empty when it could not be made.
std::vector<std::string> Cp437Locale()
{
    static ScratchDirectory folder{"locale"};
    static const bool made =
        !folder.Path.empty() &&
        std::system(("localedef -f IBM437 -i C " + folder.Path.string() + "/C.IBM437 >/dev/null 2>&1").c_str()) == 0;
    if (!made) return {};
    return {"LOCPATH=" + folder.Path.string(), "LC_ALL=C.IBM437"};
}

void PrintTo(const Cp437Case& c, std::ostream* os) { *os << c.Name; }

class Cp437Terminal : public ::testing::TestWithParam<Cp437Case> {};

TEST_P(Cp437Terminal, SendsCp437BytesAndNoControl)
{
    std::vector<std::string> env{"LANG=C"};
    if (GetParam().Cp437Locale) {
        env = Cp437Locale();
        ASSERT_FALSE(env.empty()) << "localedef could not make an IBM437 locale (package locales)";
    }
    PtyOptions o = DriverOptions(GetParam().Term, env);
    if (*GetParam().Chosen != '\0') o.Args.push_back(GetParam().Chosen);
    o.Utf8 = false;
    PtySession s;
    ASSERT_TRUE(StartScene(s, o)) << s.ScreenText();
    const std::string& raw = s.Raw();
    EXPECT_EQ(StrayControls(raw, false), "");
    EXPECT_FALSE(Contains(raw, CursorPositionRequest)) << "the terminal was asked";
    // The rows of codes 0xA0-0xFF go out as those very bytes, in order.
    for (int first : {0xA0, 0xC0, 0xE0}) {
        std::string run;
        for (int code = first; code < first + 32; ++code) run += char(code);
        EXPECT_TRUE(Contains(raw, run)) << std::hex << first;
    }
    // The control codes and 0x80-0x9F take one cell each and move nothing.
    for (int row : {11, 12, 14, 15}) {
        EXPECT_EQ(s.RowText(row, 33, 36), "|end") << row;
        for (int c = 1; c <= 32; ++c) {
            char32_t ch = s.Cell(row, c).Char;
            EXPECT_TRUE(ch == 0 || (ch >= 0x20 && ch < 0x7f)) << "row " << row << " column " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Terms,
                         Cp437Terminal,
                         ::testing::Values(Cp437Case{"syncterm", "syncterm", "", false},
                                           Cp437Case{"ansi", "ansi", "", false},
                                           Cp437Case{"chosen_on_xterm", "xterm-256color", "cp437", false},
                                           Cp437Case{"cp437_locale_on_xterm", "xterm-256color", "", true}),
                         [](const auto& instance) { return std::string(instance.param.Name); });

TEST(Utf8Terminal, ControlBytesInTheTextAreGlyphs)
{
    PtySession s;
    ASSERT_TRUE(StartScene(s, DriverOptions("xterm-256color")));
    EXPECT_EQ(StrayControls(s.Raw(), true), "");
    EXPECT_EQ(s.RowText(11, 1, 8), " ☺☻♥♦♣♠•");
    EXPECT_EQ(s.RowText(14, 32, 36), "⌂|end");
    EXPECT_EQ(s.BellCount(), 0);
}

// --- The character set chosen at start-up --------------------------------------

// What the terminal was sent after the probe's request: the screen itself.
std::string AfterProbe(const std::string& raw)
{
    size_t at = raw.find(CursorPositionRequest);
    return at == std::string::npos ? raw : raw.substr(at + std::strlen(CursorPositionRequest));
}

bool HasEightBitByte(const std::string& bytes)
{
    for (char c : bytes)
        if (uint8_t(c) >= 0x80) return true;
    return false;
}

TEST(ConsoleCharset, CLocaleOnATerminalThatAnswersAsUtf8ShowsThePcGlyphs)
{
    PtyOptions o = DriverOptions("xterm-256color", {"LC_ALL=C"});
    o.Answers = paAtOnce;
    PtySession s;
    ASSERT_TRUE(StartScene(s, o)) << s.ScreenText();
    EXPECT_TRUE(Contains(s.Raw(), CursorPositionRequest));
    ModelScene(false);
    EXPECT_EQ(AwaitModel(s, Look{false, true}), "");
    EXPECT_EQ(s.Cell(17, 10).Char, U'\u2554');  // code 0xC9: the double frame's corner
}

TEST(ConsoleCharset, UntoldOnlyTheTerminalIsAsked)
{
    // A UTF-8 locale tells; so does an explicit choice.
    const std::pair<std::vector<std::string>, const char*> told[] = {{{"LC_ALL=C.UTF-8"}, ""}, {{"LC_ALL=C"}, "utf-8"}};
    for (const auto& [env, chosen] : told) {
        PtyOptions o = DriverOptions("xterm-256color", env);
        if (*chosen != '\0') o.Args.push_back(chosen);
        PtySession s;
        ASSERT_TRUE(StartScene(s, o)) << s.ScreenText();
        EXPECT_FALSE(Contains(s.Raw(), CursorPositionRequest)) << env[0] << " " << chosen;
        ModelScene(false);
        EXPECT_EQ(AwaitModel(s, Look{false, true}), "") << env[0] << " " << chosen;
    }
}

// The ASCII fallback on xterm: lines from its alternate set, the rest as
// look-alikes.
struct AsciiCase {
    const char* Name;
    std::vector<std::string> Env;
    const char* Chosen;
    PtyAnswers Answers;
    bool Utf8;  // how the emulator reads the output, and answers
};

void PrintTo(const AsciiCase& c, std::ostream* os) { *os << c.Name; }

class AsciiFallback : public ::testing::TestWithParam<AsciiCase> {};

// Where the scene shows a code (rows 11-18 hold all 256 in order), and what
// the ASCII fallback makes of it on xterm: its acsc has the lines, the
// checkerboard and the degree sign, but no block and no light shade.
struct ShownCode {
    uint8_t Code;
    char32_t Shown;
};
constexpr ShownCode XtermAsciiCodes[] = {
    {0xC9, U'\u250C'},
    {0xBB, U'\u2510'},
    {0xC8, U'\u2514'},
    {0xBC, U'\u2518'},
    {0xCD, U'\u2500'},
    {0xBA, U'\u2502'},
    {0xDA, U'\u250C'},
    {0xC4, U'\u2500'},
    {0xCE, U'\u253C'},
    {0xB1, U'\u2592'},
    {0xF8, U'\u00B0'},
    {0xB0, U'#'},
    {0xDB, U'#'},
    {0x82, U'e'},
    {0x01, U'o'},
    {'q', U'q'},
};

TEST_P(AsciiFallback, DrawsLinesFromTheAlternateSetAndSendsOnlyAscii)
{
    const AsciiCase& tc = GetParam();
    PtyOptions o = DriverOptions("xterm-256color", tc.Env);
    if (*tc.Chosen != '\0') o.Args.push_back(tc.Chosen);
    o.Answers = tc.Answers;
    o.Utf8 = tc.Utf8;
    PtySession s;
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(StartScene(s, o)) << s.ScreenText();
    // A bound that shows the wait for an answer ends, not a figure.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    for (const ShownCode& c : XtermAsciiCodes)
        EXPECT_EQ(s.Cell(11 + c.Code / 32, 1 + c.Code % 32).Char, c.Shown) << std::hex << int(c.Code);
    // Every cell shows something; only the three blanks of CP437 are blank.
    for (int code = 0; code < 256; ++code) {
        char32_t ch = s.Cell(11 + code / 32, 1 + code % 32).Char;
        bool blank = ch == 0 || ch == U' ';
        EXPECT_EQ(blank, code == 0 || code == ' ' || code == 0xFF) << code;
    }
    std::string screen = AfterProbe(s.Raw());
    EXPECT_FALSE(HasEightBitByte(screen));
    EXPECT_EQ(StrayControls(screen, false), "");
    // The alternate set is off again when the program ends.
    s.Send("q");
    ASSERT_EQ(s.WaitExit(WaitMsLimit), 0);
    std::string raw = s.Raw();
    EXPECT_LT(raw.rfind("\x1b(0"), raw.rfind("\x1b(B"));
}

INSTANTIATE_TEST_SUITE_P(Terminals,
                         AsciiFallback,
                         ::testing::Values(AsciiCase{"no_answer", {"LC_ALL=C"}, "", paSilent, true},
                                           AsciiCase{"latin1_answer", {"LC_ALL=C"}, "", paAtOnce, false},
                                           AsciiCase{
                                               "chosen_in_a_utf8_locale", {"LC_ALL=C.UTF-8"}, "ascii", paSilent, true}),
                         [](const auto& instance) { return std::string(instance.param.Name); });

TEST(ConsoleCharset, KeysTypedBeforeDuringAndAfterTheProbeArriveInOrder)
{
    PtyOptions o = DriverOptions("xterm-256color", {"LC_ALL=C"});
    o.Args.push_back("log");
    o.Answers = paHeld;
    PtySession s;
    ASSERT_TRUE(s.Start(o));
    const std::string shiftF3 = "\x1b[1;2R";  // the answer's form, row 1
    s.Send("x" + shiftF3);
    ASSERT_TRUE(s.WaitUntil([&] { return Contains(s.Raw(), CursorPositionRequest); }, WaitMsLimit));
    s.Send("y" + shiftF3);
    ASSERT_GT(s.SendHeldAnswers(), 0u);
    s.Send(shiftF3 + "z");
    ASSERT_TRUE(s.WaitForText(SceneText, WaitMsLimit)) << s.ScreenText();
    // A lone Esc, then a character typed as UTF-8: the terminal answered as
    // UTF-8, so typed text is read as UTF-8 too (e acute is CP437 130).
    s.Send("\x1b");
    // Taken as a key of its own once its wait is over, before the next comes.
    ASSERT_TRUE(s.WaitForText("0 86 122 27 ", WaitMsLimit)) << s.RowText(23);
    s.Send("\xc3\xa9");
    EXPECT_TRUE(s.WaitForText("120 0 86 121 0 86 0 86 122 27 130 ", WaitMsLimit)) << s.RowText(23);
    EXPECT_EQ(s.Cell(17, 10).Char, U'\u2554');
}

TEST(ConsoleCharset, AnAnswerTooLateIsNoKey)
{
    PtyOptions o = DriverOptions("xterm-256color", {"LC_ALL=C"});
    o.Args.push_back("log");
    o.Answers = paHeld;
    PtySession s;
    ASSERT_TRUE(StartScene(s, o)) << s.ScreenText();
    EXPECT_EQ(s.Cell(17, 10).Char, U'\u250C');  // the probe gave up: the ASCII fallback
    // The answer after the wait: the form of Alt-F3, but row 2.
    ASSERT_GT(s.SendHeldAnswers(), 0u);
    s.Send("x");
    EXPECT_TRUE(s.WaitForText("key 1: 120", WaitMsLimit)) << s.RowText(25);
    EXPECT_EQ(s.RowText(23, 1, 4), "120 ");
}

// The terminal's answer cut short (its first bytes only), then a key, typed
// within the wait or after it: the key arrives as it was typed.
TEST(ConsoleCharset, APartialAnswerLeavesTheNextKeyAsTyped)
{
    const struct {
        const char* Partial;
        const char* Key;
        bool WithinTheWait;
        const char* Logged;
    } cases[] = {
        {"\x1b[2;", "C", true, "67 "},
        {"\x1b[2;", "5~", true, "53 126 "},
        {"\x1b[2", "y", true, "121 "},
        {"\x1b[2;3", "D", true, "68 "},
        {"\x1b[2;", "C", false, "67 "},
        {"\x1b[", "\x1b[A", false, "0 72 "},
    };
    for (const auto& c : cases) {
        PtyOptions o = DriverOptions("xterm-256color", {"LC_ALL=C"});
        o.Args.push_back("log");
        o.Answers = paHeld;  // the emulator's own answer never goes
        PtySession s;
        ASSERT_TRUE(s.Start(o));
        ASSERT_TRUE(s.WaitUntil([&] { return Contains(s.Raw(), CursorPositionRequest); }, WaitMsLimit));
        s.Send(c.Partial);
        if (c.WithinTheWait) {
            s.Pump(80);  // a pause the typing is told by
            s.Send(c.Key);
        }
        ASSERT_TRUE(s.WaitForText(SceneText, WaitMsLimit)) << s.ScreenText();
        if (!c.WithinTheWait) s.Send(c.Key);
        std::string logged;
        s.WaitUntil([&] { return (logged = s.RowText(23, 1, int(std::strlen(c.Logged)))) == c.Logged; }, 2000);
        EXPECT_EQ(logged, c.Logged) << c.Partial + 1 << " then " << c.Key << (c.WithinTheWait ? " within" : " after");
    }
}

// More typed before the answer than the probe keeps with their times: the
// answer is still found (UTF-8: the double frame), and every key arrives.
TEST(ConsoleCharset, ALongTypedPrefixBeforeTheAnswerStillFindsIt)
{
    PtyOptions o = DriverOptions("xterm-256color", {"LC_ALL=C"});
    o.Answers = paHeld;
    PtySession s;
    ASSERT_TRUE(s.Start(o));
    ASSERT_TRUE(s.WaitUntil([&] { return Contains(s.Raw(), CursorPositionRequest); }, WaitMsLimit));
    std::string typed;
    while (typed.size() < 3000) typed += "xyz0123456789";
    typed += "!";
    s.Send(typed);
    ASSERT_GT(s.SendHeldAnswers(), 0u);
    ASSERT_TRUE(s.WaitForText(SceneText, WaitMsLimit)) << s.ScreenText();
    EXPECT_EQ(s.Cell(17, 10).Char, U'\u2554');
    EXPECT_TRUE(s.WaitForText("key " + std::to_string(typed.size()) + ": 033", 20000)) << s.RowText(25);
}

TEST(ConsoleCharset, WithoutAUtf8AnswerTypedBytesAreCp437)
{
    PtyOptions o = DriverOptions("xterm-256color", {"LC_ALL=C"});
    o.Args.push_back("log");
    PtySession s;
    ASSERT_TRUE(StartScene(s, o)) << s.ScreenText();
    s.Send("\xc3\xa9");
    EXPECT_TRUE(s.WaitForText("195 169 ", WaitMsLimit)) << s.RowText(23);
}

// --- Keys, cursor shapes, tones --------------------------------------------

TEST(ConsoleKeys, CursorShapesAndBellFollowTheProgram)
{
    PtySession s;
    ASSERT_TRUE(StartScene(s, DriverOptions("xterm-256color")));
    EXPECT_EQ(s.Cursor().Shape, 2);  // underline: the PC's normal cursor
    s.Send("h");
    EXPECT_TRUE(s.WaitUntil([&] { return !s.Cursor().Visible; }, WaitMsLimit));
    s.Send("k");
    auto block = [&] {
        CursorState c = s.Cursor();
        return c.Visible && c.Shape == 1 && c.Row == 25 && c.Column == 12;
    };
    EXPECT_TRUE(s.WaitUntil(block, WaitMsLimit)) << s.Cursor().Shape;
    s.Send("n");
    EXPECT_TRUE(s.WaitUntil([&] { return s.Cursor().Shape == 2; }, WaitMsLimit));
    s.Send("bb");
    EXPECT_TRUE(s.WaitUntil([&] { return s.BellCount() == 2; }, WaitMsLimit));
    ASSERT_TRUE(s.WaitForText("key 5:", WaitMsLimit));
    EXPECT_EQ(s.BellCount(), 2);
}

TEST(ConsoleKeys, LinuxConsoleGetsItsCursorAndBellSequences)
{
    PtySession s;
    ASSERT_TRUE(StartScene(s, DriverOptions("linux")));
    s.Send("k");
    EXPECT_TRUE(s.WaitUntil([&] { return Contains(s.Raw(), "\x1b[?6c"); }, WaitMsLimit));
    s.Send("b");
    EXPECT_TRUE(s.WaitUntil([&] { return Contains(s.Raw(), "\x1b[10;250]\x1b[11;50]\a"); }, WaitMsLimit));
    ASSERT_TRUE(s.WaitForText("key 2:", WaitMsLimit));
    EXPECT_EQ(s.BellCount(), 1);
    s.Send("q");
    EXPECT_EQ(s.WaitExit(WaitMsLimit), 0);
    EXPECT_TRUE(Contains(s.Raw(), "\x1b[10]\x1b[11]"));
    EXPECT_TRUE(Contains(s.Raw(), "\x1b[?0c"));
}

struct KeyCase {
    const char* Name;
    const char* Bytes;
    const char* Shown;  // what the driver shows for the last key read
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.Name; }

class KeysReachTheProgram : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeysReachTheProgram, AsPcKeys)
{
    PtySession s;
    ASSERT_TRUE(StartScene(s, DriverOptions("xterm-256color")));
    s.Send(GetParam().Bytes);
    EXPECT_TRUE(s.WaitForText(GetParam().Shown, WaitMsLimit)) << s.RowText(25);
}

// Ctrl-S, Ctrl-Q and Ctrl-V would be eaten by the terminal driver in its
// usual modes; a lone Esc comes after the decoder's short timeout; F1 comes
// as 0 and its scan code.
INSTANTIATE_TEST_SUITE_P(Keys,
                         KeysReachTheProgram,
                         ::testing::Values(KeyCase{"ctrl_s", "\x13", "key 1: 019"},
                                           KeyCase{"ctrl_q", "\x11", "key 1: 017"},
                                           KeyCase{"ctrl_v", "\x16", "key 1: 022"},
                                           KeyCase{"enter", "\r", "key 1: 013"},
                                           KeyCase{"lone_esc", "\x1b", "key 1: 027"},
                                           KeyCase{"f1", "\x1bOP", "key 2: 059"}),
                         CaseName);

TEST(ConsoleKeys, AnArrowKeySplitByABusyMomentIsStillOneKey)
{
    // The Up arrow's Esc is read with the key before it; the rest comes
    // while the program is busy, long after the Esc's own timeout. What has
    // arrived is read before the Esc is decided, so it is one key, not Esc,
    // "[" and "A".
    PtySession s;
    ASSERT_TRUE(StartScene(s, DriverOptions("xterm-256color")));
    s.Send("p\x1b");
    ASSERT_TRUE(s.WaitForText("paused", WaitMsLimit)) << s.ScreenText();
    s.Send("[A");
    EXPECT_TRUE(s.WaitForText("key 3: 072", WaitMsLimit)) << s.RowText(25);
}

// Each terminal's own key strings reach the decoder: no convention knows
// these, so a decoder built without the terminal's entry swallows the first
// two and reads the Linux console's Shift-Tab as Alt-Tab.
TEST(ConsoleKeys, TheTerminalsOwnKeyStringsAreRead)
{
    const KeyCase cases[] = {
        {"cons25", "\x1b[M", "key 2: 059"},  // F1
        {"sun", "\x1b[224z", "key 2: 059"},  // F1
        {"linux", "\x1b\t", "key 2: 015"},   // Shift-Tab
    };
    for (const KeyCase& c : cases) {
        PtySession s;
        ASSERT_TRUE(StartScene(s, DriverOptions(c.Name))) << c.Name << s.Error();
        s.Send(c.Bytes);
        EXPECT_TRUE(s.WaitForText(c.Shown, WaitMsLimit)) << c.Name << ": " << s.RowText(25);
    }
}

TEST(ConsoleKeys, ALongPasteLosesNoKey)
{
    // Far more than the decoder's queue holds, sent at once.
    PtySession s;
    ASSERT_TRUE(StartScene(s, DriverOptions("xterm-256color")));
    s.Send(std::string(4000, 'x'));
    EXPECT_TRUE(s.WaitForText("key 4000: 120", 20000)) << s.RowText(25);
}

TEST(ConsoleModes, RawWhileRunningWithInterruptKept)
{
    PtySession s;
    ASSERT_TRUE(StartScene(s, DriverOptions("xterm-256color")));
    termios m = s.CurrentModes();
    EXPECT_TRUE(m.c_lflag & ISIG);
    EXPECT_FALSE(m.c_lflag & (ECHO | ICANON | IEXTEN));
    EXPECT_FALSE(m.c_iflag & (IXON | ICRNL));
    EXPECT_FALSE(m.c_oflag & OPOST);
}

// --- Size -------------------------------------------------------------------

TEST(ConsoleSize, TooSmallShowsANoticeAndKeysWaitUntilItFits)
{
    PtySession s;
    ASSERT_TRUE(StartScene(s, DriverOptions("xterm-256color")));
    s.Resize(20, 60);
    ASSERT_TRUE(s.WaitForText("at least 80 x 25", WaitMsLimit)) << s.ScreenText();
    EXPECT_TRUE(s.WaitForText("60 x 20", WaitMsLimit));
    // An Esc among them is decided while the notice shows, and still comes.
    s.Send("x\x1b");
    s.Pump(100);
    s.Send("y");
    s.Pump(300);
    EXPECT_TRUE(s.Running());
    EXPECT_EQ(s.ScreenText().find("key "), std::string::npos) << "a key acted on while too small\n" << s.ScreenText();
    s.Resize(25, 80);
    // They come once it fits, in order, and nothing else comes before them.
    ASSERT_TRUE(s.WaitForText("key 3: 121", WaitMsLimit)) << s.ScreenText();
    s.Send("z");
    EXPECT_TRUE(s.WaitForText("key 4: 122", WaitMsLimit)) << s.RowText(25);
}

// The notice at any width: broken between words, each line within the
// terminal, the whole text there.
TEST(ConsoleSize, TheNoticeBreaksBetweenWords)
{
    const int widths[] = {79, 60, 40, 25};
    for (int width : widths) {
        PtyOptions o = DriverOptions("xterm-256color");
        o.Columns = width;
        o.Rows = 20;
        PtySession s;
        ASSERT_TRUE(s.Start(o));
        ASSERT_TRUE(s.WaitForText("now).", WaitMsLimit)) << width << "\n" << s.ScreenText();
        s.WaitQuiet(50, 1000);
        std::string joined;
        const std::string size = std::to_string(width) + " x 20";
        int sizesWhole = 0;
        for (int r = 1; r <= o.Rows; ++r) {
            std::string row = s.RowText(r);
            row.erase(row.find_last_not_of(' ') + 1);
            if (row.empty()) continue;
            ASSERT_NE(row.back(), ' ') << width;
            ASSERT_NE(row.front(), ' ') << "row " << r << " at " << width << ": \"" << row << "\"";
            if (!joined.empty()) joined += ' ';
            joined += row;
            sizesWhole += int(row.find("80 x 25") != std::string::npos) + int(row.find(size) != std::string::npos);
        }
        EXPECT_EQ(sizesWhole, 2) << "each size on one row, at " << width << "\n" << s.ScreenText();
        char expected[96];
        std::snprintf(
            expected, sizeof expected, "Please make this terminal at least 80 x 25 (it is %d x 20 now).", width);
        EXPECT_EQ(joined, expected) << width << "\n" << s.ScreenText();
    }
}

TEST(ConsoleSize, StartingTooSmallShowsTheNotice)
{
    PtyOptions o = DriverOptions("xterm-256color");
    o.Rows = 24;
    PtySession s;
    ASSERT_TRUE(s.Start(o));
    EXPECT_TRUE(s.WaitForText("at least 80 x 25 (it is 80 x 24 now)", WaitMsLimit)) << s.ScreenText();
}

TEST(ConsoleSize, LargerTerminalShowsBlanksAround)
{
    // Wider, and just as wide but taller: the clear that paints the screen's
    // background on an 80-column terminal must give the rows below back.
    const int sizes[][2] = {{30, 100}, {30, 80}};
    for (const auto& size : sizes) {
        PtyOptions o = DriverOptions("xterm-256color");
        o.Rows = size[0];
        o.Columns = size[1];
        PtySession s;
        ASSERT_TRUE(StartScene(s, o));
        ModelScene(false);
        EXPECT_EQ(AwaitModel(s, Look{false, true}), "") << size[1] << " x " << size[0];
        for (int r = 1; r <= o.Rows; ++r)
            for (int c = r <= 25 ? 81 : 1; c <= o.Columns; ++c) {
                ScreenCell cell = s.Cell(r, c);
                ASSERT_TRUE((cell.Char == 0 || cell.Char == ' ') && cell.Bg == -1)
                    << r << "," << c << " on " << size[1] << " x " << size[0];
            }
    }
}

TEST(ConsoleScreen, WritePastTheLastRowScrollsAsOnThePc)
{
    PtySession s;
    ASSERT_TRUE(StartScene(s, DriverOptions("xterm-256color")));
    s.Send("w");
    ASSERT_TRUE(s.WaitForText("key 1: 119", WaitMsLimit));
    ModelScene(false);
    DrawWrapScene();
    ShowKey(1, 'w');
    EXPECT_EQ(AwaitModel(s, Look{false, true}), "");
}

// --- Ways out ---------------------------------------------------------------

TEST(ConsoleEnd, NormalEndLeavesABlankScreenAndTheTerminalAsItWas)
{
    PtySession s;
    ASSERT_TRUE(StartScene(s, DriverOptions("xterm-256color")));
    s.Send("k");
    ASSERT_TRUE(s.WaitForText("key 1:", WaitMsLimit));
    s.Send("q");
    ASSERT_EQ(s.WaitExit(WaitMsLimit), 0);
    for (int r = 1; r <= 25; ++r) ASSERT_EQ(s.RowText(r), std::string(80, ' ')) << r;
    EXPECT_EQ(s.Cell(1, 1).Bg, -1);
    EXPECT_EQ(s.Cursor().Row, 1);
    EXPECT_EQ(s.Cursor().Column, 1);
    EXPECT_TRUE(s.Cursor().Visible);
    EXPECT_TRUE(Contains(s.Raw(), "\x1b[0 q"));       // the user's cursor shape
    EXPECT_TRUE(Contains(s.Raw(), "\x1b[?1l\x1b>"));  // keypad mode off
    ExpectModesRestored(s);
}

TEST(ConsoleEnd, CtrlCPrintsCaretCAndEndsWith255)
{
    PtySession s;
    ASSERT_TRUE(StartScene(s, KeptScreenOptions("xterm-256color")));
    s.Send("h");
    ASSERT_TRUE(s.WaitForText("key 1:", WaitMsLimit));
    s.Send("\x03");
    ASSERT_EQ(s.WaitExit(WaitMsLimit), 255);
    // At the cursor (after "key 1: 104 " on row 25); the line break then
    // scrolls the 25-row terminal by one.
    EXPECT_EQ(s.RowText(24, 1, 13), "key 1: 104 ^C") << s.ScreenText();
    EXPECT_TRUE(s.Cursor().Visible);
    ExpectModesRestored(s);
}

TEST(ConsoleEnd, ReportGoesToStandardOutputAtTheCursor)
{
    PtySession s;
    ASSERT_TRUE(StartScene(s, KeptScreenOptions("xterm-256color")));
    s.Send("r");
    ASSERT_EQ(s.WaitExit(WaitMsLimit), 2);
    EXPECT_EQ(s.RowText(22, 10, 40), "Runtime error 002 at 0000:0000.") << s.ScreenText();
    EXPECT_EQ(s.RowText(21, 30, 53), SceneText);  // the screen stays
    EXPECT_TRUE(s.Cursor().Visible);
    ExpectModesRestored(s);
}

TEST(ConsoleEnd, ReportFollowsARedirectedStandardOutput)
{
    char path[] = "/tmp/console_report_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    PtyOptions o = DriverOptions("xterm-256color");
    o.StdoutFile = path;
    PtySession s;
    ASSERT_TRUE(StartScene(s, o));
    s.Send("r");
    ASSERT_EQ(s.WaitExit(WaitMsLimit), 2);
    char buf[128] = {};
    FILE* f = std::fopen(path, "rb");
    ASSERT_NE(f, nullptr);
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    unlink(path);
    EXPECT_EQ(std::string(buf, n), "Runtime error 002 at 0000:0000.\r\n");
    EXPECT_FALSE(Contains(s.Raw(), "Runtime error"));
}

struct SignalCase {
    const char* Name;
    int Signal;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.Name; }

class EndOnSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndOnSignal, RestoresTheTerminalAndEndsWith128PlusSignal)
{
    PtySession s;
    ASSERT_TRUE(StartScene(s, KeptScreenOptions("xterm-256color")));
    // Cursor hidden and moved without drawing: the terminal's cursor is not
    // where the PC's is until the end puts it there.
    s.Send("hm");
    ASSERT_TRUE(s.WaitForText("key 2:", WaitMsLimit));
    kill(s.Pid(), GetParam().Signal);
    ASSERT_EQ(s.WaitExit(WaitMsLimit), 128 + GetParam().Signal);
    EXPECT_TRUE(s.Cursor().Visible);
    EXPECT_EQ(s.Cursor().Row, 13);  // the line after the PC's cursor
    EXPECT_EQ(s.Cursor().Column, 1);
    ExpectModesRestored(s);
}

INSTANTIATE_TEST_SUITE_P(Signals,
                         EndOnSignal,
                         ::testing::Values(SignalCase{"term", SIGTERM},
                                           SignalCase{"hup", SIGHUP},
                                           SignalCase{"quit", SIGQUIT}),
                         CaseName);

TEST(ConsoleEnd, ACrashStillHandsTheTerminalBack)
{
    PtySession s;
    ASSERT_TRUE(StartScene(s, DriverOptions("xterm-256color")));
    s.Send("h");
    ASSERT_TRUE(s.WaitUntil([&] { return !s.Cursor().Visible; }, WaitMsLimit));
    s.Send("c");
    ASSERT_EQ(s.WaitExit(WaitMsLimit), 128 + SIGABRT);
    EXPECT_TRUE(s.Cursor().Visible);
    ExpectModesRestored(s);
}

// --- The alternate screen ----------------------------------------------------

// What the operator's screen shows before the program: a shell's prompt and
// the command, then the program started from a fresh line.
constexpr const char* OperatorLine = "operator$ console_driver";

PtyOptions AfterAPrompt(PtyOptions o)
{
    o.Args.insert(o.Args.begin(),
                  {"-c", std::string("printf '%s\\n' '") + OperatorLine + "'; exec \"$0\" \"$@\"", o.Program});
    o.Program = "/bin/sh";
    return o;
}

std::string Trimmed(std::string text)
{
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The operator's screen as it was, and below the prompt only what must stay.
void ExpectOperatorScreen(const PtySession& s, const std::string& left)
{
    EXPECT_FALSE(s.OnAltScreen());
    EXPECT_EQ(Trimmed(s.RowText(1)), OperatorLine) << s.ScreenText();
    EXPECT_EQ(Trimmed(s.RowText(2)), left) << s.ScreenText();
    for (int r = 3; r <= 25; ++r) ASSERT_EQ(Trimmed(s.RowText(r)), "") << r << "\n" << s.ScreenText();
    EXPECT_EQ(s.Cursor().Row, left.empty() ? 2 : 3) << "the shell's prompt comes on the line after";
    EXPECT_EQ(s.Cursor().Column, 1);
    EXPECT_TRUE(s.Cursor().Visible);
    ExpectModesRestored(s);
}

struct WayOutCase {
    const char* Name;
    const char* Keys;  // typed once the scene shows
    int Signal;        // or sent then; 0 none
    int ExitCode;
    const char* Left;  // what stays on the operator's screen
};

void PrintTo(const WayOutCase& c, std::ostream* os) { *os << c.Name; }

const WayOutCase WayOutCases[] = {
    {"normal_end", "q", 0, 0, ""},
    {"ctrl_c", "\x03", 0, 255, "^C"},
    {"report", "r", 0, 2, "Runtime error 002 at 0000:0000."},
    {"sigterm", "", SIGTERM, 128 + SIGTERM, ""},
    {"sighup", "", SIGHUP, 128 + SIGHUP, ""},
    {"sigquit", "", SIGQUIT, 128 + SIGQUIT, ""},
    {"crash", "c", 0, 128 + SIGABRT, ""},
};

class AltScreenWayOut : public ::testing::TestWithParam<WayOutCase> {};

TEST_P(AltScreenWayOut, GivesTheOperatorsScreenBackWithWhatMustStay)
{
    const WayOutCase& c = GetParam();
    PtySession s;
    ASSERT_TRUE(StartScene(s, AfterAPrompt(DriverOptions("xterm-256color"))));
    EXPECT_TRUE(s.OnAltScreen());
    ModelScene(false);
    EXPECT_EQ(AwaitModel(s, Look{false, true}), "");
    s.Send("h");  // the cursor hidden: it must come back too
    ASSERT_TRUE(s.WaitForText("key 1:", WaitMsLimit));
    if (*c.Keys != 0) s.Send(c.Keys);
    if (c.Signal != 0) kill(s.Pid(), c.Signal);
    ASSERT_EQ(s.WaitExit(WaitMsLimit), c.ExitCode);
    ExpectOperatorScreen(s, c.Left);
}

INSTANTIATE_TEST_SUITE_P(WaysOut, AltScreenWayOut, ::testing::ValuesIn(WayOutCases), CaseName);

// --- The keyboard protocols --------------------------------------------------

// A terminal that answers the question about a keyboard protocol: the
// program sets the protocol after entering the alternate screen and gives it
// back before leaving it, on every way out. libvterm answers neither
// question, so the test answers for the terminal.
struct Protocol {
    const char* Question;
    const char* Answer;
    const char* On;    // what the program sends once answered
    const char* Back;  // what gives the terminal's own setting back
};

constexpr Protocol Kitty{"\x1b[?u", "\x1b[?0u", "\x1b[>1u", "\x1b[<u"};
constexpr Protocol OtherKeys{"\x1b[?4m", "\x1b[>4;0m", "\x1b[>4;1m", "\x1b[>4;0m"};

constexpr const char* AltScreenOn = "\x1b[?1049h";
constexpr const char* AltScreenOff = "\x1b[?1049l";

struct ProtocolWayOut {
    const char* Name;
    const Protocol* Terminal;
    const char* Keys;  // typed (as the protocol sends them) once it is on
    int Signal;        // or sent then; 0 none
    int ExitCode;
};

void PrintTo(const ProtocolWayOut& c, std::ostream* os) { *os << c.Name; }

const ProtocolWayOut ProtocolWayOuts[] = {
    {"kitty_normal_end", &Kitty, "q", 0, 0},
    {"kitty_ctrl_c", &Kitty, "\x1b[99;5u", 0, 255},  // Ctrl-C as the protocol sends it
    {"kitty_report", &Kitty, "r", 0, 2},
    {"kitty_sigterm", &Kitty, "", SIGTERM, 128 + SIGTERM},
    {"kitty_sighup", &Kitty, "", SIGHUP, 128 + SIGHUP},
    {"kitty_sigquit", &Kitty, "", SIGQUIT, 128 + SIGQUIT},
    {"kitty_crash", &Kitty, "c", 0, 128 + SIGABRT},
    {"other_keys_normal_end", &OtherKeys, "q", 0, 0},
    {"other_keys_ctrl_c", &OtherKeys, "\x03", 0, 255},
    {"other_keys_crash", &OtherKeys, "c", 0, 128 + SIGABRT},
};

// Waits until the program has sent the protocol's setting in answer.
::testing::AssertionResult AnswerAndAwaitOn(PtySession& s, const Protocol& p)
{
    if (!Contains(s.Raw(), p.Question)) return ::testing::AssertionFailure() << "the terminal was not asked";
    s.Send(p.Answer);
    if (!s.WaitUntil([&] { return Contains(s.Raw(), p.On); }, WaitMsLimit))
        return ::testing::AssertionFailure() << "not set after the answer";
    return ::testing::AssertionSuccess();
}

// The setting came after the alternate screen was entered, and was given
// back after the last time it was set, before the alternate screen was left.
void ExpectSetAndGivenBack(const std::string& raw, const Protocol& p)
{
    size_t on = raw.rfind(p.On);
    size_t back = raw.rfind(p.Back);
    ASSERT_NE(on, std::string::npos);
    EXPECT_LT(raw.rfind(AltScreenOn, on), on) << "set before the alternate screen";
    ASSERT_NE(back, std::string::npos) << "never given back";
    EXPECT_GT(back, on) << "not given back after it was last set";
    size_t off = raw.find(AltScreenOff, on);
    ASSERT_NE(off, std::string::npos) << "the alternate screen never left";
    EXPECT_LT(back, off) << "given back after the alternate screen was left";
}

class KeyboardProtocolWayOut : public ::testing::TestWithParam<ProtocolWayOut> {};

TEST_P(KeyboardProtocolWayOut, IsSetOnTheAlternateScreenAndGivenBackBeforeLeavingIt)
{
    const ProtocolWayOut& c = GetParam();
    PtySession s;
    ASSERT_TRUE(StartScene(s, DriverOptions("xterm-256color")));
    ASSERT_TRUE(AnswerAndAwaitOn(s, *c.Terminal));
    if (*c.Keys != 0) s.Send(c.Keys);
    if (c.Signal != 0) kill(s.Pid(), c.Signal);
    ASSERT_EQ(s.WaitExit(WaitMsLimit), c.ExitCode);
    ExpectSetAndGivenBack(s.Raw(), *c.Terminal);
    EXPECT_FALSE(s.OnAltScreen());
    ExpectModesRestored(s);
}

INSTANTIATE_TEST_SUITE_P(WaysOut, KeyboardProtocolWayOut, ::testing::ValuesIn(ProtocolWayOuts), CaseName);

TEST(KeyboardProtocol, CtrlZGivesItBackAndResumeSetsItAgain)
{
    PtyOptions o = DriverOptions("xterm-256color");
    o.Args.push_back("log");
    o.JobControl = true;
    PtySession s;
    ASSERT_TRUE(StartScene(s, o));
    ASSERT_TRUE(AnswerAndAwaitOn(s, Kitty));
    s.ClearRaw();
    s.Send("\x1b[122;5u");  // Ctrl-Z as the protocol sends it
    ASSERT_TRUE(s.WaitUntil([&] { return !s.OnAltScreen(); }, WaitMsLimit)) << "not stopped";
    ASSERT_TRUE(s.WaitUntil([&] { return s.OnAltScreen() && Contains(s.Raw(), Kitty.On); }, WaitMsLimit))
        << "not set again on resume";
    const std::string stopped = s.Raw();
    size_t back = stopped.find(Kitty.Back);
    ASSERT_NE(back, std::string::npos) << "not given back at the stop";
    EXPECT_LT(back, stopped.find(AltScreenOff));
    // Set again after re-entering the alternate screen.
    EXPECT_LT(stopped.rfind(AltScreenOn), stopped.rfind(Kitty.On));
    // Keys in the protocol's forms: Esc at once, Shift-Tab.
    s.Send("\x1b[27u\x1b[9;2u");
    EXPECT_TRUE(s.WaitForText("27 0 15 ", WaitMsLimit)) << s.ScreenText();
    s.Send("q");
    EXPECT_EQ(s.WaitExit(WaitMsLimit), 0);
    ExpectSetAndGivenBack(s.Raw(), Kitty);
}

TEST(KeyboardProtocol, ATerminalThatDoesNotAnswerIsNeverSetNorGivenBack)
{
    PtySession s;
    ASSERT_TRUE(StartScene(s, DriverOptions("xterm-256color")));
    s.Send("q");
    ASSERT_EQ(s.WaitExit(WaitMsLimit), 0);
    for (const Protocol* p : {&Kitty, &OtherKeys}) {
        EXPECT_TRUE(Contains(s.Raw(), p->Question));
        EXPECT_FALSE(Contains(s.Raw(), p->On));
    }
    EXPECT_FALSE(Contains(s.Raw(), Kitty.Back));
}

TEST(KeyboardProtocol, TheLinuxConsoleIsNotAskedForModifyOtherKeys)
{
    PtySession s;
    ASSERT_TRUE(StartScene(s, DriverOptions("linux")));
    s.Send("q");
    ASSERT_EQ(s.WaitExit(WaitMsLimit), 0);
    EXPECT_TRUE(Contains(s.Raw(), Kitty.Question));
    EXPECT_FALSE(Contains(s.Raw(), OtherKeys.Question));
}

// Where the terminal has no alternate screen, or the operator keeps the
// screen, the program draws on the operator's screen and leaves it there.
struct ScreenChoiceCase {
    const char* Name;
    const char* Term;
    std::vector<std::string> Env;
    bool Alt;
};

void PrintTo(const ScreenChoiceCase& c, std::ostream* os) { *os << c.Name; }

const ScreenChoiceCase ScreenChoiceCases[] = {
    {"xterm", "xterm-256color", {}, true},
    {"tmux", "tmux-256color", {}, true},
    {"kept_by_the_variable", "xterm-256color", {"CONFIGMAKER_NO_ALT_SCREEN=1"}, false},
    {"an_empty_variable_is_none", "xterm-256color", {"CONFIGMAKER_NO_ALT_SCREEN="}, true},
    {"no_smcup_linux", "linux", {}, false},
    {"no_smcup_vt220", "vt220", {}, false},
    // A TERM this host has no entry for is taken as xterm, its alternate
    // screen included: kitty and ghostty over ssh to a host without their
    // entries.
    {"no_entry_of_its_own", "configmaker-no-such-terminal", {}, true},
    {"kitty_without_its_entry", "xterm-kitty", {}, true},
    {"ghostty_without_its_entry", "xterm-ghostty", {}, true},
};

class ScreenChoice : public ::testing::TestWithParam<ScreenChoiceCase> {};

TEST_P(ScreenChoice, AlternateScreenOnlyWhereTheTerminalHasItAndNotKept)
{
    const ScreenChoiceCase& c = GetParam();
    std::vector<std::string> env = {"LC_ALL=C.UTF-8"};
    env.insert(env.end(), c.Env.begin(), c.Env.end());
    PtySession s;
    ASSERT_TRUE(StartScene(s, AfterAPrompt(DriverOptions(c.Term, env))));
    EXPECT_EQ(s.OnAltScreen(), c.Alt);
    EXPECT_EQ(Contains(s.Raw(), "\x1b[?1049h"), c.Alt);
    s.Send("r");
    ASSERT_EQ(s.WaitExit(WaitMsLimit), 2);
    EXPECT_FALSE(s.OnAltScreen());
    // Left on the screen or given back: the program's screen stays only
    // where it was drawn on the operator's own.
    EXPECT_EQ(Contains(s.ScreenText(), SceneText), !c.Alt) << s.ScreenText();
    EXPECT_EQ(Contains(s.ScreenText(), OperatorLine), c.Alt) << s.ScreenText();
    EXPECT_TRUE(Contains(s.ScreenText(), "Runtime error 002 at 0000:0000.")) << s.ScreenText();
}

INSTANTIATE_TEST_SUITE_P(Terminals, ScreenChoice, ::testing::ValuesIn(ScreenChoiceCases), CaseName);

TEST(ConsoleSuspend, CtrlZShowsTheOperatorsScreenWhileStopped)
{
    PtyOptions o = AfterAPrompt(DriverOptions("xterm-256color"));
    o.JobControl = true;
    PtySession s;
    ASSERT_TRUE(StartScene(s, o));
    ASSERT_TRUE(s.OnAltScreen());
    s.Send("\x1a");
    ASSERT_TRUE(s.WaitUntil([&] { return !s.OnAltScreen(); }, WaitMsLimit)) << "still on the alternate screen";
    EXPECT_EQ(Trimmed(s.RowText(1)), OperatorLine) << s.ScreenText();
    EXPECT_FALSE(Contains(s.ScreenText(), SceneText)) << s.ScreenText();
    // Continued: the alternate screen again, drawn whole.
    ASSERT_TRUE(s.WaitUntil([&] { return s.OnAltScreen(); }, WaitMsLimit)) << "not back on the alternate screen";
    ModelScene(false);
    EXPECT_EQ(AwaitModel(s, Look{false, true}), "");
    s.Send("q");
    EXPECT_EQ(s.WaitExit(WaitMsLimit), 0);
    ExpectOperatorScreen(s, "");
}

TEST(ConsoleSuspend, CtrlZRestoresTheTerminalAndRepaintsOnResume)
{
    PtyOptions o = DriverOptions("xterm-256color");
    o.JobControl = true;
    PtySession s;
    ASSERT_TRUE(StartScene(s, o));
    s.ClearRaw();
    s.Send("\x1a");
    auto cooked = [&s] { return (s.CurrentModes().c_lflag & ICANON) != 0; };
    ASSERT_TRUE(WaitUntil(cooked, WaitMsLimit)) << "not restored while stopped";
    ASSERT_TRUE(WaitUntil([&] { return !cooked(); }, WaitMsLimit)) << "not raw again after resume";
    // Repainted whole: the screen is cleared and drawn again.
    EXPECT_TRUE(s.WaitUntil([&] { return Contains(s.Raw(), "\x1b[H\x1b[J"); }, WaitMsLimit));
    ModelScene(false);
    EXPECT_EQ(AwaitModel(s, Look{false, true}), "");
    s.Send("q");
    EXPECT_EQ(s.WaitExit(WaitMsLimit), 0);
}

// On the operator's own screen the form stays while the program is stopped:
// the shell's "Stopped" line must come below it, not over its last row. The
// screen as the stop left it is what the bytes before the repaint on the
// continue draw.
TEST(ConsoleSuspend, OnTheOperatorsScreenCtrlZLeavesTheCursorBelowTheForm)
{
    PtyOptions o = KeptScreenOptions("xterm-256color");
    o.JobControl = true;
    PtySession s;
    ASSERT_TRUE(StartScene(s, o));
    ASSERT_FALSE(s.OnAltScreen());
    const size_t sent = s.Raw().size();
    s.Send("\x1a");
    auto repaint = [&] { return s.Raw().find(ClearWholeScreen, sent); };
    ASSERT_TRUE(s.WaitUntil([&] { return repaint() != std::string::npos; }, WaitMsLimit)) << "not repainted";
    EmulatedTerminal stopped(25, 80, true);
    stopped.Feed(std::string_view(s.Raw()).substr(0, repaint()));
    EXPECT_EQ(stopped.CursorRow(), 25);
    EXPECT_EQ(stopped.CursorColumn(), 1);
    // The form moved up one row, whole, and the cursor's row is blank.
    EmulatedTerminal before(25, 80, true);
    before.Feed(std::string_view(s.Raw()).substr(0, sent));
    for (int row = 2; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(stopped.Cell(row - 1, column).Char, before.Cell(row, column).Char) << row << "," << column;
    for (int column = 1; column <= 80; ++column) {
        char32_t ch = stopped.Cell(25, column).Char;
        ASSERT_TRUE(ch == 0 || ch == U' ') << column;
    }
    s.Send("q");
    EXPECT_EQ(s.WaitExit(WaitMsLimit), 0);
}

TEST(ConsoleStart, WithoutATerminalOneLineOnStandardErrorAndExit1)
{
    int err[2], out[2];
    ASSERT_EQ(pipe(err), 0);
    ASSERT_EQ(pipe(out), 0);
    std::string program = DriverPath(DRIVER_DIR, "console_driver");
    pid_t pid = fork();
    if (pid == 0) {
        setsid();  // no controlling terminal
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(err[0]);
        close(out[0]);
        execl(program.c_str(), program.c_str(), "scene", nullptr);
        _exit(127);
    }
    close(err[1]);
    close(out[1]);
    auto readAll = [](int fd) {
        std::string text;
        char buf[512];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
        close(fd);
        return text;
    };
    std::string errText = readAll(err[0]);
    std::string outText = readAll(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(outText, "");
    ASSERT_FALSE(errText.empty());
    EXPECT_EQ(errText.find('\n'), errText.size() - 1) << errText;
    EXPECT_TRUE(Contains(errText, "terminal")) << errText;
}

// Started without a controlling terminal (su -c, setsid), the program takes
// its standard input and output where both are the terminal. No SIGWINCH
// comes from such a terminal, yet a resize is seen.
TEST(ConsoleStart, WithoutAControllingTerminalStandardInputAndOutputServe)
{
    PtyOptions o = DriverOptions("xterm-256color");
    o.ControllingTerminal = false;
    PtySession s;
    ASSERT_TRUE(StartScene(s, o)) << s.ScreenText();
    ModelScene(false);
    EXPECT_EQ(AwaitModel(s, Look{false, true}), "");
    s.Send("w");
    ASSERT_TRUE(s.WaitForText("key 1: 119", WaitMsLimit)) << s.ScreenText();
    termios m = s.CurrentModes();
    EXPECT_FALSE(m.c_lflag & (ECHO | ICANON));
    s.Resize(20, 60);
    ASSERT_TRUE(s.WaitForText("(it is 60 x 20", WaitMsLimit)) << s.ScreenText();
    s.Resize(25, 80);
    ModelScene(false);
    DrawWrapScene();
    ShowKey(1, 'w');
    EXPECT_EQ(AwaitModel(s, Look{false, true}), "");
    s.Send("q");
    ASSERT_EQ(s.WaitExit(WaitMsLimit), 0);
    ExpectModesRestored(s);
}

// Without a controlling terminal the suspend and quit characters have no
// process to stop or end: they are keys, as the PC gives them.
TEST(ConsoleStart, WithoutAControllingTerminalCtrlZAndCtrlBackslashAreKeys)
{
    const KeyCase cases[] = {{"ctrl_z", "\x1a", "key 1: 026"}, {"ctrl_backslash", "\x1c", "key 1: 028"}};
    for (const KeyCase& c : cases) {
        PtyOptions o = DriverOptions("xterm-256color");
        o.ControllingTerminal = false;
        PtySession s;
        ASSERT_TRUE(StartScene(s, o)) << c.Name << s.ScreenText();
        s.Send(c.Bytes);
        EXPECT_TRUE(s.WaitForText(c.Shown, WaitMsLimit)) << c.Name << ": " << s.RowText(25);
    }
}

TEST(ConsoleStart, WithoutAControllingTerminalOutputElsewhereIsRefused)
{
    ScratchDirectory dir("console-out");
    ASSERT_FALSE(dir.Path.empty());
    PtyOptions o = DriverOptions("xterm-256color");
    o.ControllingTerminal = false;
    o.StdoutFile = (dir.Path / "out").string();
    PtySession s;
    ASSERT_TRUE(s.Start(o));
    EXPECT_EQ(s.WaitExit(WaitMsLimit), 1);
    // Standard error is the terminal; nothing else reached it.
    EXPECT_EQ(s.Raw(),
              "configmaker: this program needs a terminal, and there is none (/dev/tty: No such device or "
              "address)\r\n");
    ExpectModesRestored(s);
}

TEST(ConsoleStart, ATerminalThatCannotMoveItsCursorIsRefusedBeforeItsModesChange)
{
    // dumb has no cup; tty33, a teletype, none either, and it prints on paper.
    for (const char* term : {"dumb", "tty33"}) {
        PtySession s;
        ASSERT_TRUE(s.Start(DriverOptions(term)));
        EXPECT_EQ(s.WaitExit(WaitMsLimit), 1) << term;
        // Standard error is the terminal here; its modes were never changed,
        // so the line ends in CR LF as the terminal driver makes it.
        EXPECT_EQ(s.Raw(),
                  std::string("configmaker: this terminal (TERM=") + term +
                      ") cannot move its cursor; run ConfigMaker in a terminal such as xterm, or set TERM to match "
                      "yours\r\n");
        ExpectModesRestored(s);
    }
}

TEST(ConsoleStart, ControlBytesInTermAreShownNotSent)
{
    // An entry without cup under a name that carries a title-setting
    // sequence and a CSI: the refusal names it with both made visible.
    ScratchDirectory scratch("terminfo");
    ASSERT_FALSE(scratch.Path.empty());
    ASSERT_EQ(CompileTerminfo(scratch.Path, "cm-dumb|a terminal without cursor addressing,\n\tam, cols#80,\n"), "");
    const std::string term =
        "cm-dumb\x1b]2;x\x07\x9b"
        "2J";
    std::filesystem::copy_file(scratch.Path / "c" / "cm-dumb", scratch.Path / "c" / term);
    PtySession s;
    ASSERT_TRUE(s.Start(DriverOptions(term, {"LC_ALL=C.UTF-8", "TERMINFO=" + scratch.Path.string()})));
    EXPECT_EQ(s.WaitExit(WaitMsLimit), 1);
    EXPECT_EQ(s.Raw(),
              "configmaker: this terminal (TERM=cm-dumb\\x1B]2;x\\x07\\x9B2J) cannot move its cursor; run ConfigMaker "
              "in a terminal such as xterm, or set TERM to match yours\r\n");
}

}  // namespace
