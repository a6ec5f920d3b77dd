// SPDX-License-Identifier: MIT
// The time of a --set that changes one field and of one that changes
// nothing, against copying the file with cp and then running sync, all on
// the same disk and in one run: the three are taken in turn, round after
// round, so that each sees the same machine. Prints the medians and the
// ratios. Run:
//   build/bench/cli_write_bench [ROUNDS] [DIR]
// DIR (default: a scratch directory beside this program) must be on the
// disk to measure; it is emptied of what the run made when done.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/config_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs the command (looked up in PATH) in dir, its output thrown away;
// the milliseconds from the start to its end, or -1 when it failed.
double TimedRun(const fs::path& dir, const std::vector<std::string>& command)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    Clock::time_point start = Clock::now();
    pid_t pid;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status;
    waitpid(pid, &status, 0);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
    if (rounds < 1) rounds = 1;
    fs::path dir;
    std::string pattern = std::string(BENCH_DIR) + "/cli-write-XXXXXX";
    bool scratch = argc <= 2;
    if (scratch) {
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("cli_write_bench: mkdtemp");
            return 1;
        }
        dir = pattern;
    } else {
        dir = argv[2];
    }
    const std::string records = RecordBytes({"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "3", "n"}) +
                                RecordBytes({"C:\\BBS\\2", "LIST.TXT", "D:\\SWAP\\2", "SWAP2", "5", "y"});
    WriteFile(dir / "TOVALINE.CFG", records);
    WriteFile(dir / "cp-source.cfg", records);

    const std::string program = CONFIGMAKER_BINARY;
    std::vector<double> changed, unchanged, copied;
    bool failed = false;
    for (int round = 0; round < rounds && !failed; ++round) {
        // Record 1 holds "3" before an even round and "4" before an odd one:
        // this --set changes the field, and the next one sets what it holds.
        const std::string next = round % 2 == 0 ? "4" : "3";
        double change = TimedRun(dir, {program, "--set", "1.FilesToSwap=" + next});
        double same = TimedRun(dir, {program, "--set", "1.FilesToSwap=" + next});
        double cp = TimedRun(dir, {"cp", "cp-source.cfg", "cp-copy.cfg"});
        double sync = TimedRun(dir, {"sync"});
        failed = change < 0 || same < 0 || cp < 0 || sync < 0;
        changed.push_back(change);
        unchanged.push_back(same);
        copied.push_back(cp + sync);
    }
    // The last round's value is in the file: every change was saved.
    const std::string last = (rounds - 1) % 2 == 0 ? "4" : "3";
    std::string expected = records;
    expected.replace(0, 93, RecordBytes({"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", last, "n"}));
    if (!failed && ReadFile(dir / "TOVALINE.CFG") != expected) {
        std::fprintf(stderr, "cli_write_bench: TOVALINE.CFG does not hold the last value set\n");
        failed = true;
    }
    std::error_code ignored;
    for (const char* name : {"TOVALINE.CFG", "TL_CFG.BAK", "cp-source.cfg", "cp-copy.cfg"})
        fs::remove(dir / name, ignored);
    if (scratch) fs::remove(dir, ignored);
    if (failed) {
        std::fprintf(stderr, "cli_write_bench: a run failed\n");
        return 1;
    }

    double change = Median(changed), same = Median(unchanged), copy = Median(copied);
    std::printf("--set against cp + sync, %d rounds, medians in %s\n", rounds, dir.c_str());
    std::printf("  --set that changes one field  %8.2f ms  %5.2f x cp + sync\n", change, change / copy);
    std::printf("  --set that changes nothing    %8.2f ms  %5.2f x cp + sync\n", same, same / copy);
    std::printf("  cp of the file, then sync     %8.2f ms\n", copy);
    return 0;
}
