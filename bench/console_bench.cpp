// SPDX-License-Identifier: MIT
// Measures the terminal console on a pseudo-terminal, all in one run: output
// bytes for a full repaint, a highlight move and a typed character, the Esc
// latency, CPU while idle, the time to the first full screen against a
// trivial program's first line (and the UTF-8 probe's cost in a C locale),
// and ConfigMaker under a flood of refused keys (a Ctrl-C behind them, a
// paste worked through, memory). Prints the figures beside their aims.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/pc/cp437.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/utf8_probe.h"
#include "tests/support/pty_session.h"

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

// What is measured, and the keys that make it happen.
struct Subject {
    const char* Title;
    PtyOptions Options;
    const char* LastText;                                  // on screen once the first screen is complete
    const char* HighlightKeys;                             // the highlight moves from one label to the next
    size_t HighlightMinimum;                               // glyphs of the two labels
    const char* BeforeTyping;                              // keys that bring up a field to type into
    const char* TypeKeys;                                  // two characters typed at the field's end
    std::function<bool(const PtySession&, int)> EscShown;  // the i-th Esc (1..5) has been acted on
    const char* EndKeys;
};

struct Figures {
    size_t FirstScreen, Repaint, CharsAll, CharsNonBlank, CharsVisible;
    size_t Highlight, TypedFirst, Typed;
    std::vector<double> EscMs;
    double IdlePercent, IdleMs;
    double StartMs, TrivialMs;
    double ProbeStartMs;   // the first screen in a C locale on a terminal that answers the UTF-8 probe
    double ToldStartMs;    // the same with UTF-8 chosen (--charset=utf-8): no probe
    double SilentStartMs;  // a C locale on a terminal that does not answer
};

bool Measure(const Subject& subject, Figures& f)
{
    PtySession s;
    if (!s.Start(subject.Options) || !s.WaitForText(subject.LastText, TimeoutMs)) {
        std::fprintf(stderr, "%s: the screen did not show: %s\n", subject.Title, s.Error().c_str());
        return false;
    }
    s.WaitQuiet(QuietMs, TimeoutMs);
    f.FirstScreen = s.Raw().size();
    CharacterBytes(s, f.CharsAll, f.CharsNonBlank);
    f.CharsVisible = VisibleCellBytes(s);

    // A resize repaints the whole screen, as after a SIGWINCH or a resume;
    // the repaint measured is the one back at 80 x 25.
    s.Resize(30, 100);
    s.WaitQuiet(QuietMs, TimeoutMs);
    s.ClearRaw();
    s.Resize(25, 80);
    s.WaitQuiet(QuietMs, TimeoutMs);
    f.Repaint = s.Raw().size();

    f.Highlight = BytesFor(s, subject.HighlightKeys);
    BytesFor(s, subject.BeforeTyping);
    // The first character typed also switches colours to the field's; the
    // next one is what typing costs.
    f.TypedFirst = BytesFor(s, std::string(1, subject.TypeKeys[0]).c_str());
    f.Typed = BytesFor(s, std::string(1, subject.TypeKeys[1]).c_str());

    for (int i = 1; i <= 5; ++i) {
        auto start = Clock::now();
        s.Send("\x1b");
        if (!s.WaitUntil([&] { return subject.EscShown(s, i); }, TimeoutMs)) break;
        f.EscMs.push_back(MsBetween(start, Clock::now()));
    }

    long long cpuBefore = CpuNs(s.Pid());
    auto idleStart = Clock::now();
    s.Pump(5000);
    f.IdleMs = MsBetween(idleStart, Clock::now());
    long long cpuAfter = CpuNs(s.Pid());
    f.IdlePercent = cpuBefore < 0 ? -1 : 100.0 * double(cpuAfter - cpuBefore) / (f.IdleMs * 1e6);
    s.Send(subject.EndKeys);
    s.WaitExit(TimeoutMs);

    // In a C locale the console asks the terminal whether it decodes UTF-8:
    // the emulator answers as a UTF-8 terminal, or stays silent.
    PtyOptions probed = subject.Options;
    probed.Env = {"LC_ALL=C"};
    probed.Answers = paAtOnce;
    PtyOptions told = probed;
    told.Args.push_back("--charset=utf-8");
    PtyOptions silent = probed;
    silent.Answers = paSilent;
    std::vector<double> trivialMs, screenMs, probedMs, toldMs, silentMs;
    for (int i = 0; i < 25; ++i) {
        PtySession t;
        trivialMs.push_back(MsToText(t, Options("first_line"), "first line"));
        t.WaitExit(TimeoutMs);
        const std::pair<const PtyOptions*, std::vector<double>*> runs[] = {
            {&subject.Options, &screenMs}, {&probed, &probedMs}, {&told, &toldMs}};
        for (auto [options, times] : runs) {
            PtySession p;
            times->push_back(MsToText(p, *options, subject.LastText));
            p.Send(subject.EndKeys);
            p.WaitExit(TimeoutMs);
        }
        if (i < 5) {
            PtySession p;
            silentMs.push_back(MsToText(p, silent, subject.LastText));
            p.Send(subject.EndKeys);
            p.WaitExit(TimeoutMs);
        }
    }
    f.TrivialMs = Median(trivialMs);
    f.StartMs = Median(screenMs);
    f.ProbeStartMs = Median(probedMs);
    f.ToldStartMs = Median(toldMs);
    f.SilentStartMs = Median(silentMs);
    return true;
}

