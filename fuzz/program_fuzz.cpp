// SPDX-License-Identifier: MIT
// PC key sequences -> the whole program on the in-memory PC screen, in a
// directory of its own, from start-up to the save (or to the last key).
//
// Input: a start byte, then PC key bytes as the keyboard delivers them (an
// extended key is 0 and its scan code).
//   start bits 0-1  records in TOVALINE.CFG at start-up (from StartRecords)
//   start bit 2     TOVALINE.CFG exists (otherwise bits 0-1 are ignored)
//   start bit 3     TL_CFG.BAK exists
//   start bit 4     after the keys, save & quit as a hurried operator does
//   start bit 5     a monochrome display
//
// What must hold at every wait for a key:
// - RecordCount is 0..3; CurrentRecord is 1..3 and at most RecordCount + 1;
// - every field's length is within its capacity, in all three slots;
// - the title window, the editor's frame, column 80 and row 25 are exactly
//   as the first wait found them: nothing is drawn outside the editor's
//   window, and nothing wraps past column 80 or scrolls the screen.
// And when the run ends:
// - keys left over: the files are exactly as at start-up;
// - saved (exit 0): TOVALINE.CFG is RecordCount whole records whose fields
//   are those of the table in memory, and TL_CFG.BAK is the old file (none
//   when there was none); no other file is left;
// - no other end (no report, no other exit code).
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/config_store.h"
#include "app/editor/editor_state.h"
#include "app/program_flow.h"
#include "fuzz/fuzz_files.h"
#include "platform/dos_files.h"
#include "platform/memory/memory_console.h"
#include "platform/pc/pc_screen.h"
#include "tests/support/console_runs.h"

namespace {

using namespace FuzzFiles;

[[noreturn]] void Fail(const char* what, const std::string& detail = "")
{
    std::fprintf(stderr, "broken invariant: program: %s %s\n%s", what, detail.c_str(), MemoryConsole::Dump().c_str());
    std::abort();
}

std::string Field(const char* value, size_t capacity, const char* behind = "")
{
    std::string bytes(1, char(std::strlen(value)));
    bytes += value;
    bytes += behind;
    bytes.resize(1 + capacity, '\0');
    return bytes;
}

// Records a start-up file may hold: plain ones, one with bytes behind its
// lengths (a file some other writer made), one whose length bytes reach
// past their fields.
std::string StartRecord(int n)
{
    switch (n) {
    case 0:
        return Field("C:\\BBS", 32) + Field("MASTER.DAT", 12) + Field("D:\\SWAP", 32) + Field("SWAP", 8) +
               Field("3", 2) + Field("n", 1);
    case 1:
        return Field("E:\\FILES", 32, "\\OLD\\PART") + Field("LIST.TXT", 12, "XX") + Field("F:\\", 32) +
               Field("S2", 8, "\xff\xfe") + Field("12", 2) + Field("y", 1);
    default: {
        std::string r =
            Field("Z:\\", 32) + Field("", 12) + Field("", 32) + Field("SWAPFILE", 8) + Field("", 2) + Field("", 1);
        r[0] = char(200);  // a length past the field's 32 characters
        r[88] = char(9);
        return r;
    }
    }
}

// The names in the directory but the save's lock file, which stays.
int DirectoryEntries()
{
    int count = 0;
    DIR* dir = opendir(".");
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.' && std::strcmp(entry->d_name, SaveLockFileName) != 0) ++count;
    closedir(dir);
    return count;
}

// --- At every wait for a key -------------------------------------------------

// The cells nothing may change once the editor is up.
bool Protected(int row, int column) { return row <= 6 || row >= 24 || column == 1 || column >= 79; }

bool HaveSnapshot = false;
PcCell Snapshot[ScreenRows][ScreenColumns];

template <int N>
void CheckLength(const ShortText<N>& field, int slot, const char* name)
{
    if (field.Len > N) Fail("a length past its field:", std::string(name) + " in slot " + std::to_string(slot));
}

void CheckAtWait()
{
    if (RecordCount > MaxRecords) Fail("RecordCount", std::to_string(RecordCount));
    if (CurrentRecord < 1 || CurrentRecord > MaxRecords || CurrentRecord > RecordCount + 1)
        Fail("CurrentRecord", std::to_string(CurrentRecord) + " with RecordCount " + std::to_string(RecordCount));
    for (int slot = 1; slot <= MaxRecords; ++slot) {
        const ConfigRecord& r = RecordTable[slot];
        CheckLength(r.MasterPath, slot, "MasterPath");
        CheckLength(r.MasterName, slot, "MasterName");
        CheckLength(r.SwapPath, slot, "SwapPath");
        CheckLength(r.SwapName, slot, "SwapName");
        CheckLength(r.FilesToSwap, slot, "FilesToSwap");
        CheckLength(r.TieToLast, slot, "TieToLast");
    }
    if (PcScreen.Column < 1 || PcScreen.Column > ScreenColumns || PcScreen.Row < 1 || PcScreen.Row > ScreenRows)
        Fail("the cursor off the screen");
    for (int row = 1; row <= ScreenRows; ++row)
        for (int column = 1; column <= ScreenColumns; ++column) {
            if (!Protected(row, column)) continue;
            const PcCell& now = PcScreen.Cells[row - 1][column - 1];
            PcCell& then = Snapshot[row - 1][column - 1];
            if (!HaveSnapshot)
                then = now;
            else if (!(now == then))
                Fail("drawn outside the editor's window at",
                     "row " + std::to_string(row) + " column " + std::to_string(column));
        }
    HaveSnapshot = true;
}

// --- After the run -----------------------------------------------------------

template <int N>
void CheckSavedField(const std::string& file, size_t at, const ShortText<N>& field, int slot)
{
    uint8_t len = uint8_t(file[at]);
    if (len != field.Len || std::memcmp(file.data() + at + 1, field.Chars, len) != 0)
        Fail("a saved field differs from the table at byte", std::to_string(at) + " of record " + std::to_string(slot));
}

void CheckSaved(const std::optional<std::string>& oldConfig)
{
    if (CurrentRecord != RecordCount) Fail("saved with CurrentRecord not RecordCount");
    std::optional<std::string> saved = ReadWhole("TOVALINE.CFG");
    if (!saved) Fail("no TOVALINE.CFG after the save");
    if (saved->size() != size_t(RecordCount) * RecordSize)
        Fail("saved", std::to_string(saved->size()) + " bytes for " + std::to_string(RecordCount) + " records");
    for (int slot = 1; slot <= RecordCount; ++slot) {
        size_t at = size_t(slot - 1) * RecordSize;
        const ConfigRecord& r = RecordTable[slot];
        CheckSavedField(*saved, at + 0, r.MasterPath, slot);
        CheckSavedField(*saved, at + 33, r.MasterName, slot);
        CheckSavedField(*saved, at + 46, r.SwapPath, slot);
        CheckSavedField(*saved, at + 79, r.SwapName, slot);
        CheckSavedField(*saved, at + 88, r.FilesToSwap, slot);
        CheckSavedField(*saved, at + 91, r.TieToLast, slot);
    }
    if (ReadWhole("TL_CFG.BAK") != oldConfig) Fail("TL_CFG.BAK is not the old configuration");
    if (DirectoryEntries() != (oldConfig ? 2 : 1)) Fail("files left beside the configuration");
}

}  // namespace

