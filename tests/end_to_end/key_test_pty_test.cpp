// SPDX-License-Identifier: MIT
// The key test (--keys) on a pseudo-terminal: each key the terminal sends
// shown as the PC key it arrives as, beside the bytes that came for it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_names.h"
#include "tests/support/pty_session.h"
#include "tests/support/scratch_directory.h"

namespace {

constexpr int WaitMs = 5000;

// The code column and what came, as a key's line shows them.
std::string Shown(const std::string& code, const std::string& sent)
{
    std::string text = code;
    text.resize(19, ' ');
    return text + sent;
}

struct SentKey {
    const char* Name;
    std::string Bytes;     // what the terminal sends
    std::string Expected;  // on the key's line
};

[[maybe_unused]] void PrintTo(const SentKey& c, std::ostream* os) { *os << c.Name; }

const SentKey SentKeys[] = {
    {"Up", "\x1b[A", "48h   00h      " + Shown("41 kcUp", "ESC [ A")},
    {"F1", "\x1bOP", "3Bh   00h      " + Shown(" 1 kcF1", "ESC O P")},
    {"CtrlLeft", "\x1b[1;5D", "73h   00h      " + Shown("46 kcCtrlLeft", "ESC [ 1 ; 5 D")},
    {"Utf8Letter", "\xc3\xa9", "82h \xc3\xa9    " + Shown("64 kcPrintable", "C3 A9")},
    {"Tab", "\t", Shown("59 kcTab", "^I")},
    {"Backspace", "\x7f", Shown("61 kcBackspace", "DEL")},
    // A sequence no key comes of shows with the key after it.
    {"SwallowedThenKey", "\x1b[99zb", Shown("64 kcPrintable", "ESC [ 9 9 z b")},
};

class KeyTestOnPty : public ::testing::TestWithParam<SentKey> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Scratch.Path.empty());
        PtyOptions o;
        o.Program = CONFIGMAKER_BINARY;
        o.Args = {"--keys"};
        o.Env = {"LC_ALL=C.UTF-8"};
        o.WorkDir = Scratch.Path.string();
        ASSERT_TRUE(Session.Start(o)) << Session.Error();
        ASSERT_TRUE(Session.WaitForText("Press Esc twice to end the test.", WaitMs)) << Session.ScreenText();
    }

    ScratchDirectory Scratch{"keys"};
    PtySession Session;
};

TEST_P(KeyTestOnPty, ShowsThePcKeyBesideTheBytesSent)
{
    const SentKey& c = GetParam();
    Session.Send(c.Bytes);
    ASSERT_TRUE(Session.WaitForText(c.Expected, WaitMs)) << Session.ScreenText();
    // Esc twice ends it: each Esc its own key once the wait for a
    // sequence after it has passed.
    Session.Send("\x1b");
    ASSERT_TRUE(Session.WaitForText(Shown("62 kcEsc", "ESC"), WaitMs)) << Session.ScreenText();
    Session.Send("\x1b");
    EXPECT_EQ(Session.WaitExit(WaitMs), 0) << Session.ScreenText();
    EXPECT_FALSE(Session.OnAltScreen());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTestOnPty, ::testing::ValuesIn(SentKeys), CaseName);

TEST_F(KeyTestOnPty, CtrlCEndsItAsTheEditor)
{
    Session.Send("a");
    ASSERT_TRUE(Session.WaitForText(Shown("64 kcPrintable", "a"), WaitMs)) << Session.ScreenText();
    Session.Send("\x03");
    EXPECT_EQ(Session.WaitExit(WaitMs), 255) << Session.ScreenText();
}

}  // namespace