void Print(const Subject& subject, const Figures& f)
{
    auto ratio = [](size_t a, size_t b) { return double(a) / double(b); };
    std::printf("\n%s (TERM=%s, UTF-8)\n", subject.Title, Term.c_str());
    std::printf("first screen:     %zu bytes, with the terminal set-up\n", f.FirstScreen);
    std::printf("full repaint:     %zu bytes against the characters' %zu bytes (all cells): %.2f x,\n",
                f.Repaint,
                f.CharsAll,
                ratio(f.Repaint, f.CharsAll));
    std::printf("                  %zu (non-blank or coloured): %.2f x, %zu (non-blank): %.2f x  aim < 1.3 x  %s\n",
                f.CharsVisible,
                ratio(f.Repaint, f.CharsVisible),
                f.CharsNonBlank,
                ratio(f.Repaint, f.CharsNonBlank),
                Verdict(ratio(f.Repaint, f.CharsVisible) < 1.3));
    std::printf("highlight move:   %zu bytes, minimum %zu for the changed cells            aim < 75     %s\n",
                f.Highlight,
                subject.HighlightMinimum,
                Verdict(f.Highlight < 75));
    std::printf("typed character:  %zu bytes (floor 1; the first, with its colour change: %zu)  aim < 4      %s\n",
                f.Typed,
                f.TypedFirst,
                Verdict(f.Typed < 4));
    if (!f.EscMs.empty())
        std::printf("Esc latency:      %.1f ms median of %zu (decoder timeout %d ms)\n",
                    Median(f.EscMs),
                    f.EscMs.size(),
                    EscTimeoutMs);
    std::printf("idle CPU:         %.3f %% of a core over %.1f s                           aim < 1 %%    %s\n",
                f.IdlePercent,
                f.IdleMs / 1000,
                Verdict(f.IdlePercent >= 0 && f.IdlePercent < 1));
    std::printf("first screen:     %.1f ms against %.1f ms for a one-line program: %.2f x  aim < 1.5 x  %s\n",
                f.StartMs,
                f.TrivialMs,
                f.StartMs / f.TrivialMs,
                Verdict(f.StartMs / f.TrivialMs < 1.5));
    std::printf("charset probe:    %.1f ms to the first screen in a C locale, the terminal answering; %.1f ms\n",
                f.ProbeStartMs,
                f.ToldStartMs);
    std::printf("                  with UTF-8 chosen, no probe: %+.2f ms for the probe          aim < 2 ms   %s\n",
                f.ProbeStartMs - f.ToldStartMs,
                Verdict(f.ProbeStartMs - f.ToldStartMs < 2));
    std::printf("                  %.1f ms in a UTF-8 locale (%+.2f ms); %.1f ms on a terminal that does not\n",
                f.StartMs,
                f.ProbeStartMs - f.StartMs,
                f.SilentStartMs);
    std::printf("                  answer (the probe waits %d ms)\n", Utf8ProbeWaitMs);
}

// --- A flood of refused keys ----------------------------------------------

// Keys ConfigMaker's command bar refuses with a beep: every printable
// character, in a fixed pseudo-random order.
std::string RefusedKeys(size_t bytes)
{
    std::string keys;
    uint32_t seed = 1;
    while (keys.size() < bytes) {
        seed = seed * 1103515245u + 12345u;
        keys += char(0x20 + (seed >> 16) % 95);
    }
    return keys;
}

