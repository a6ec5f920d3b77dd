// SPDX-License-Identifier: MIT
// Four writers saving in one directory at random moments, round after
// round: two editors on pseudo-terminals (one deletes record 3, the other
// adds an "X" to record 3's master path) and two `configmaker --set`
// scripts (one counts record 1's FilesToSwap up by one, the other record 2's
// SwapName), while a reader reads the configuration over and over. In two
// rounds of three the configuration is a shared file that two directories'
// TOVALINE.CFG link to: in one the writers are in those two, an editor and a
// script in each; in the other the scripts are, one in each, and the
// editors work in the shared file's own directory.
// An editor that finds another's save on the disk when it is confirmed
// asks whether to save over it, and is answered yes.
//
//   concurrent_soak ROUNDS [PROCESSES] [SEED]
//
// After each round the outcome must be that of the four saves made one
// after the other in some order: each script read (its --json "before") what
// the save before it wrote, each editor said the file changed under it
// exactly when it was not first, TOVALINE.CFG is the last save's records and
// each directory's TL_CFG.BAK the records its own last save replaced;
// every writer ended with 0 and said nothing
// else on standard error; the reader never found the file short, and
// nothing is left in the directory. Prints how often each order came, and
// every round that broke; the exit code is 1 when any round broke.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <thread>

#include "tests/end_to_end/save_states.h"

using namespace SaveStates;

