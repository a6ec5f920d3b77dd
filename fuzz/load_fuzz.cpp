// SPDX-License-Identifier: MIT
// File bytes -> the load, and the save after it. The input is the whole of
// TOVALINE.CFG.
//
// What must hold, for the program's own load and save (through the host's
// file services, as at start-up and at the end) and for the decoding that
// listings and checks use:
// - the file is refused exactly when its length is not a whole number of
//   records or it holds more than 3; a refused file ends the load with
//   report 100 and changes no file;
// - a file taken gives length / 93 records, every field's length within its
//   capacity, its characters those of the file;
// - the save right after the load writes the normalised bytes (each length
//   clamped to its field, zeros behind it) and keeps the file as it was as
//   the backup;
// - the decoding agrees with the load, and reading the file only to look
//   judges it as the load does.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/config_listing.h"
#include "app/config_reader.h"
#include "app/config_store.h"
#include "fuzz/fuzz_files.h"
#include "platform/memory/memory_console.h"
#include "tests/support/console_runs.h"

namespace {

using namespace FuzzFiles;

[[noreturn]] void Fail(const char* what, const std::string& detail = "")
{
    std::fprintf(stderr, "broken invariant: load: %s %s\n", what, detail.c_str());
    std::abort();
}

// The file format, as the fuzzer knows it: each field's offset and capacity.
struct FieldSpan {
    size_t At;
    size_t Capacity;
};
constexpr FieldSpan Fields[] = {{0, 32}, {33, 12}, {46, 32}, {79, 8}, {88, 2}, {91, 1}};

// What the save must write for a file the load took.
std::string Normalised(const uint8_t* bytes, size_t size)
{
    std::string out(size, '\0');
    for (size_t record = 0; record < size; record += RecordSize)
        for (const FieldSpan& f : Fields) {
            size_t len = std::min<size_t>(bytes[record + f.At], f.Capacity);
            out[record + f.At] = char(len);
            std::memcpy(&out[record + f.At + 1], bytes + record + f.At + 1, len);
        }
    return out;
}

// The fields of a record in memory against the file's bytes at one record.
template <int N>
void CheckField(const ShortText<N>& field, const uint8_t* file, const FieldSpan& f, const char* who)
{
    size_t len = std::min<size_t>(file[f.At], f.Capacity);
    if (field.Len > N) Fail(who, "holds a length past its field");
    if (field.Len != len || std::memcmp(field.Chars, file + f.At + 1, len) != 0)
        Fail(who, "differs from the file at byte " + std::to_string(f.At));
}

void CheckRecord(const ConfigRecord& r, const uint8_t* file, const char* who)
{
    CheckField(r.MasterPath, file, Fields[0], who);
    CheckField(r.MasterName, file, Fields[1], who);
    CheckField(r.SwapPath, file, Fields[2], who);
    CheckField(r.SwapName, file, Fields[3], who);
    CheckField(r.FilesToSwap, file, Fields[4], who);
    CheckField(r.TieToLast, file, Fields[5], who);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MakeWorkDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bool refused = size % RecordSize != 0 || size / RecordSize > MaxRecords;
    const std::string original(reinterpret_cast<const char*>(data), size);

    // The decoding that listings use.
    DecodedRecords decoded;
    DecodeRecords(data, size, decoded);
    if ((decoded.Verdict != rvWhole) != refused) Fail("decoding refuses", std::to_string(size) + " bytes wrongly");
    if (!refused) {
        if (decoded.Count != size / RecordSize) Fail("decoded count", std::to_string(decoded.Count));
        for (int i = 0; i < decoded.Count; ++i) CheckRecord(decoded.Records[i], data + i * RecordSize, "decoding");
        uint8_t encoded[MaxRecords * RecordSize];
        EncodeRecords(decoded.Records, decoded.Count, encoded);
        if (std::string(reinterpret_cast<char*>(encoded), size) != Normalised(data, size))
            Fail("encoding is not the normalised bytes");
    }

    int home = open(".", O_RDONLY | O_DIRECTORY);
    if (home < 0 || chdir(WorkDirectory().c_str()) != 0) Fail("cannot enter", WorkDirectory());
    EmptyDirectory();
    if (!WriteWhole("TOVALINE.CFG", data, size)) Fail("cannot seed", "TOVALINE.CFG");

    // Reading only to look.
    static ConfigFileBytes look;
    ReadConfigFile("TOVALINE.CFG", look);
    if (!look.Found || look.Size != size) Fail("the look-only read misses the file");
    if ((look.Code != 0) != refused || (refused && look.Code != 100))
        Fail("the look-only read judges", std::to_string(look.Code));
    if (std::memcmp(look.Bytes, data, size_t(look.Held)) != 0) Fail("the look-only read holds other bytes");

    // The program's load, then at once its save.
    MemoryConsole::Reset();
    RunResult run = RunHere([&] {
        Assign(ConfigFileName, "TOVALINE.CFG");
        Assign(BackupFileName, "TL_CFG.BAK");
        ProbeFiles();
        ConfigRecords records{};
        LoadRecords(records);
        ClearUnusedSlots(records);
        if (records.Count != size / RecordSize) Fail("loaded", std::to_string(records.Count) + " records");
        for (int slot = 1; slot <= records.Count; ++slot)
            CheckRecord(records.Slots[slot], data + (slot - 1) * RecordSize, "the table");
        for (int slot = records.Count + 1; slot <= MaxRecords; ++slot)
            if (records.Slots[slot].MasterPath.Len != 0) Fail("a slot behind the records is not empty");
        SaveRecords(records);
    });
    if (refused) {
        if (!run.Ended || run.ExitCode != 100) Fail("a refused file ends the load with", std::to_string(run.ExitCode));
        if (ReadWhole("TOVALINE.CFG") != original || ReadWhole("TL_CFG.BAK")) Fail("a refused file changed the files");
    } else {
        if (run.Ended) Fail("the load or save of a whole file ended with", run.Output);
        if (ReadWhole("TOVALINE.CFG") != Normalised(data, size)) Fail("the save is not the normalised bytes");
        if (ReadWhole("TL_CFG.BAK") != original) Fail("the backup is not the file as it was");
    }
    if (fchdir(home) != 0) Fail("cannot go back");
    close(home);
    return 0;
}