// The peak resident memory of a process so far, in kilobytes.
long PeakResidentKb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// The background colour of a command label's first cell (the highlighted one
// differs); -2 when the label is not on the screen.
int LabelBackground(const PtySession& s, const char* label)
{
    for (int r = 1; r <= 25; ++r) {
        std::string row = s.RowText(r);
        size_t at = row.find(label);
        if (at == std::string::npos) continue;
        int column = 1;
        for (size_t i = 0; i < at; ++i) column += (uint8_t(row[i]) & 0xC0) != 0x80;
        return s.Cell(r, column).Bg;
    }
    return -2;
}

struct FloodFigures {
    double CtrlCMs = -1;  // Ctrl-C behind 100 KB: from the first byte sent to the end of the run
    double PasteMs = -1;  // 100 KB worked through: from the first byte to the highlight moved after it
    int PasteBells = 0;
    long StartKb = -1, PasteKb = -1, LongKb = -1;  // peak resident after start, the paste, 4 MB more
};

bool StartAndSettle(PtySession& s, const PtyOptions& program)
{
    if (!s.Start(program) || !s.WaitForText("Is the above record correct?", TimeoutMs)) return false;
    s.WaitQuiet(QuietMs, TimeoutMs);
    return true;
}

bool MeasureFlood(const PtyOptions& program, FloodFigures& f)
{
    constexpr size_t PasteBytes = 100 * 1024;
    constexpr size_t LongBytes = 4 * 1024 * 1024;
    const char* right = "\x1b[C";  // "[ edit record ]" to "[ next record ]"
    const char* left = "\x1b[D";   // and back
    {
        PtySession s;
        if (!StartAndSettle(s, program)) return false;
        auto start = Clock::now();
        if (s.SendWithin(RefusedKeys(PasteBytes) + "\x03", 60000) && s.WaitExit(60000) == ExitOnBreak)
            f.CtrlCMs = MsBetween(start, Clock::now());
    }
    PtySession s;
    if (!StartAndSettle(s, program)) return false;
    f.StartKb = PeakResidentKb(s.Pid());
    const int plain = LabelBackground(s, "[ next record ]");
    auto start = Clock::now();
    if (s.SendWithin(RefusedKeys(PasteBytes) + right, 60000) &&
        s.WaitUntil([&] { return LabelBackground(s, "[ next record ]") != plain; }, 60000)) {
        f.PasteMs = MsBetween(start, Clock::now());
        f.PasteBells = s.BellCount();
    }
    f.PasteKb = PeakResidentKb(s.Pid());
    if (s.SendWithin(RefusedKeys(LongBytes) + left, 120000) &&
        s.WaitUntil([&] { return LabelBackground(s, "[ next record ]") == plain; }, 120000))
        f.LongKb = PeakResidentKb(s.Pid());
    s.Send("\x03");
    s.WaitExit(TimeoutMs);
    return f.CtrlCMs >= 0 && f.PasteMs >= 0 && f.LongKb >= 0;
}

void PrintFlood(const FloodFigures& f)
{
    std::printf("\nConfigMaker under a flood of refused keys (each one a beep)\n");
    std::printf("Ctrl-C behind 100 KB:  %.1f ms from the first byte sent to the end       aim < 100 ms  %s\n",
                f.CtrlCMs,
                Verdict(f.CtrlCMs < 100));
    std::printf("100 KB worked through: %.1f ms, to the key after it shown               aim < 2000 ms %s\n",
                f.PasteMs,
                Verdict(f.PasteMs < 2000));
    const int bellLimit = int(f.PasteMs / 50) + 1;
    std::printf("bells meanwhile:       %d in %.1f ms                     aim <= 1 per 50 ms (%d)  %s\n",
                f.PasteBells,
                f.PasteMs,
                bellLimit,
                Verdict(f.PasteBells <= bellLimit));
    // What is read ahead of the decoder is bounded (256 KB): the peak may
    // rise by that much, no more, however long the paste.
    std::printf(
        "peak resident:         %ld KB after start, %ld KB after 100 KB (%.2f x), %ld KB after 4 MB more (%.2f x)\n",
        f.StartKb,
        f.PasteKb,
        double(f.PasteKb) / double(f.StartKb),
        f.LongKb,
        double(f.LongKb) / double(f.StartKb));
}

