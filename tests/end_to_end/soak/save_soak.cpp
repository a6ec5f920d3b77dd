// SPDX-License-Identifier: MIT
// The real program's save killed at random moments, many times: for each
// kill a start state is drawn, the program is driven on a pseudo-terminal
// to one Enter short of its save, and a SIGKILL follows that Enter after a
// random delay within the save's own duration (measured for each state
// first). The files are checked after the kill and after the next run has
// loaded and saved what was left (save_states.h says what may be seen).
//
//   save_soak KILLS [PROCESSES] [SEED]
//
// Prints, for each start state and in all, how many kills landed before the
// save had changed a file, while it was under way, or after the program had
// already ended, the file states seen after the kills, and every broken
// invariant. The exit code is 1 when any invariant broke.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>

#include "tests/end_to_end/save_states.h"

using namespace SaveStates;

namespace {

using Clock = std::chrono::steady_clock;

const StartState* const States = AllStartStates;
constexpr int StateCount = sizeof AllStartStates / sizeof AllStartStates[0];

struct Figures {
    int Kills = 0;
    int Before = 0;  // every file still as at start-up
    int During = 0;  // some file changed, the program not yet ended
    int After = 0;   // the program had ended before the kill
    int Broken = 0;  // an invariant did not hold
};

std::filesystem::path FreshDir(const StartState& s)
{
    char pattern[] = "/tmp/configmaker-soak-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    std::filesystem::path dir = std::filesystem::canonical(pattern);
    Seed(dir, s);
    return dir;
}

// The process is gone or a zombie: its save has ended one way or another.
bool Ended(pid_t pid)
{
    auto stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    size_t close = stat->rfind(')');
    return close == std::string::npos || close + 2 >= stat->size() || (*stat)[close + 2] == 'Z';
}

// A short signature of the files, for the figures: what TOVALINE.CFG and
// TL_CFG.BAK hold and whether anything else lies about.
std::string Signature(const std::filesystem::path& dir, const StartState& s)
{
    auto name = [&](const std::optional<std::string>& bytes) -> std::string {
        if (!bytes) return "none";
        if (*bytes == OldConfig) return "old";
        if (*bytes == OldBackup) return "old-backup";
        if (*bytes == New(s)) return "new";
        return std::to_string(bytes->size()) + "-bytes";
    };
    bool locked = std::filesystem::exists(dir / LockName) || std::filesystem::exists(dir / "store" / LockName);
    size_t usual =
        1u + (std::filesystem::exists(dir / BackupName) ? 1u : 0u) + (s.Symlink ? 2u : 0u) + (locked ? 1u : 0u);
    return "cfg=" + name(ReadFile(dir / ConfigName)) + " bak=" + name(ReadFile(dir / BackupName)) +
           (Names(dir).size() > usual ? " +temp" : "");
}

struct Run {
    bool Ok;
    std::string Problem;
    pid_t Pid = -1;
};

// Drives a program in dir to one Enter short of the save (strace attached
// when links must fail), sends the Enter and calls then(pid).
template <typename Then>
int SaveWith(const std::filesystem::path& dir, const StartState& s, std::string& problem, Then then)
{
    PtySession session;
    {
        // LeakSanitizer cannot work in a traced program.
        const char* asan = getenv("ASAN_OPTIONS");
        std::string saved = asan != nullptr ? asan : "";
        if (s.NoLinks) setenv("ASAN_OPTIONS", (saved + ":detect_leaks=0").c_str(), 1);
        bool started = Start(session, dir, CONFIGMAKER_BINARY);
        if (s.NoLinks)
            asan != nullptr ? (void)setenv("ASAN_OPTIONS", saved.c_str(), 1) : (void)unsetenv("ASAN_OPTIONS");
        if (!started) {
            problem = "cannot start: " + session.Error();
            return -1;
        }
    }
    problem = UpToTheSave(session, s);
    if (!problem.empty()) return -1;
    Strace strace;
    std::filesystem::path log = dir.string() + ".trace";
    if (s.NoLinks && !strace.Attach(session.Pid(), NoLinksOptions, log)) {
        problem = strace.Error();
        return -1;
    }
    session.Send(Enter);
    then(session.Pid());
    int code = session.WaitExit(WaitMs);
    std::error_code ignored;
    std::filesystem::remove(log, ignored);
    std::filesystem::remove(log.string() + ".messages", ignored);
    return code;
}

// The save's duration from the last Enter, in microseconds: the median of
// a few uninterrupted runs.
int64_t SaveDuration(const StartState& s)
{
    std::vector<int64_t> times;
    for (int i = 0; i < 5; ++i) {
        std::filesystem::path dir = FreshDir(s);
        std::string problem;
        int64_t us = 0;
        int code = SaveWith(dir, s, problem, [&](pid_t pid) {
            auto start = Clock::now();
            while (!Ended(pid)) std::this_thread::sleep_for(std::chrono::microseconds(20));
            us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        });
        std::filesystem::remove_all(dir);
        if (code == 0) times.push_back(us);
    }
    if (times.empty()) return -1;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// One kill at a random moment; the figures and the problems it showed.
void KillOnce(
    const StartState& s, int64_t durationUs, std::mt19937& random, Figures& f, std::vector<std::string>& problems)
{
    std::filesystem::path dir = FreshDir(s);
    auto startFiles = Signature(dir, s);
    int64_t delayUs = std::uniform_int_distribution<int64_t>(0, durationUs + durationUs / 10)(random);
    bool endedFirst = false;
    std::string problem;
    int code = SaveWith(dir, s, problem, [&](pid_t pid) {
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        endedFirst = Ended(pid);
        kill(pid, SIGKILL);
    });
    ++f.Kills;
    std::string after = Signature(dir, s);
    if (code == -1) {
        problems.push_back(std::string(s.Name) + ": " + problem);
        ++f.Broken;
    } else {
        if (endedFirst)
            ++f.After;
        else if (after == startFiles)
            ++f.Before;
        else
            ++f.During;
        if (endedFirst && code != 0) problem = "the uninterrupted save ended with " + std::to_string(code);
        if (problem.empty()) problem = CheckAfterKill(dir, s);
        if (problem.empty()) problem = NextRunSaves(dir, s, CONFIGMAKER_BINARY);
        if (!problem.empty()) {
            ++f.Broken;
            problems.push_back(std::string(s.Name) + " after " + std::to_string(delayUs) + " us (" + after +
                               "): " + problem);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    printf("K %d %s\n", int(&s - States), after.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    int kills = argc > 1 ? std::atoi(argv[1]) : 1000;
    int processes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    unsigned seed = argc > 3 ? unsigned(std::strtoul(argv[3], nullptr, 10)) : unsigned(time(nullptr));
    printf("save soak: %d kills at random moments in %d process(es), seed %u, program %s\n",
           kills,
           processes,
           seed,
           CONFIGMAKER_BINARY);

    int64_t duration[StateCount];
    for (int i = 0; i < StateCount; ++i) {
        duration[i] = SaveDuration(States[i]);
        printf("  %-40s save takes %lld us\n", States[i].Name, static_cast<long long>(duration[i]));
    }
    fflush(stdout);

    // Each process reports its figures as lines on a pipe: "F state kills
    // before during after broken", "K state signature", "P problem".
    int fds[2];
    if (pipe(fds) != 0) return 2;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            dup2(fds[1], 1);
            std::mt19937 random(seed + unsigned(p) * 7919u);
            Figures figures[StateCount];
            std::vector<std::string> problems;
            for (int k = p; k < kills; k += processes) {
                int state = std::uniform_int_distribution<int>(0, StateCount - 1)(random);
                if (duration[state] < 0) {
                    ++figures[state].Kills;
                    ++figures[state].Broken;
                    problems.push_back(std::string(States[state].Name) + ": no uninterrupted save succeeds");
                    continue;
                }
                KillOnce(States[state], duration[state], random, figures[state], problems);
                fflush(stdout);
            }
            for (int i = 0; i < StateCount; ++i) {
                const Figures& f = figures[i];
                printf("F %d %d %d %d %d %d\n", i, f.Kills, f.Before, f.During, f.After, f.Broken);
            }
            for (const std::string& problem : problems) printf("P %s\n", problem.c_str());
            fflush(stdout);
            _exit(0);
        }
        children.push_back(child);
    }
    close(fds[1]);

    Figures total[StateCount];
    std::map<std::string, int> seen[StateCount];
    std::vector<std::string> problems;
    FILE* in = fdopen(fds[0], "r");
    char line[4096];
    while (fgets(line, sizeof line, in) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        int i, k, b, d, a, x;
        if (text.rfind("F ", 0) == 0 && sscanf(text.c_str(), "F %d %d %d %d %d %d", &i, &k, &b, &d, &a, &x) == 6) {
            total[i].Kills += k;
            total[i].Before += b;
            total[i].During += d;
            total[i].After += a;
            total[i].Broken += x;
        } else if (text.rfind("K ", 0) == 0) {
            int state = std::atoi(text.c_str() + 2);
            ++seen[state][text.substr(text.find(' ', 2) + 1)];
        } else if (text.rfind("P ", 0) == 0) {
            problems.push_back(text.substr(2));
        }
    }
    for (pid_t c : children) waitpid(c, nullptr, 0);

    Figures all;
    printf("%-40s %6s %7s %7s %7s %7s\n", "start state", "kills", "before", "during", "after", "broken");
    for (int i = 0; i < StateCount; ++i) {
        const Figures& f = total[i];
        printf("%-40s %6d %7d %7d %7d %7d\n", States[i].Name, f.Kills, f.Before, f.During, f.After, f.Broken);
        for (const auto& [signature, count] : seen[i]) printf("    %5d x %s\n", count, signature.c_str());
        all.Kills += f.Kills;
        all.Before += f.Before;
        all.During += f.During;
        all.After += f.After;
        all.Broken += f.Broken;
    }
    printf("%-40s %6d %7d %7d %7d %7d\n", "all", all.Kills, all.Before, all.During, all.After, all.Broken);
    for (const std::string& p : problems) printf("broken: %s\n", p.c_str());
    return all.Broken == 0 ? 0 : 1;
}