namespace {

using Clock = std::chrono::steady_clock;

const std::string Right = "\x1b[C";
// The note is searched for in an editor's raw terminal output. SerialOrder takes its presence to
// mean that another save came between that editor's load and its own save.
const char* const ChangedNote = "TOVALINE.CFG changed on disk during the edit";

// What decides between the writers' results: the record count, record 1's
// FilesToSwap, record 2's SwapName and whether record 3 has its "X".
struct Signature {
    // -1 stands for a file or a JSON array that could not be taken apart, which is different from
    // 0, a configuration without records. Two such signatures compare equal.
    int Count = -1;
    std::string Files, Swap;
    bool Marked = false;
    bool operator==(const Signature&) const = default;
};

// For the report only: three records with FilesToSwap 2, SwapName S7 and the mark give "3/2/S7/X".
std::string Shown(const Signature& s)
{
    if (s.Count < 0) return "(none)";
    return std::to_string(s.Count) + "/" + s.Files + "/" + s.Swap + (s.Marked ? "/X" : "");
}

// Reads a string stored as a length byte at offset at, followed by its characters. The length is
// cut to the bytes that are left, so a damaged length cannot read past the end, and an offset
// outside the data gives "".
std::string Field(const std::string& bytes, size_t at)
{
    if (at >= bytes.size()) return "";
    // The cast keeps a length above 127 from turning negative where char is signed.
    return bytes.substr(at + 1, std::min<size_t>(uint8_t(bytes[at]), bytes.size() - at - 1));
}

// A whole file, or Count -1 for anything that is not whole records.
Signature OfFile(const std::optional<std::string>& bytes)
{
    Signature s;
    // A record takes 93 bytes and a round has at most three: 186 bytes are two records, while 100
    // bytes or 372 keep Count at -1.
    if (!bytes || bytes->size() % 93 != 0 || bytes->size() > 3 * 93) return s;
    s.Count = int(bytes->size() / 93);
    if (s.Count >= 1) s.Files = Field(*bytes, 88);
    // Record 2 starts at byte 93 and its SwapName 79 bytes into it, so the length byte is at 172.
    // The Count tests keep these offsets within the file.
    if (s.Count >= 2) s.Swap = Field(*bytes, 93 + 79);
    // Record 3 starts at byte 186 with its master path. Start3 gives it C:\THIRD, so THIRDX
    // appears only once the marking editor's "X" has been added.
    s.Marked = s.Count == 3 && Field(*bytes, 2 * 93).find("THIRDX") != std::string::npos;
    return s;
}

// Finds a string value by plain text search, not by parsing. It depends on exactly one space after
// the colon and undoes no escapes, so a value holding a quote would be cut short. A missing key
// gives "".
std::string JsonValue(const std::string& record, const std::string& key)
{
    size_t at = record.find("\"" + key + "\": \"");
    if (at == std::string::npos) return "";
    // Skips the key and the five characters around it: two quotes, the colon, the space and the
    // value's opening quote.
    at += key.size() + 5;
    return record.substr(at, record.find('"', at) - at);
}

// The records of --json's "before" or "after".
Signature OfJson(const std::string& json, const std::string& which)
{
    Signature s;
    size_t from = json.find("\"" + which + "\": [");
    if (from == std::string::npos) return s;
    // The first closing bracket ends the array and the first closing brace ends a record, so this
    // works only for flat records whose values hold neither character.
    size_t to = json.find(']', from);
    std::vector<std::string> records;
    for (size_t at = json.find('{', from); at != std::string::npos && at < to; at = json.find('{', at + 1))
        records.push_back(json.substr(at, json.find('}', at) - at));
    s.Count = int(records.size());
    if (s.Count >= 1) s.Files = JsonValue(records[0], "FilesToSwap");
    if (s.Count >= 2) s.Swap = JsonValue(records[1], "SwapName");
    s.Marked = s.Count == 3 && JsonValue(records[2], "MasterPath").find("THIRDX") != std::string::npos;
    return s;
}

// What the two scripts' fields hold at the start of a round and what the scripts set them to.
struct RoundValues {
    std::string Files, NextFiles, Swap, NextSwap;
};

// Round 7 gives FilesToSwap 2 to 3 and SwapName S7 to S8. The next value differs from the first in
// every round, otherwise a script's save could not be told from no save at all.
RoundValues ValuesFor(int round)
{
    return {std::to_string(round % 5),
            std::to_string(round % 5 + 1),
            "S" + std::to_string(round % 10000),
            "S" + std::to_string(round % 10000 + 1)};
}

// The round's first TOVALINE.CFG. The fixed values are the same in every round; only record 1's
// FilesToSwap and record 2's SwapName vary.
std::string Start3(const RoundValues& v)
{
    auto record = [&](const char* path, const std::string& files, const std::string& swap) {
        return RecordBytes({path, "MASTER.DAT", "D:\\SWAP", swap, files, "n"});
    };
    return record("C:\\FIRST", v.Files, "S") + record("C:\\SECOND", "3", v.Swap) + record("C:\\THIRD", "3", "S");
}

// The order matters: the editors come first, so that w < 2 means an editor and also indexes
// OneRound's editors, and the loop over the scripts starts at wFiles. WriterNames follows the same
// order.
enum Writer { wDeleting, wMarking, wFiles, wSwap, WriterCount };
const char* const WriterNames[] = {"delete", "mark", "files", "swap"};

// Code stays -1 until the writer has been waited for. Err stays empty for an editor, whose
// messages all arrive on its terminal.
struct Outcome {
    int Code = -1;
    std::string Out, Err;  // a script's; an editor's terminal output in Out
};

// The writer's records when the save before it left prev.
Signature After(Writer w, const Signature& prev, const Signature& start, const RoundValues& v)
{
    Signature s = prev;
    switch (w) {
    case wDeleting:
        // An editor writes back everything it loaded before the first save, so it discards what
        // the scripts changed meanwhile. In round 7, a save by the files script gives 3/3/S7, and
        // the delete after it gives 2/2/S7.
        s = start;
        s.Count = 2;
        s.Marked = false;
        break;
    case wMarking:
        s = start;
        s.Marked = true;
        break;
    case wFiles:
        // A script reads the file afresh and changes one field, so the record count, the mark and
        // the other script's value carry over from prev.
        s.Files = v.NextFiles;
        break;
    case wSwap:
        s.Swap = v.NextSwap;
        break;
    default:
        break;
    }
    return s;
}

// Where each writer runs, by the round's layout: all in one directory (0);
// through the links of one/ (0) and two/ (1), the deleting editor and the
// FilesToSwap script in one/; or the editors in shared/ (2) and the scripts
// through the links.
enum Layout { lyOneDirectory, lyAllThroughLinks, lyScriptsThroughLinks, LayoutCount };
constexpr int DirectoryOf[LayoutCount][WriterCount] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {2, 2, 0, 1}};
constexpr int Places = 3;