#ifdef CONFIGMAKER_STATIC_TINFO_TWIN
// The program with the terminfo library shared and linked in, started in
// turns: the first screen, and the start of a run that prints and ends
// (--version), against the one-line program.
void MeasureTinfo(const PtyOptions& program)
{
    struct Twin {
        const char* Binary;
        std::vector<double> ScreenMs, VersionMs;
    };
    Twin twins[] = {{CONFIGMAKER_SHARED_TINFO_TWIN, {}, {}}, {CONFIGMAKER_STATIC_TINFO_TWIN, {}, {}}};
    std::vector<double> trivialMs;
    for (int i = 0; i < 25; ++i) {
        PtySession t;
        trivialMs.push_back(MsToText(t, Options("first_line"), "first line"));
        t.WaitExit(TimeoutMs);
        for (Twin& twin : twins) {
            PtyOptions screen = program;
            screen.Program = twin.Binary;
            PtySession p;
            twin.ScreenMs.push_back(MsToText(p, screen, "Is the above record correct?"));
            p.Send("\x03");
            p.WaitExit(TimeoutMs);
            PtyOptions version = screen;
            version.Args = {"--version"};
            PtySession v;
            auto start = Clock::now();
            if (v.Start(version) && v.WaitExit(TimeoutMs) == 0)
                twin.VersionMs.push_back(MsBetween(start, Clock::now()));
        }
    }
    const double trivial = Median(trivialMs);
    std::printf("\nConfigMaker with the terminfo library shared and linked in (TERM=%s), in turns\n", Term.c_str());
    std::printf("one-line program: %.1f ms to its line\n", trivial);
    const char* names[] = {"shared libtinfo:", "static libtinfo:"};
    for (size_t t = 0; t < 2; ++t)
        std::printf("%-17s %.1f ms to the first screen (%.2f x the one-line program), %.1f ms for --version\n",
                    names[t],
                    Median(twins[t].ScreenMs),
                    Median(twins[t].ScreenMs) / trivial,
                    Median(twins[t].VersionMs));
    std::printf("linked in:        %.2f x the shared library's first screen, %.2f x its --version\n",
                Median(twins[1].ScreenMs) / Median(twins[0].ScreenMs),
                Median(twins[1].VersionMs) / Median(twins[0].VersionMs));
}
#endif

}  // namespace

// console_bench [TERM]: xterm-256color unless given. Measures the console on
// a screen of its own, then ConfigMaker itself in an empty directory.
int main(int argc, char** argv)
{
    if (argc > 1) Term = argv[1];

    Subject driver{"Console benchmark screen",
                   Options("bench_screen_driver"),
                   LastText,
                   "l",
                   32,  // two labels of 16 one-byte glyphs
                   "",
                   "xx",
                   [](const PtySession& s, int i) {
                       return s.ScreenText().find("keys " + std::to_string(i)) != std::string::npos;
                   },
                   "q"};

    char dir[] = "/tmp/configmaker-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    PtyOptions program = Options("first_line");
    program.Program = CONFIGMAKER_BINARY;
    program.WorkDir = dir;
    // Esc ends a field like Enter: the cursor goes on to the next field's
    // row (the tie field is not offered on record 1).
    constexpr int RowAfterEsc[6] = {0, 16, 17, 18, 19, 22};
    Subject configMaker{"ConfigMaker (title and editor, empty directory)",
                        program,
                        "Is the above record correct?",
                        "\x1b[C",  // "[ edit record ]" to "[ next record ]"
                        30,
                        "\x1b[D\r",
                        "C:",
                        [&](const PtySession& s, int i) { return s.Cursor().Row == RowAfterEsc[i]; },
                        "\x03"};  // Ctrl-C: nothing is saved

    int status = 0;
    for (const Subject* subject : {&driver, &configMaker}) {
        Figures f{};
        if (Measure(*subject, f))
            Print(*subject, f);
        else
            status = 1;
    }
#ifdef CONFIGMAKER_STATIC_TINFO_TWIN
    MeasureTinfo(program);
#endif
    FloodFigures flood;
    if (MeasureFlood(program, flood))
        PrintFlood(flood);
    else
        status = 1;
    rmdir(dir);
    return status;
}
