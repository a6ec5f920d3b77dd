// SPDX-License-Identifier: MIT
// The expected screens of the Windows console test: the whole program run on
// the in-memory console with the keys the test gives the real one.
//
//   screen_model OUTDIR SEEDDIR KEYS...
//
// Each KEYS is one step of the test, PC keys as the keyboard delivers them,
// two hex digits a byte (00 and a scan code for an extended key), "!!" a
// Ctrl+Break; "-" is a step of no keys. For step N the program runs from its
// start with the keys of steps 1 to N, in a fresh directory OUTDIR/N holding
// a copy of SEEDDIR's files, until it ends or waits for a key; then
// OUTDIR/N.screen holds the screen (model_screen.h), OUTDIR/N.tones the
// tones played ("HZ MS" a line) and OUTDIR/N.end how the run stands:
// "waiting", or "ended CODE".
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/program_flow.h"
#include "platform/memory/memory_console.h"
#include "tests/support/console_runs.h"
#include "tests/windows/console/model_screen.h"

namespace {

struct Key {
    bool Break;
    uint8_t Byte;
};

bool ParseKeys(const std::string& text, std::vector<Key>& keys)
{
    if (text == "-") return true;
    if (text.size() % 2 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        std::string pair = text.substr(i, 2);
        unsigned byte = 0;
        if (pair == "!!")
            keys.push_back({true, 0});
        else if (std::sscanf(pair.c_str(), "%2x", &byte) == 1 &&
                 pair.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
            keys.push_back({false, uint8_t(byte)});
        else
            return false;
    }
    return true;
}

// The program from its start with these keys; "waiting" or "ended CODE".
std::string Run(const std::vector<Key>& keys)
{
    MemoryConsole::Reset();
    for (const Key& key : keys)
        if (key.Break)
            MemoryConsole::QueueBreak();
        else
            MemoryConsole::QueuePlain(key.Byte);
    RunResult run = RunHere([] { RunProgram(); });
    return run.Ended ? "ended " + std::to_string(run.ExitCode) : "waiting";
}

}  // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc < 4) {
        std::fputs("usage: screen_model OUTDIR SEEDDIR KEYS...\n", stderr);
        return 2;
    }
    const fs::path out = fs::absolute(argv[1]);
    const fs::path seed = fs::absolute(argv[2]);
    std::vector<Key> keys;
    for (int step = 1; step < argc - 2; ++step) {
        if (!ParseKeys(argv[step + 2], keys)) {
            std::fprintf(stderr, "screen_model: step %d: not PC keys: %s\n", step, argv[step + 2]);
            return 2;
        }
        const fs::path dir = out / std::to_string(step);
        fs::create_directories(dir);
        for (const fs::directory_entry& file : fs::directory_iterator(seed))
            fs::copy_file(file.path(), dir / file.path().filename(), fs::copy_options::overwrite_existing);
        fs::current_path(dir);
        std::string end = Run(keys);
        fs::current_path(out);
        std::ofstream(out / (std::to_string(step) + ".end")) << end << "\n";
        std::ofstream tones(out / (std::to_string(step) + ".tones"));
        for (const MemoryConsole::Tone& tone : MemoryConsole::Tones()) tones << tone.Hz << " " << tone.Ms << "\n";
        if (!WriteModelScreen((out / (std::to_string(step) + ".screen")).string(), ModelOf(PcScreen))) {
            std::fprintf(stderr, "screen_model: cannot write step %d's screen\n", step);
            return 1;
        }
    }
    return 0;
}