// An order of the saves that explains everything seen, as "delete files
// ...", or "" when there is none: backups[d] is directory d's TL_CFG.BAK.
std::string SerialOrder(const Outcome (&o)[WriterCount],
                        const Signature& start,
                        const Signature& config,
                        const Signature (&backups)[Places],
                        const int (&directoryOf)[WriterCount],
                        const RoundValues& v)
{
    std::vector<int> order{wDeleting, wMarking, wFiles, wSwap};
    do {
        Signature prev = start;
        Signature replaced[Places] = {start, start, start};
        bool wrote[Places] = {false, false, false};
        bool fits = true;
        for (size_t i = 0; i < order.size() && fits; ++i) {
            Writer w = Writer(order[i]);
            if (w == wFiles || w == wSwap) {
                fits = OfJson(o[w].Out, "before") == prev && OfJson(o[w].Out, "after") == After(w, prev, start, v);
            } else {
                bool noted = o[w].Out.find(ChangedNote) != std::string::npos;
                fits = noted == (i > 0);
            }
            replaced[directoryOf[w]] = prev;
            wrote[directoryOf[w]] = true;
            prev = After(w, prev, start, v);
        }
        for (int d = 0; d < Places; ++d) fits = fits && (!wrote[d] || replaced[d] == backups[d]);
        if (fits && prev == config) {
            std::string text;
            for (int w : order) text += std::string(text.empty() ? "" : " ") + WriterNames[w];
            return text;
        }
    } while (std::next_permutation(order.begin(), order.end()));
    return "";
}

// Reads a script's output file and deletes it, as it lies beside the round's directory and is not
// removed with it. A file that is missing reads as "".
std::string Slurp(const std::filesystem::path& file)
{
    std::string text = ReadFile(file).value_or("");
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return text;
}

