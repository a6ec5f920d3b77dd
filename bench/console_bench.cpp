// Measures the terminal console on a pseudo-terminal, all in one run: output
// bytes for a full repaint, a highlight move and a typed character, the Esc
// latency, CPU while idle, and the time to the first full screen against a
// trivial program's first line. Prints the figures beside their aims.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/terminal/cp437.h"
#include "platform/terminal/key_decoder.h"
#include "support/pty_session.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* LastText = "Enter keeps what was typed";
constexpr int QuietMs = 150;
constexpr int TimeoutMs = 5000;

double MsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string Term = "xterm-256color";

PtyOptions Options(const char* program)
{
    PtyOptions o;
    o.Program = std::string(BENCH_DIR) + "/" + program;
    o.Term = Term;
    o.Env = {"LC_ALL=C.UTF-8"};
    return o;
}

// CPU time the process has used, in nanoseconds.
long long CpuNs(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    in >> ns;
    return ns;
}

// The bytes of the 80 x 25 screen's characters as UTF-8: all cells, and the
// non-blank ones only.
void CharacterBytes(const PtySession& s, size_t& all, size_t& nonBlank)
{
    all = nonBlank = 0;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            char32_t ch = s.Cell(r, c).Char;
            char buf[4];
            size_t n = size_t(EncodeUtf8(ch == 0 ? U' ' : ch, buf));
            all += n;
            if (ch != 0 && ch != U' ') nonBlank += n;
        }
}

size_t BytesFor(PtySession& s, const char* keys)
{
    s.ClearRaw();
    s.Send(keys);
    s.WaitQuiet(QuietMs, TimeoutMs);
    return s.Raw().size();
}

double MsToText(PtySession& s, const PtyOptions& o, const char* text)
{
    auto start = Clock::now();
    if (!s.Start(o) || !s.WaitForText(text, TimeoutMs)) return -1;
    return MsBetween(start, Clock::now());
}

const char* Verdict(bool ok) { return ok ? "ok" : "MISSED"; }

// The program's last form line: once it shows, the first screen is complete.
constexpr const char* ProgramLastText = "Is the above record correct?";

PtyOptions ProgramOptions(const std::string& workDir)
{
    PtyOptions o;
    o.Program = CONFIGMAKER_BINARY;
    o.Term = Term;
    o.Env = {"LC_ALL=C.UTF-8"};
    o.WorkDir = workDir;
    return o;
}

// Cells a repaint has to draw on a screen cleared to black: anything but a
// blank on the black or default background.
size_t VisibleCellBytes(const PtySession& s)
{
    size_t bytes = 0;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            ScreenCell cell = s.Cell(r, c);
            bool blank = cell.Char == 0 || cell.Char == U' ';
            if (blank && (cell.Bg == -1 || cell.Bg == 0) && !cell.Reverse) continue;
            char buf[4];
            bytes += size_t(EncodeUtf8(blank ? U' ' : cell.Char, buf));
        }
    return bytes;
}

// The same figures for ConfigMaker itself, in an empty directory: its title
// and editor screen, the command bar's highlight, typing into the first field.
void MeasureProgram()
{
    char dir[] = "/tmp/configmaker-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) return;
    PtySession s;
    if (!s.Start(ProgramOptions(dir)) || !s.WaitForText(ProgramLastText, TimeoutMs)) {
        std::fprintf(stderr, "the program's screen did not show: %s\n", s.Error().c_str());
        return;
    }
    s.WaitQuiet(QuietMs, TimeoutMs);
    size_t first = s.Raw().size();
    size_t charsAll = 0, charsNonBlank = 0;
    CharacterBytes(s, charsAll, charsNonBlank);
    size_t visible = VisibleCellBytes(s);

    s.Resize(30, 100);
    s.WaitQuiet(QuietMs, TimeoutMs);
    s.ClearRaw();
    s.Resize(25, 80);
    s.WaitQuiet(QuietMs, TimeoutMs);
    size_t repaint = s.Raw().size();

    // "[ edit record ]" loses the highlight, "[ next record ]" takes it:
    // 30 glyphs change colour.
    size_t highlight = BytesFor(s, "\x1b[C");
    constexpr size_t HighlightMinimum = 30;
    BytesFor(s, "\x1b[D");
    BytesFor(s, "\r");
    size_t typedFirst = BytesFor(s, "C");
    size_t typed = BytesFor(s, ":");

    // Esc ends the field like Enter: the cursor goes to the next field's row.
    auto start = Clock::now();
    s.Send("\x1b");
    bool moved = s.WaitUntil([&] { return s.Cursor().Row == 16; }, TimeoutMs);
    double escMs = MsBetween(start, Clock::now());

    long long cpuBefore = CpuNs(s.Pid());
    auto idleStart = Clock::now();
    s.Pump(5000);
    double idleMs = MsBetween(idleStart, Clock::now());
    long long cpuAfter = CpuNs(s.Pid());
    double idlePercent = cpuBefore < 0 ? -1 : 100.0 * double(cpuAfter - cpuBefore) / (idleMs * 1e6);
    s.Send("\x03");  // Ctrl-C: nothing is saved
    s.WaitExit(TimeoutMs);

    std::vector<double> trivialMs, screenMs;
    for (int i = 0; i < 25; ++i) {
        PtySession t;
        trivialMs.push_back(MsToText(t, Options("first_line"), "first line"));
        t.WaitExit(TimeoutMs);
        PtySession p;
        screenMs.push_back(MsToText(p, ProgramOptions(dir), ProgramLastText));
        p.Send("\x03");
        p.WaitExit(TimeoutMs);
    }
    rmdir(dir);
    double trivial = Median(trivialMs);
    double screen = Median(screenMs);

    std::printf("\nConfigMaker itself (title and editor, empty directory)\n");
    std::printf("first screen:     %zu bytes, with the terminal set-up\n", first);
    std::printf("full repaint:     %zu bytes; characters %zu bytes (all cells), %zu (non-blank), %zu (non-blank or "
                "coloured): %.2f x / %.2f x / %.2f x  aim < 1.3 x  %s\n",
                repaint, charsAll, charsNonBlank, visible, double(repaint) / double(charsAll),
                double(repaint) / double(charsNonBlank), double(repaint) / double(visible),
                Verdict(double(repaint) / double(visible) < 1.3));
    std::printf("highlight move:   %zu bytes, minimum %zu for the changed cells            aim < 75     %s\n",
                highlight, HighlightMinimum, Verdict(highlight < 75));
    std::printf("typed character:  %zu bytes (floor 1; the first, with its colour change: %zu)  aim < 4      %s\n",
                typed, typedFirst, Verdict(typed < 4));
    if (moved) std::printf("Esc latency:      %.1f ms (decoder timeout %d ms)\n", escMs, EscTimeoutMs);
    std::printf("idle CPU:         %.3f %% of a core over %.1f s                           aim < 1 %%    %s\n",
                idlePercent, idleMs / 1000, Verdict(idlePercent >= 0 && idlePercent < 1));
    std::printf("first screen:     %.1f ms against %.1f ms for a one-line program: %.2f x  aim < 1.5 x  %s\n",
                screen, trivial, screen / trivial, Verdict(screen / trivial < 1.5));
}

}  // namespace

