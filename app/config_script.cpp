// SPDX-License-Identifier: MIT
// --set, --apply and --diff: the records before and after, compared field
// by field, and the editor's save when they differ.
#include "app/config_script.h"

#include <cerrno>
#include <cstring>

#include "app/config_document.h"
#include "app/config_listing.h"
#include "app/config_reader.h"
#include "app/config_record.h"
#include "app/config_store.h"
#include "app/io_report.h"
#include "app/program_flow.h"
#include "platform/dos_files.h"
#include "platform/system_services.h"
#include "platform/visible_text.h"

namespace {

// What a --apply without --repair adds to the line of a damaged file.
const char* const RepairHint = "; --repair replaces it with the document's records and keeps it as TL_CFG.BAK";

// A file named on the command line as the lines on standard error show it:
// its control bytes made visible, never sent to the terminal.
char ShownName[4 * 4096 + 1];

// The records a run starts from and the records it asks for.
struct RecordsChange {
    uint8_t BeforeCount;
    ConfigRecord Before[MaxRecords];
    uint8_t AfterCount;
    ConfigRecord After[MaxRecords];
};

bool SameField(const ConfigRecord& a, const ConfigRecord& b, int field)
{
    FieldValue x = ValueOf(a, field), y = ValueOf(b, field);
    return x.Length == y.Length && std::memcmp(x.Chars, y.Chars, x.Length) == 0;
}

bool SameRecords(const ConfigRecord* a, int countA, const ConfigRecord* b, int countB)
{
    if (countA != countB) return false;
    for (int r = 0; r < countA; ++r)
        for (int f = 0; f < fieldCount; ++f)
            if (!SameField(a[r], b[r], f)) return false;
    return true;
}

// One line per field that differs, "record 2 FilesToSwap: "3" -> "4"";
// a record only one side has shows "(none)" on the other. Returns how many.
int WriteChanges(FILE* out, const ConfigRecord* from, int fromCount, const ConfigRecord* to, int toCount, bool utf8)
{
    int lines = 0;
    int records = fromCount > toCount ? fromCount : toCount;
    for (int r = 0; r < records; ++r)
        for (int f = 0; f < fieldCount; ++f) {
            bool inFrom = r < fromCount, inTo = r < toCount;
            if (inFrom && inTo && SameField(from[r], to[r], f)) continue;
            std::fprintf(out, "record %d %s: ", r + 1, FieldName(f));
            if (inFrom)
                WriteShownValue(out, from[r], f, utf8);
            else
                std::fputs("(none)", out);
            std::fputs(" -> ", out);
            if (inTo)
                WriteShownValue(out, to[r], f, utf8);
            else
                std::fputs("(none)", out);
            std::fputc('\n', out);
            ++lines;
        }
    return lines;
}

// The configuration as the editor loads it, from the same names. A run that
// will save reads under the lock its save holds, so that no other writer's
// save comes between what it read and what it writes.
void LoadConfiguration(bool forSave, const DamagedFile& damaged, ConfigRecords& loaded)
{
    Damaged = damaged;
    Assign(ConfigFileName, ConfigName);
    Assign(BackupFileName, BackupName);
    if (forSave) HoldSaveLock();
    ProbeFiles();
    LoadRecords(loaded);
    // What was asked is for this load alone; what it found stays.
    Damaged.Repair = false;
    Damaged.Also = "";
    ClearUnusedSlots(loaded);
    RefuseConfigNotAFile();
}

void TakeLoaded(RecordsChange& change, const ConfigRecords& loaded)
{
    change.BeforeCount = loaded.Count;
    for (int r = 0; r < loaded.Count; ++r) change.Before[r] = loaded.Slots[r + 1];
}

// The signals that would end the run are held off while the save runs, so
// that the exit code tells what became of it: one that comes meanwhile is
// dropped, and the run ends as the save does. The mask is put back however
// the save ends.
class EndingSignalsHeld {
public:
    EndingSignalsHeld() { HoldEndingSignals(); }
    ~EndingSignalsHeld() { ReleaseEndingSignals(); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
};

// The save's exit code: 0, or SaveUnconfirmedExitCode.
int Save(const RecordsChange& change, FILE* err)
{
    ConfigRecords records{};
    records.Count = change.AfterCount;
    for (int r = 0; r < change.AfterCount; ++r) records.Slots[r + 1] = change.After[r];
    SaveOutcome saved;
    {
        EndingSignalsHeld held;
        saved = SaveRecords(records);
    }
    // A file the save found in the place of the one loaded (a writer that
    // takes no lock), told as the editor tells it.
    if (saved.Note[0] != 0) std::fprintf(err, "%s\n", NamedLines(saved.Note));
    return saved.ExitCode;
}

// The outcome on standard output: what changed, and whether it was saved,
// repaired or left as it was.
void WriteOutcome(const RecordsChange& change, bool changed, bool repaired, const ScriptOutput& output)
{
    FILE* out = output.Out;
    if (output.Json) {
        std::fprintf(out, "{\"changed\": %s, ", changed ? "true" : "false");
        if (output.Repair) std::fprintf(out, "\"repaired\": %s, ", repaired ? "true" : "false");
        std::fputs("\"before\": ", out);
        WriteJsonRecords(out, change.Before, change.BeforeCount);
        std::fputs(", \"after\": ", out);
        WriteJsonRecords(out, change.After, change.AfterCount);
        std::fputs("}\n", out);
        return;
    }
    WriteChanges(out, change.Before, change.BeforeCount, change.After, change.AfterCount, output.Utf8);
    if (repaired && output.DryRun) {
        std::fprintf(out, "%s: would be repaired (dry run: nothing written)\n", ConfigName);
    } else if (repaired) {
        char words[80];
        DescribeRefusal(words, Damaged.Found, Damaged.Size);
        std::fprintf(out, "%s: repaired: %s; that file is now %s\n", ConfigName, words, BackupName);
    } else if (!changed)
        std::fprintf(out, "%s: unchanged\n", ConfigName);
    else if (output.DryRun)
        std::fprintf(out, "%s: would change (dry run: nothing written)\n", ConfigName);
    else
        std::fprintf(out, "%s: changed\n", ConfigName);
}

// Saves when the records changed or the file loaded was damaged (and this
// is no dry run), then tells the outcome; the exit code is the save's own
// (a save not confirmed included), or that of an outcome that could not be
// told.
int Finish(const RecordsChange& change, const ScriptOutput& output)
{
    bool repaired = Damaged.Found != rvWhole;
    bool changed = repaired || !SameRecords(change.Before, change.BeforeCount, change.After, change.AfterCount);
    bool saved = changed && !output.DryRun;
    int code = 0;
    if (saved) code = Save(change, output.Err);
    WriteOutcome(change, changed, repaired, output);
    return OutputFinished(output.Out, output.Err, code, saved);
}

int CheckAll(const char* name, const RecordsChange& change, const unsigned* refused, const ScriptOutput& output)
{
    int problems = 0;
    for (int r = 0; r < change.AfterCount; ++r)
        problems += CheckRecordRules(name, r + 1, change.After[r], refused[r], output.Utf8, output.Err);
    return problems;
}

// The host's cause in words, as the file services give it: lower case first.
void WriteCause(FILE* err, int hostError)
{
    char words[80];
    HostErrorWords(hostError, words, sizeof words);
    if (words[0] >= 'A' && words[0] <= 'Z') words[0] = char(words[0] - 'A' + 'a');
    std::fprintf(err, "%s\n", words);
}

// The document's bytes; 0, or the DOS number of a read that failed (with
// the line on err), or RuleProblemExitCode for a document too large.
char DocumentText[MostDocumentBytes + 1];

int ReadDocument(const char* file, const char* shownName, size_t& length, FILE* err)
{
    bool standardInput = std::strcmp(file, "-") == 0;
    int hostError = ReadWholeFile(standardInput ? nullptr : file, DocumentText, sizeof DocumentText, length);
    if (hostError == HostNotAFile) {
        // A pipe's document comes through standard input: only there is
        // waiting for a writer what the caller asked for.
        WriteLineStart(err, shownName);
        std::fputs("cannot read: not an ordinary file (--apply - reads standard input)\n", err);
        return DosAccessDenied;
    }
    if (hostError != 0) {
        WriteLineStart(err, shownName);
        std::fputs("cannot read: ", err);
        WriteCause(err, hostError);
        return DosErrorFromHost(hostError);
    }
    if (length > size_t(MostDocumentBytes)) {
        WriteLineStart(err, shownName);
        std::fprintf(err, "more than %d bytes, too large for 3 records\n", MostDocumentBytes);
        return RuleProblemExitCode;
    }
    return 0;
}

}  // namespace

int SetFields(const FieldSetting* settings, int count, const ScriptOutput& output)
{
    // A damaged file is never replaced by a few fields: only a document
    // gives all its records.
    ConfigRecords loaded{};
    LoadConfiguration(!output.DryRun, {false, "", rvWhole, 0}, loaded);
    RecordsChange change;
    TakeLoaded(change, loaded);
    change.AfterCount = change.BeforeCount;
    for (int r = 0; r < change.AfterCount; ++r) change.After[r] = change.Before[r];
    unsigned refused[MaxRecords] = {};
    int problems = 0;
    for (int i = 0; i < count; ++i) {
        const FieldSetting& setting = settings[i];
        if (setting.Record > change.AfterCount) {
            char holds[24] = "no records";
            if (change.AfterCount != 0)
                std::snprintf(
                    holds, sizeof holds, "%d record%s", int(change.AfterCount), change.AfterCount == 1 ? "" : "s");
            WriteLineStart(output.Err, ConfigName);
            std::fprintf(output.Err,
                         "record %d: %s cannot be set: %s holds %s\n",
                         int(setting.Record),
                         FieldName(setting.Field),
                         ConfigName,
                         holds);
            ++problems;
            continue;
        }
        int index = setting.Record - 1;
        if (TakeValue(setting.Value,
                      std::strlen(setting.Value),
                      change.After[index],
                      setting.Field,
                      ConfigName,
                      setting.Record,
                      output.Utf8,
                      output.Err) != 0) {
            refused[index] |= 1u << setting.Field;
            ++problems;
        }
    }
    problems += CheckAll(ConfigName, change, refused, output);
    if (problems != 0) return RuleProblemExitCode;
    return Finish(change, output);
}

int ApplyDocument(const char* file, const ScriptOutput& output)
{
    const char* shownName = std::strcmp(file, "-") == 0 ? "standard input" : Visible(file, ShownName, sizeof ShownName);
    size_t length;
    if (int code = ReadDocument(file, shownName, length, output.Err)) return code;
    RecordsDocument document;
    int problems = ReadRecordsDocument(DocumentText, length, shownName, output.Utf8, document, output.Err);
    RecordsChange change;
    change.AfterCount = document.Count;
    for (int r = 0; r < document.Count; ++r) change.After[r] = document.Records[r];
    problems += CheckAll(shownName, change, document.Refused, output);
    if (problems != 0) return RuleProblemExitCode;
    ConfigRecords loaded{};
    LoadConfiguration(!output.DryRun, {output.Repair, output.Repair ? "" : RepairHint, rvWhole, 0}, loaded);
    TakeLoaded(change, loaded);
    return Finish(change, output);
}

int OutputFinished(FILE* out, FILE* err, int exitCode, bool saved)
{
    if (std::fflush(out) == 0 && !std::ferror(out)) return exitCode;
    const char* words = std::strerror(errno);
    if (!saved) {
        WriteLineStart(err, nullptr);
        std::fprintf(err, "cannot write to standard output: %s\n", words);
        return OutputFailedExitCode;
    }
    // The host's words begin in upper case; inside the line, in lower case.
    char cause[80];
    std::snprintf(cause, sizeof cause, "%s", words);
    if (cause[0] >= 'A' && cause[0] <= 'Z') cause[0] = char(cause[0] - 'A' + 'a');
    WriteLineStart(err, ConfigName);
    std::fprintf(err, "saved, but the outcome could not be written to standard output (%s)\n", cause);
    return SaveUnconfirmedExitCode;
}

int DiffConfig(const char* other, bool utf8, FILE* out, FILE* err)
{
    ListedRecords mine, theirs;
    if (uint16_t code = ReadListed(ConfigName, mine, err)) return code;
    if (uint16_t code = ReadListed(other, theirs, err)) return code;
    if (!theirs.Found) {
        // No records for the configuration, as for every reader of it; but
        // a file named to compare with must be there. The read's open found
        // no such file (any other failure, a link to nothing included, is
        // reported by the read itself).
        WriteLineStart(err, Visible(other, ShownName, sizeof ShownName));
        std::fputs("cannot read: ", err);
        WriteCause(err, ENOENT);
        return DosErrorFromHost(ENOENT);
    }
    int lines = WriteChanges(out, theirs.Records, theirs.Count, mine.Records, mine.Count, utf8);
    return lines == 0 ? 0 : DiffersExitCode;
}
