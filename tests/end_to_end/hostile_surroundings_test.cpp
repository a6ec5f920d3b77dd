// SPDX-License-Identifier: MIT
// The real program on a pseudo-terminal among what others made: a terminal
// description written to crash it, names holding control bytes, and a
// current directory removed under it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/pty_session.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/terminfo_entries.h"

namespace {

namespace fs = std::filesystem;

constexpr int WaitMs = 5000;

class HostileSurroundings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Dir.empty());
        fs::create_directory(Dir / "terminfo");
        fs::create_directory(Dir / "work");
    }

    bool Start(PtySession& session, const std::string& term)
    {
        PtyOptions o;
        o.Program = CONFIGMAKER_BINARY;
        o.Term = term;
        o.Env = {"LC_ALL=C.UTF-8", "TERMINFO=" + (Dir / "terminfo").string()};
        o.WorkDir = (Dir / "work").string();
        return session.Start(o);
    }

    ScratchDirectory Scratch{"hostile"};
    const fs::path& Dir = Scratch.Path;
};

// Ss and ich that take a string where a number is passed: the expansion of
// either read memory at address 1. The program runs as on the same entry
// without them: the xterm family's own cursor shapes, the same screen.
TEST_F(HostileSurroundings, ATerminalDescriptionWithStringParametersRunsAsOneWithoutThem)
{
    ASSERT_EQ(CompileTerminfo(Dir / "terminfo",
                              "xterm-hostile|string parameters in Ss and ich,\n"
                              "\tSs=\\E[%p1%s q, ich=\\E[%p1%s@, use=xterm-256color,\n"
                              "xterm-without|the same without Ss and ich,\n"
                              "\tSs@, ich@, use=xterm-256color,\n"),
              "");
    std::string screens[2];
    const char* terms[] = {"xterm-hostile", "xterm-without"};
    for (int i = 0; i < 2; ++i) {
        PtySession Session;
        ASSERT_TRUE(Start(Session, terms[i])) << Session.Error();
        ASSERT_TRUE(Session.WaitForText("Total Number of Records =  0", WaitMs)) << terms[i] << Session.ScreenText();
        // Enter starts a record: the field editor shows the normal cursor,
        // an underline sent as DECSCUSR.
        Session.Send("\r");
        EXPECT_TRUE(Session.WaitUntil([&] { return Session.Cursor().Shape == 2; }, WaitMs))
            << terms[i] << " shape " << Session.Cursor().Shape;
        Session.WaitQuiet(50, 1000);
        EXPECT_NE(Session.Raw().find("\x1b[3 q"), std::string::npos) << terms[i];
        screens[i] = Session.ScreenText();
        Session.Send("\x03");  // Ctrl-C: nothing saved
        EXPECT_EQ(Session.WaitExit(WaitMs), 255) << terms[i];
    }
    EXPECT_EQ(screens[0], screens[1]);
}

// The save's line in plain words names the file it could not make beside a
// link's target, whose directory's name carries a title-setting sequence.
TEST_F(HostileSurroundings, ControlBytesInANameTheSaveReportsAreShown)
{
    const std::string target = "t\x1b]2;x\x07";
    fs::create_directory(Dir / "work" / target);
    std::ofstream(Dir / "work" / target / "TOVALINE.CFG").close();
    fs::create_directories(Dir / "work" / target / "TOVALINE.$$$" / "full");
    fs::create_symlink(target + "/TOVALINE.CFG", Dir / "work" / "TOVALINE.CFG");
    PtySession Session;
    ASSERT_TRUE(Start(Session, "xterm-256color")) << Session.Error();
    ASSERT_TRUE(Session.WaitForText("Total Number of Records =  0", WaitMs)) << Session.ScreenText();
    Session.Send("\x1b[C\x1b[C\r");
    ASSERT_TRUE(Session.WaitForText("are you shure you want to quit?", WaitMs)) << Session.ScreenText();
    Session.Send("y\r");
    EXPECT_NE(Session.WaitExit(WaitMs), 0);
    Session.WaitQuiet(50, 1000);
    EXPECT_EQ(Session.Raw().find("\x1b]2;x"), std::string::npos);
    EXPECT_NE(Session.Raw().find("/t\\x1B]2;x\\x07/TOVALINE."), std::string::npos) << Session.ScreenText();
}

// A current directory removed before the program starts, as by another
// shell: the run ends before the editor with the save's report, and the
// line names the directory, not a file the save would have made in it.
TEST_F(HostileSurroundings, ACurrentDirectoryRemovedUnderTheRunIsRefusedBeforeTheEditor)
{
    PtySession Session;
    PtyOptions o;
    o.Program = CONFIGMAKER_BINARY;
    o.Env = {"LC_ALL=C.UTF-8"};
    const std::string work = (Dir / "work").string();
    o.WorkDir = work;
    o.BeforeExec = [work] { return rmdir(work.c_str()) == 0; };
    ASSERT_TRUE(Session.Start(o)) << Session.Error();
    EXPECT_EQ(Session.WaitExit(WaitMs), 2);
    Session.WaitQuiet(50, 1000);
    EXPECT_EQ(Session.Raw().find("Total Number of Records"), std::string::npos) << "the editor was shown";
    std::string screen;
    for (int r = 1; r <= 25; ++r) screen += Session.RowText(r);
    EXPECT_NE(screen.find("Runtime error 002 at 0000:01E9."), std::string::npos) << Session.ScreenText();
    EXPECT_NE(screen.find("configmaker: TOVALINE.CFG: cannot be saved: the current directory cannot take a new "
                          "file (no such file or directory)"),
              std::string::npos)
        << Session.ScreenText();
}

}  // namespace