// Starts one script without waiting for it, so that the saves can overlap. OneRound collects the
// exit status and the files out.out and out.err.
pid_t SpawnScript(const std::filesystem::path& dir, const std::string& setting, const std::string& out)
{
    pid_t pid = fork();
    if (pid == 0) {
        int o = open((out + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open((out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(o, 1);
        dup2(e, 2);
        execl(CONFIGMAKER_BINARY,
              CONFIGMAKER_BINARY,
              "-C",
              dir.c_str(),
              "--set",
              setting.c_str(),
              "--json",
              static_cast<char*>(nullptr));
        // Reached only when the program could not be executed. It ends the child at once, before
        // it can go on running the test as a second copy, and shows up as exit code 127.
        _exit(127);
    }
    return pid;
}

// The editors' dialogues, one Enter short of the save.
std::string Prepare(PtySession& session, Writer w)
{
    // Three records on the screen prove that the editor has loaded the start file. After relies on
    // this when it takes start as the basis of an editor's save.
    if (!session.WaitForText(RecordsShown(3), WaitMs)) return "no editor at start-up";
    if (!Step(session, Right + Enter, "Record Number =  2") || !Step(session, Right + Enter, "Record Number =  3"))
        return "no third record";
    if (w == wDeleting) {
        // The delete is confirmed by the record count on the screen before the dialogue goes on.
        if (!Step(session, Left + Down + Enter, RecordsShown(2))) return "the delete did not happen";
    } else {
        session.Send(Enter);
        session.WaitQuiet(30, 1000);
        session.Send("X" + Enter);
        for (int i = 0; i < 6; ++i) session.Send(Enter);
        session.WaitQuiet(30, 1000);
    }
    if (!Step(session, Esc, "[ quit & save ]")) return "no save & quit";
    if (!Step(session, Enter, "are you shure you want to quit?")) return "no save question";
    // Answers the question but leaves out the Enter that completes it. OneRound sends that one at
    // the editor's drawn moment.
    session.Send("y");
    session.WaitQuiet(30, 1000);
    return "";
}

struct Figures {
    int Rounds = 0;
    int LinkedRounds = 0;                   // rounds with writers in two directories linked to one shared file
    int LinksCut = 0;                       // broken linked rounds where a directory's link became a file of its own
    int BrokenIn[LayoutCount] = {0, 0, 0};  // broken rounds by layout
    int Broken = 0;
    int Reads = 0;
    int BothScripts = 0;  // rounds whose file ends with both scripts' changes
    std::map<std::string, int> Orders;
    std::vector<std::string> Problems;
};

void OneRound(int round, std::mt19937& random, Figures& f)
{
    char pattern[] = "/tmp/configmaker-collide-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        f.Problems.push_back("mkdtemp failed");
        ++f.Broken;
        return;
    }
    const std::filesystem::path dir = std::filesystem::canonical(pattern);
    const RoundValues v = ValuesFor(round);
    const std::string start = Start3(v);
    // A linked round: one/ and two/ link to shared/TOVALINE.CFG.
    const Layout layout = Layout(round % LayoutCount);
    const bool linked = layout != lyOneDirectory;
    const int(&directoryOf)[WriterCount] = DirectoryOf[layout];
    std::filesystem::path places[Places] = {dir, dir, dir};
    std::filesystem::path config = dir / ConfigName;
    if (linked) {
        places[0] = dir / "one";
        places[1] = dir / "two";
        places[2] = dir / "shared";
        config = places[2] / ConfigName;
        std::filesystem::create_directory(places[2]);
        for (int d = 0; d < 2; ++d) {
            std::filesystem::create_directory(places[d]);
            std::filesystem::create_symlink("../shared/TOVALINE.CFG", places[d] / ConfigName);
        }
        ++f.LinkedRounds;
    }
    for (int d = 0; d < Places; ++d) WriteFile(places[d] / BackupName, OldBackup);
    WriteFile(config, start);
    const Signature startSig = OfFile(start);
    std::string problem;

    PtySession editors[2];
    for (int e = 0; e < 2 && problem.empty(); ++e)
        if (!Start(editors[e], places[directoryOf[e]], CONFIGMAKER_BINARY))
            problem = "cannot start an editor: " + editors[e].Error();
    for (int e = 0; e < 2 && problem.empty(); ++e) {
        problem = Prepare(editors[e], Writer(e));
        if (!problem.empty()) problem += "\n" + editors[e].ScreenText();
    }

    Outcome o[WriterCount];
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::string badRead;
    std::thread reader;
    if (problem.empty()) {
        // The four saves begin at random moments within a few milliseconds.
        int windowUs = std::uniform_int_distribution<int>(0, 30000)(random);
        std::vector<std::pair<int, Writer>> moments;
        for (int w = 0; w < WriterCount; ++w)
            moments.push_back({std::uniform_int_distribution<int>(0, windowUs)(random), Writer(w)});
        std::sort(moments.begin(), moments.end());
        reader = std::thread([&] {
            while (!stop) {
                Signature s = OfFile(ReadFile(config));
                ++reads;
                if (s.Count < 0 && badRead.empty()) badRead = "a reader found TOVALINE.CFG missing or short";
            }
        });
        pid_t scripts[WriterCount] = {-1, -1, -1, -1};
        auto begin = Clock::now();
        for (const auto& [at, w] : moments) {
            std::this_thread::sleep_until(begin + std::chrono::microseconds(at));
            if (w == wDeleting || w == wMarking)
                editors[w].Send(Enter);
            else
                scripts[w] = SpawnScript(places[directoryOf[w]],
                                         w == wFiles ? "1.FilesToSwap=" + v.NextFiles : "2.SwapName=" + v.NextSwap,
                                         dir.string() + "." + WriterNames[w]);
        }
        for (PtySession& editor : editors) SaveOverIfAsked(editor);
        for (int e = 0; e < 2; ++e) {
            o[e].Code = editors[e].WaitExit(WaitMs);
            o[e].Out = editors[e].Raw();
        }
        for (int w = wFiles; w < WriterCount; ++w) {
            int status = 0;
            waitpid(scripts[w], &status, 0);
            o[w].Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            o[w].Out = Slurp(dir.string() + "." + WriterNames[w] + ".out");
            o[w].Err = Slurp(dir.string() + "." + WriterNames[w] + ".err");
        }
        stop = true;
        reader.join();
        f.Reads += reads;

        for (int w = 0; w < WriterCount && problem.empty(); ++w) {
            if (o[w].Code != 0)
                problem = std::string(WriterNames[w]) + " ended with " + std::to_string(o[w].Code) + ": " + o[w].Err +
                          (w < 2 ? editors[w].ScreenText() : "");
            else if (!o[w].Err.empty())
                problem = std::string(WriterNames[w]) + " succeeded and said: " + o[w].Err;
            else if (w < 2 && (o[w].Out.find("cannot") != std::string::npos ||
                               o[w].Out.find("Runtime error") != std::string::npos))
                problem = std::string(WriterNames[w]) + " succeeded and reported a failure";
        }
        if (problem.empty()) problem = badRead;
        Signature saved = OfFile(ReadFile(config));
        Signature backups[Places];
        for (int d = 0; d < Places; ++d) backups[d] = OfFile(ReadFile(places[d] / BackupName));
        std::set<std::string> expected{ConfigName, BackupName, LockName};
        if (linked)
            expected = {"one",
                        "one/TOVALINE.CFG",
                        "one/TL_CFG.BAK",
                        "two",
                        "two/TOVALINE.CFG",
                        "two/TL_CFG.BAK",
                        "shared",
                        "shared/TOVALINE.CFG",
                        "shared/TL_CFG.BAK",
                        std::string("shared/") + LockName};
        if (problem.empty() && Names(dir) != expected) problem = "files left behind:" + Listing(dir);
        if (problem.empty()) {
            std::string order = SerialOrder(o, startSig, saved, backups, directoryOf, v);
            if (order.empty()) {
                problem = std::string(linked ? "linked: " : "") + "no order of the four saves gives TOVALINE.CFG " +
                          Shown(saved) + " and TL_CFG.BAK " + Shown(backups[0]) +
                          (linked ? " and " + Shown(backups[1]) + " and " + Shown(backups[2]) : "") +
                          "; the scripts read " + Shown(OfJson(o[wFiles].Out, "before")) + " and " +
                          Shown(OfJson(o[wSwap].Out, "before")) + "; the editors noted a change: " +
                          (o[wDeleting].Out.find(ChangedNote) != std::string::npos ? "yes" : "no") + ", " +
                          (o[wMarking].Out.find(ChangedNote) != std::string::npos ? "yes" : "no");
            } else {
                ++f.Orders[order];
                if (saved.Files == v.NextFiles && saved.Swap == v.NextSwap) ++f.BothScripts;
            }
        }
    }
    ++f.Rounds;
    if (!problem.empty() && linked &&
        (!std::filesystem::is_symlink(places[0] / ConfigName) ||
         !std::filesystem::is_symlink(places[1] / ConfigName))) {
        ++f.LinksCut;
        problem = "a link to the shared file became a file of its own; " + problem;
    }
    if (!problem.empty()) {
        ++f.Broken;
        ++f.BrokenIn[layout];
        f.Problems.push_back("round " + std::to_string(round) + ": " + problem);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 1000;
    int processes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    unsigned seed = argc > 3 ? unsigned(std::strtoul(argv[3], nullptr, 10)) : unsigned(time(nullptr));
    printf("concurrent soak: %d rounds of two editors and two --set scripts in %d process(es), seed %u, program %s\n",
           rounds,
           processes,
           seed,
           CONFIGMAKER_BINARY);
    fflush(stdout);

    // Each process reports on a pipe: "R rounds broken reads both-scripts linked links-cut broken-by-layout...", "O order",
    // "P problem" (a problem's lines joined by " | ").
    int fds[2];
    if (pipe(fds) != 0) return 2;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            FILE* out = fdopen(fds[1], "w");
            std::mt19937 random(seed + unsigned(p) * 7919u);
            Figures f;
            for (int r = p; r < rounds; r += processes) OneRound(r, random, f);
            fprintf(out,
                    "R %d %d %d %d %d %d %d %d %d\n",
                    f.Rounds,
                    f.Broken,
                    f.Reads,
                    f.BothScripts,
                    f.LinkedRounds,
                    f.LinksCut,
                    f.BrokenIn[0],
                    f.BrokenIn[1],
                    f.BrokenIn[2]);
            for (const auto& [order, count] : f.Orders) fprintf(out, "O %d %s\n", count, order.c_str());
            for (std::string problem : f.Problems) {
                std::replace(problem.begin(), problem.end(), '\n', '|');
                fprintf(out, "P %s\n", problem.c_str());
            }
            fclose(out);
            _exit(0);
        }
        children.push_back(child);
    }
    close(fds[1]);

    Figures all;
    FILE* in = fdopen(fds[0], "r");
    static char line[65536];
    while (fgets(line, sizeof line, in) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        int a, b, c, d, e, g, l[LayoutCount];
        if (sscanf(text.c_str(), "R %d %d %d %d %d %d %d %d %d", &a, &b, &c, &d, &e, &g, &l[0], &l[1], &l[2]) == 9) {
            all.LinksCut += g;
            for (int k = 0; k < LayoutCount; ++k) all.BrokenIn[k] += l[k];
            all.Rounds += a;
            all.Broken += b;
            all.Reads += c;
            all.BothScripts += d;
            all.LinkedRounds += e;
        } else if (text.rfind("O ", 0) == 0) {
            size_t space = text.find(' ', 2);
            all.Orders[text.substr(space + 1)] += std::atoi(text.c_str() + 2);
        } else if (text.rfind("P ", 0) == 0) {
            all.Problems.push_back(text.substr(2));
        }
    }
    for (pid_t c : children) waitpid(c, nullptr, 0);

    std::vector<std::pair<int, std::string>> orders;
    for (const auto& [order, count] : all.Orders) orders.push_back({count, order});
    std::sort(orders.rbegin(), orders.rend());
    printf("orders of the saves (first to last), %zu of 24 seen:\n", orders.size());
    for (const auto& [count, order] : orders) printf("  %5d x %s\n", count, order.c_str());
    int firstEditor = 0;
    for (const auto& [count, order] : orders)
        if (order.rfind("delete", 0) == 0 || order.rfind("mark", 0) == 0) firstEditor += count;
    printf(
        "rounds %d (%d of them with writers in two directories linked to one shared file), an editor saved first "
        "in %d, both "
        "scripts' changes in the final file in %d, the reader read %d times, broken %d (%d of them with a link "
        "become a file of its own)\n",
        all.Rounds,
        all.LinkedRounds,
        firstEditor,
        all.BothScripts,
        all.Reads,
        all.Broken,
        all.LinksCut);
    printf(
        "broken by layout: one directory %d, all writers through the links %d, the scripts through the links and "
        "the editors beside the shared file %d\n",
        all.BrokenIn[lyOneDirectory],
        all.BrokenIn[lyAllThroughLinks],
        all.BrokenIn[lyScriptsThroughLinks]);
    for (const std::string& p : all.Problems) printf("broken: %s\n", p.c_str());
    return all.Broken == 0 && all.Rounds == rounds ? 0 : 1;
}