// console_bench [TERM]: xterm-256color unless given.
int main(int argc, char** argv)
{
    if (argc > 1) Term = argv[1];
    PtySession s;
    if (!s.Start(Options("bench_screen_driver")) || !s.WaitForText(LastText, TimeoutMs)) {
        std::fprintf(stderr, "the benchmark screen did not show: %s\n", s.Error().c_str());
        return 1;
    }
    s.WaitQuiet(QuietMs, TimeoutMs);
    size_t charsAll = 0, charsNonBlank = 0;
    CharacterBytes(s, charsAll, charsNonBlank);

    // A resize repaints the whole screen, as after a SIGWINCH or a resume;
    // the repaint measured is the one back at 80 x 25.
    s.Resize(30, 100);
    s.WaitQuiet(QuietMs, TimeoutMs);
    s.ClearRaw();
    s.Resize(25, 80);
    s.WaitQuiet(QuietMs, TimeoutMs);
    size_t repaint = s.Raw().size();

    size_t highlight = BytesFor(s, "l");
    constexpr size_t HighlightMinimum = 32;  // two labels of 16 one-byte glyphs
    // The first character after the highlight move also switches colours
    // back to the field's; the next ones are what typing costs.
    size_t typedFirst = BytesFor(s, "x");
    size_t typed = BytesFor(s, "x");

    std::vector<double> escMs;
    for (int i = 1; i <= 5; ++i) {
        auto start = Clock::now();
        s.Send("\x1b");
        std::string shown = "keys " + std::to_string(i);
        if (!s.WaitForText(shown, TimeoutMs)) break;
        escMs.push_back(MsBetween(start, Clock::now()));
    }

    long long cpuBefore = CpuNs(s.Pid());
    auto idleStart = Clock::now();
    s.Pump(5000);
    double idleMs = MsBetween(idleStart, Clock::now());
    long long cpuAfter = CpuNs(s.Pid());
    double idlePercent = cpuBefore < 0 ? -1 : 100.0 * double(cpuAfter - cpuBefore) / (idleMs * 1e6);
    s.Send("q");
    s.WaitExit(TimeoutMs);

    std::vector<double> trivialMs, screenMs;
    for (int i = 0; i < 25; ++i) {
        PtySession t;
        trivialMs.push_back(MsToText(t, Options("first_line"), "first line"));
        t.WaitExit(TimeoutMs);
        PtySession p;
        screenMs.push_back(MsToText(p, Options("bench_screen_driver"), LastText));
        p.Send("q");
        p.WaitExit(TimeoutMs);
    }
    double trivial = Median(trivialMs);
    double screen = Median(screenMs);

    double repaintRatio = double(repaint) / double(charsAll);
    std::printf("Terminal console on a pseudo-terminal (TERM=%s, UTF-8)\n", Term.c_str());
    std::printf("full repaint:     %zu bytes for %zu bytes of characters (%zu non-blank): %.2f x  aim < 1.3 x  %s\n",
                repaint, charsAll, charsNonBlank, repaintRatio, Verdict(repaintRatio < 1.3));
    std::printf("highlight move:   %zu bytes, minimum %zu for the changed cells            aim < 75     %s\n",
                highlight, HighlightMinimum, Verdict(highlight < 75));
    std::printf("typed character:  %zu bytes (floor 1; the first, with its colour change: %zu)  aim < 4      %s\n",
                typed, typedFirst, Verdict(typed < 4));
    if (!escMs.empty())
        std::printf("Esc latency:      %.1f ms median of %zu (decoder timeout %d ms)\n", Median(escMs), escMs.size(),
                    EscTimeoutMs);
    std::printf("idle CPU:         %.3f %% of a core over %.1f s                           aim < 1 %%    %s\n",
                idlePercent, idleMs / 1000, Verdict(idlePercent >= 0 && idlePercent < 1));
    std::printf("first screen:     %.1f ms against %.1f ms for a one-line program: %.2f x  aim < 1.5 x  %s\n",
                screen, trivial, screen / trivial, Verdict(screen / trivial < 1.5));
    MeasureProgram();
    return 0;
}
