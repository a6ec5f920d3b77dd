// SPDX-License-Identifier: MIT
// The real program killed at each file operation of its save in turn, for
// each start state, with strace's fault injection: strace attaches once the
// save question is answered, and the Nth call of one system call gets a
// SIGKILL instead of running. After each kill, and after the next run has
// loaded and saved what was left, the files must still hold the
// configuration (save_states.h says exactly what may be seen).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "tests/end_to_end/save_states.h"

namespace {

using namespace SaveStates;

// The system calls that can touch a file; the ones the save makes on the
// configuration's directory are the kill points.
const char* const FileCalls =
    "openat,open,creat,read,write,pread64,pwrite64,readv,writev,lseek,fsync,fdatasync,sync_file_range,syncfs,"
    "close,unlink,unlinkat,rename,renameat,renameat2,link,linkat,symlink,symlinkat,readlink,readlinkat,"
    "fchmod,fchmodat,chmod,fchown,fchownat,chown,lchown,ftruncate,truncate,mkdir,mkdirat,newfstatat,fstat,"
    "stat,lstat,statx,access,faccessat,faccessat2,getdents64,fcntl,dup,dup2,dup3,copy_file_range,sendfile";

// A file system without hard links answers link() with EPERM, as vfat does.
// strace injects only into the calls it traces: link and linkat are traced
// in every run.
const char* const NoLinks = "inject=link,linkat:error=EPERM";

// One file operation of the save: the system call, which of its calls
// since strace attached it is, and the line strace wrote for it.
struct KillPoint {
    std::string Call;
    int Nth;
    std::string Line;
};

// The calls in a trace that touch the directory: by a name relative to it
// or by a descriptor open on a file in it.
std::vector<KillPoint> KillPoints(const std::string& trace, const std::filesystem::path& dir)
{
    std::vector<KillPoint> points;
    std::map<std::string, int> seen;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        size_t paren = line.find('(');
        if (paren == std::string::npos || line.rfind("---", 0) == 0 || line.rfind("+++", 0) == 0) continue;
        std::string call = line.substr(0, paren);
        int nth = ++seen[call];
        bool onDir = line.find("<" + dir.string()) != std::string::npos;
        bool relativeName = line.find("(\"") != std::string::npos && line.find("(\"/") == std::string::npos;
        if (onDir || relativeName) points.push_back({call, nth, line});
    }
    return points;
}

class SaveKilled : public ::testing::TestWithParam<StartState> {
protected:
    void TearDown() override
    {
        std::error_code ignored;
        for (const auto& d : dirs_) std::filesystem::remove_all(d, ignored);
    }

    std::filesystem::path FreshDir()
    {
        char pattern[] = "/tmp/configmaker-crash-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return {};
        dirs_.push_back(std::filesystem::canonical(pattern));
        Seed(dirs_.back(), GetParam());
        return dirs_.back();
    }

    // One run from start-up to the save, strace attached with these options
    // before the last Enter; the program's exit code (137 when killed).
    int RunSave(const std::filesystem::path& dir,
                std::vector<std::string> options,
                std::string& trace,
                bool linksFail = true)
    {
        const StartState& s = GetParam();
        if (s.NoLinks && linksFail) options.push_back("-e"), options.push_back(NoLinks);
        PtySession session;
        {
            // LeakSanitizer cannot work in a traced program (a sanitizer build's
            // leak check would end it with 1); the untraced runs keep it.
            const char* asan = getenv("ASAN_OPTIONS");
            std::string saved = asan != nullptr ? asan : "";
            setenv("ASAN_OPTIONS", (saved + ":detect_leaks=0").c_str(), 1);
            EXPECT_TRUE(Start(session, dir, CONFIGMAKER_BINARY)) << session.Error();
            if (asan != nullptr)
                setenv("ASAN_OPTIONS", saved.c_str(), 1);
            else
                unsetenv("ASAN_OPTIONS");
        }
        std::string stopped = UpToTheSave(session, s);
        EXPECT_EQ(stopped, "") << session.ScreenText();
        if (!stopped.empty()) return -1;
        Strace strace;
        std::filesystem::path log = dir.string() + ".trace";
        dirs_.push_back(log);
        dirs_.push_back(log.string() + ".messages");
        if (!strace.Attach(session.Pid(), options, log)) {
            ADD_FAILURE() << strace.Error();
            return -1;
        }
        session.Send(Enter);
        int code = session.WaitExit(WaitMs);
        if (code == -1) ADD_FAILURE() << "the save did not end\n" << session.ScreenText();
        trace = ReadFile(log).value_or("");
        return code;
    }

    std::vector<std::filesystem::path> dirs_;
};

TEST_P(SaveKilled, AtEachFileOperationTheConfigurationSurvives)
{
    const StartState& s = GetParam();

    // The save once to its end, every file call traced.
    std::filesystem::path dir = FreshDir();
    std::string trace;
    ASSERT_EQ(RunSave(dir, {"-y", "-e", std::string("trace=") + FileCalls}, trace), 0) << Listing(dir);
    ASSERT_EQ(CheckAfterKill(dir, s), "") << "an uninterrupted save" << Listing(dir);
    ASSERT_EQ(ReadFile(dir / ConfigName), New(s));
    EXPECT_EQ(NextRunSaves(dir, s, CONFIGMAKER_BINARY), "") << "after an uninterrupted save" << Listing(dir);
    std::vector<KillPoint> points = KillPoints(trace, dir);
    ASSERT_GE(points.size(), 4u) << "too few file operations in the trace:\n" << trace;

    for (const KillPoint& p : points) printf("%s %d %s\n", p.Call.c_str(), p.Nth, p.Line.c_str());
    for (const KillPoint& p : points) {
        SCOPED_TRACE("killed at " + p.Line);
        std::filesystem::path killed = FreshDir();
        std::string ignored;
        // Without hard links, a link call is killed as it fails.
        bool failingLink = s.NoLinks && (p.Call == "link" || p.Call == "linkat");
        ASSERT_TRUE(!failingLink || p.Nth == 1) << "a second link call would not fail";
        std::string when =
            "inject=" + p.Call + (failingLink ? ":error=EPERM" : "") + ":signal=SIGKILL:when=" + std::to_string(p.Nth);
        int code = RunSave(killed, {"-e", "trace=link,linkat," + p.Call, "-e", when}, ignored, !failingLink);
        ASSERT_EQ(code, 128 + SIGKILL) << "the kill did not land: the save is not the same each time";
        EXPECT_EQ(CheckAfterKill(killed, s), "") << Listing(killed);
        EXPECT_EQ(NextRunSaves(killed, s, CONFIGMAKER_BINARY), "") << Listing(killed);
    }
}

INSTANTIATE_TEST_SUITE_P(StartStates,
                         SaveKilled,
                         ::testing::ValuesIn(AllStartStates),
                         [](const ::testing::TestParamInfo<StartState>& instance) { return instance.param.Name; });

}  // namespace
