// SPDX-License-Identifier: MIT
// Two real editors on pseudo-terminals, each with its own change to the
// same configuration, confirming "save & quit" within a few milliseconds of
// each other, and once with one save held inside its write: both saves
// land one after the other, each exit code is 0, the configuration is the
// last writer's records and the backup the first one's, the last writer
// says the file changed under it, and a reader never finds the file short.
// An editor that finds the other's save on the disk already when its own
// is confirmed asks first whether to save over it, and is answered yes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <thread>

#include "tests/end_to_end/save_states.h"
#include "tests/support/scratch_directory.h"

namespace {

using namespace SaveStates;

const std::string Right = "\x1b[C";

// What each editor leaves of OldConfig: the first deletes record 1, the
// second record 2.
const std::string Kept[2] = {Record("C:\\SECOND"), Record("C:\\FIRST")};

// The new configuration while a save writes it.
const char* const SaveName = "TOVALINE.$$$";

const char* const ChangedNote = "TOVALINE.CFG changed on disk during the edit; that version is now TL_CFG.BAK";

// From start-up to one Enter short of the save, with the editor's change.
std::string UpToItsSave(PtySession& session, int editor)
{
    if (!session.WaitForText(RecordsShown(2), WaitMs)) return "no editor at start-up";
    if (editor == 1 && !Step(session, Right + Enter, "Record Number =  2")) return "no second record";
    if (!Step(session, Left + Down + Enter, RecordsShown(1))) return "the delete did not happen";
    if (!Step(session, Esc, "[ quit & save ]")) return "no save & quit";
    if (!Step(session, Enter, "are you shure you want to quit?")) return "no save question";
    session.Send("y");
    session.WaitQuiet(50, 1000);
    return "";
}

// Reads the configuration over and over while the saves run; every read
// must find a whole configuration.
class Reader {
public:
    explicit Reader(std::filesystem::path config) : config_(std::move(config))
    {
        thread_ = std::thread([this] {
            while (!stop_) {
                auto bytes = ReadFile(config_);
                ++reads_;
                if (!bytes || (*bytes != OldConfig && *bytes != Kept[0] && *bytes != Kept[1]))
                    bad_ = bytes ? int(bytes->size()) : -1;
            }
        });
    }
    ~Reader() { Stop(); }
    // Waits until the reader has read once: a loaded machine may run the
    // saves through before its thread is first scheduled.
    bool HasRead() const
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
        while (reads_ == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return reads_ > 0;
    }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // -2 when every read was whole; else the length of a bad read (-1 none).
    int Bad() const { return bad_; }

private:
    std::filesystem::path config_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> bad_{-2};
    std::atomic<int> reads_{0};
};

class ConcurrentSaves : public ::testing::Test {
protected:
    // One round: both editors up to their saves, then both confirmed gapMs
    // apart; or, held, editor 0 held in its writes and editor 1 confirmed
    // once editor 0 holds the lock.
    void Round(bool held, int gapMs)
    {
        ScratchDirectory scratch("collide");
        ASSERT_FALSE(scratch.Path.empty());
        const std::filesystem::path dir = std::filesystem::canonical(scratch.Path);
        WriteFile(dir / ConfigName, OldConfig);
        WriteFile(dir / BackupName, OldBackup);

        PtySession editors[2];
        for (int e = 0; e < 2; ++e) {
            // LeakSanitizer cannot work in a traced program.
            const char* asan = getenv("ASAN_OPTIONS");
            std::string saved = asan != nullptr ? asan : "";
            if (held && e == 0) setenv("ASAN_OPTIONS", (saved + ":detect_leaks=0").c_str(), 1);
            bool started = Start(editors[e], dir, CONFIGMAKER_BINARY);
            if (held && e == 0)
                asan != nullptr ? (void)setenv("ASAN_OPTIONS", saved.c_str(), 1) : (void)unsetenv("ASAN_OPTIONS");
            ASSERT_TRUE(started) << editors[e].Error();
            ASSERT_EQ(UpToItsSave(editors[e], e), "") << editors[e].ScreenText();
        }
        Strace strace;
        std::filesystem::path log = dir.string() + ".trace";
        if (held) {
            // Every write of editor 0 takes 100 ms, its records' included.
            ASSERT_TRUE(
                strace.Attach(editors[0].Pid(), {"-e", "trace=write", "-e", "inject=write:delay_enter=100000"}, log))
                << strace.Error();
        }

        Reader reader(dir / ConfigName);
        ASSERT_TRUE(reader.HasRead()) << "the reader never read";
        editors[0].Send(Enter);
        if (held) {
            // Its new file is made under the lock, and stays while its writes
            // are held; or it is already saved.
            ASSERT_TRUE(editors[0].WaitUntil(
                [&] { return std::filesystem::exists(dir / SaveName) || ReadFile(dir / ConfigName) != OldConfig; },
                WaitMs))
                << "editor 0 did not begin its save" << Listing(dir);
        } else if (gapMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
        }
        editors[1].Send(Enter);
        for (PtySession& editor : editors) SaveOverIfAsked(editor);
        int codes[2] = {editors[0].WaitExit(WaitMs), editors[1].WaitExit(WaitMs)};
        reader.Stop();
        std::error_code ignored;
        std::filesystem::remove(log, ignored);
        std::filesystem::remove(log.string() + ".messages", ignored);

        EXPECT_EQ(codes[0], 0) << editors[0].ScreenText();
        EXPECT_EQ(codes[1], 0) << editors[1].ScreenText();
        auto config = ReadFile(dir / ConfigName);
        int last = config == Kept[0] ? 0 : config == Kept[1] ? 1 : -1;
        ASSERT_NE(last, -1) << "the configuration is neither editor's records:" << Listing(dir);
        EXPECT_EQ(ReadFile(dir / BackupName), Kept[1 - last]) << "the first save's records are the backup";
        EXPECT_NE(editors[last].Raw().find(ChangedNote), std::string::npos) << "the last writer says so";
        EXPECT_EQ(editors[1 - last].Raw().find(ChangedNote), std::string::npos);
        EXPECT_EQ(Names(dir), (std::set<std::string>{ConfigName, BackupName, LockName})) << Listing(dir);
        EXPECT_EQ(reader.Bad(), -2) << "a reader found a configuration of " << reader.Bad() << " bytes";
        ++Lasts[last];
    }

    int Lasts[2] = {0, 0};
};

TEST_F(ConcurrentSaves, TwoEditorsConfirmingAtOnceSaveOneAfterTheOther)
{
    for (int round = 0; round < 12 && !HasFatalFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Round(false, round % 3);
    }
}

TEST_F(ConcurrentSaves, ASaveHeldInItsWriteIsWaitedForAndTheOtherSaveFollows)
{
    for (int round = 0; round < 4 && !HasFatalFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Round(true, 0);
    }
    // The held save took the lock first every time.
    EXPECT_EQ(Lasts[1], 4);
}

}  // namespace