// The program works in the current directory; the fuzzer reads and writes
// its corpus by relative names. Each run goes into the work directory and
// comes back.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MakeWorkDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t start = data[0];
    int home = open(".", O_RDONLY | O_DIRECTORY);
    if (home < 0 || chdir(WorkDirectory().c_str()) != 0) Fail("cannot enter", WorkDirectory());
    EmptyDirectory();
    std::optional<std::string> config, backup;
    if (start & 4) {
        config = "";
        for (int i = 0; i < (start & 3); ++i) *config += StartRecord(i);
        if (!WriteWhole("TOVALINE.CFG", config->data(), config->size())) Fail("cannot seed", "TOVALINE.CFG");
    }
    if (start & 8) {
        backup = StartRecord(0) + StartRecord(0);
        if (!WriteWhole("TL_CFG.BAK", backup->data(), backup->size())) Fail("cannot seed", "TL_CFG.BAK");
    }

    MemoryConsole::Reset((start & 0x20) ? 7 : 3);
    // The program's waits for a key come to the check first.
    MemoryConsole::WatchKeyWaits(CheckAtWait);
    MemoryConsole::QueueKeys(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    if (start & 0x10)
        for (int i = 0; i < 8; ++i) MemoryConsole::QueueKeys("\x1b\ry\r");
    HaveSnapshot = false;
    RunResult result = RunHere([] { RunProgram(); });

    if (result.KeysExhausted) {
        if (ReadWhole("TOVALINE.CFG") != config || ReadWhole("TL_CFG.BAK") != backup)
            Fail("the files changed before the save");
        if (DirectoryEntries() != int(config.has_value()) + int(backup.has_value())) Fail("files made before the save");
    } else if (result.Ended && result.ExitCode == 0) {
        CheckSaved(config);
    } else {
        Fail("an end other than the save:", "exit " + std::to_string(result.ExitCode) + " " + result.Output);
    }
    if (fchdir(home) != 0) Fail("cannot go back");
    close(home);
    return 0;
}
