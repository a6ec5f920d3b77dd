// SPDX-License-Identifier: MIT
// The configuration written from the command line, in the process: the
// documents --apply reads, what --set and --apply do to the files and what
// they say, the save failing, and --diff. A run refused for a value never
// touches a file.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/config_document.h"
#include "app/config_listing.h"
#include "app/config_script.h"
#include "platform/pc/cp437.h"
#include "program_harness.h"

namespace {

// What a run wrote to its two streams, how it ended, and what the console
// was told when a file operation ended it.
struct ScriptRun {
    // Holds -1 until the call returns or the console reports an end, so a run that did neither
    // cannot pass for one of the exit codes the tests expect.
    int ExitCode = -1;
    // Filled once both streams are closed, so a test sees the whole text of the run and not what
    // had been flushed part way.
    std::string Out, Err;
    bool EndedByReport = false;
    std::string ReportErrors;  // the plain-words line of a report
};

template <typename Call>
ScriptRun Capture(Call call)
{
    char *out = nullptr, *err = nullptr;
    size_t outSize = 0, errSize = 0;
    FILE* outFile = open_memstream(&out, &outSize);
    FILE* errFile = open_memstream(&err, &errSize);
    ScriptRun run;
    RunResult result = RunHere([&] { run.ExitCode = call(outFile, errFile); });
    if (result.Ended) {
        run.EndedByReport = true;
        run.ExitCode = result.ExitCode;
        run.ReportErrors = result.Errors;
    }
    std::fclose(outFile);
    std::fclose(errFile);
    run.Out.assign(out, outSize);
    run.Err.assign(err, errSize);
    std::free(out);
    std::free(err);
    return run;
}

// Takes the value by its Length, since a field may hold any byte: the round trip of byte 0 below
// would give an empty string if the value were read up to a terminator.
std::string Field(const ConfigRecord& record, int field)
{
    FieldValue value = ValueOf(record, field);
    return std::string(reinterpret_cast<const char*>(value.Chars), value.Length);
}

// A record in the --json form, with one field's value written as JSON text.
std::string JsonRecord(const RecordValues& r, const std::string& masterPathJson = "")
{
    // Escapes only the backslash and the quote, so C:\BBS\A becomes "C:\\BBS\\A". A value with
    // control characters or bytes that are not UTF-8 has to come through masterPathJson as
    // finished JSON text.
    auto quoted = [](const std::string& value) {
        std::string text = "\"";
        for (char ch : value) {
            if (ch == '\\' || ch == '"') text += '\\';
            text += ch;
        }
        return text + "\"";
    };
    return "{\"MasterPath\": " + (masterPathJson.empty() ? quoted(r.MasterPath) : masterPathJson) +
           ", \"MasterName\": " + quoted(r.MasterName) + ", \"SwapPath\": " + quoted(r.SwapPath) +
           ", \"SwapName\": " + quoted(r.SwapName) + ", \"FilesToSwap\": " + quoted(r.FilesToSwap) +
           ", \"TieToLast\": " + quoted(r.TieToLast) + "}";
}

// A record whose FilesToSwap and TieToLast are the JSON values given, as
// YAML writes them (3, false) or as --json does ("3", "n").
std::string TypedRecord(const std::string& files, const std::string& tie)
{
    return std::string(R"({"MasterPath": "C:\\X", "MasterName": "M", "SwapPath": "D:\\S", "SwapName": "S", )") +
           "\"FilesToSwap\": " + files + ", \"TieToLast\": " + tie + "}";
}

// The two records nearly every test builds on. A is not tied and B is, and they stand in that
// order because record 1 may never be tied to the last: B placed first would break a rule as soon
// as --set or --apply judged it.
const RecordValues A = SampleRecord('A');
const RecordValues B = SampleRecord('B', "y");
// Built from A at start-up, so it has to stay below it: constants in one source file are
// initialised in the order they are written.
const std::string RecA = JsonRecord(A);
const std::string RecB = JsonRecord(B);

// What one reading gave: the records, the number of problems returned, and the lines written about
// them. The records mean something only when Problems is 0.
struct Document {
    RecordsDocument Doc;
    int Problems;
    std::string Err;
};

// Reads text as if it were the contents of r.json, without touching the disk. That name is what
// the expected messages carry after "configmaker: ".
Document Read(const std::string& text)
{
    Document d;
    char* err = nullptr;
    size_t errSize = 0;
    FILE* errFile = open_memstream(&err, &errSize);
    d.Problems = ReadRecordsDocument(text.data(), text.size(), "r.json", true, d.Doc, errFile);
    std::fclose(errFile);
    d.Err.assign(err, errSize);
    std::free(err);
    return d;
}

struct DocumentCase {
    const char* Name;
    std::string Text;
    int Records;       // read when Err is ""
    const char* Err;   // a part of the lines; "" for none
    int Problems = 1;  // when Err is not ""
};

PRINT_CASE_BY_NAME(DocumentCase)

TEST(RecordsDocument, EachDocumentGivesItsRecordsOrNamesItsProblems)
{
    const std::string withoutTie = R"({"MasterPath": "C:\\X", "MasterName": "M", "SwapPath": "D:\\S", "SwapName": "S",
        "FilesToSwap": "1"})";
    const DocumentCase cases[] = {
        {"no records", R"({"records": []})", 0, ""},
        {"as --json writes it",
         "{\"file\": \"TOVALINE.CFG\", \"records\": [\n  " + RecA + ",\n  " + RecB + "\n]}\n",
         2,
         ""},
        {"the keys in any order, blanks anywhere", "\r\n\t{ \"records\" :[" + RecB + " ] ,\"file\":\"x\" }\n ", 1, ""},
        {"three records", "{\"records\": [" + RecA + "," + RecB + "," + RecA + "]}", 3, ""},
        {"an unknown key",
         "{\"records\": [], \"comment\": \"x\"}",
         0,
         "configmaker: r.json: unknown key \"comment\"\n"},
        {"an unknown field",
         "{\"records\": [" + RecA + ", {\"Note\": 1, " + RecB.substr(1) + "]}",
         0,
         "configmaker: r.json: record 2: unknown key \"Note\"\n"},
        {"a field missing",
         "{\"records\": [" + withoutTie + "]}",
         0,
         "configmaker: r.json: record 1: TieToLast is missing\n"},
        {"every field missing", R"({"records": [{}]})", 0, "record 1: TieToLast is missing", 6},
        {"a field twice",
         "{\"records\": [{\"SwapName\": \"X\", " + RecA.substr(1) + "]}",
         0,
         "record 1: SwapName given twice"},
        {"a number for a name",
         R"({"records": [{"MasterPath": "C:\\X", "MasterName": 3, "SwapPath": "D:\\S", "SwapName": "S",
             "FilesToSwap": "3", "TieToLast": "n"}]})",
         0,
         "configmaker: r.json: record 1: MasterName is not a string\n"},
        // FilesToSwap and TieToLast as YAML writes them (3, false), taken as
        // --set takes "3" and "n"; anything else is named.
        {"the number of files as a number, the tie as a boolean",
         "{\"records\": [" + TypedRecord("3", "false") + "]}",
         1,
         ""},
        {"a boolean for a path",
         "{\"records\": [" + JsonRecord(A, "true") + "]}",
         0,
         "configmaker: r.json: record 1: MasterPath is not a string\n"},
        {"a fraction of files",
         "{\"records\": [" + TypedRecord("2.5", "\"n\"") + "]}",
         0,
         "record 1: FilesToSwap is \"2.5\", 3 characters long, more than its 2\n"},
        {"a boolean for the number of files",
         "{\"records\": [" + TypedRecord("true", "\"n\"") + "]}",
         0,
         "configmaker: r.json: record 1: FilesToSwap is neither a string nor a number\n"},
        {"a number for the tie",
         "{\"records\": [" + TypedRecord("\"1\"", "1") + "]}",
         0,
         "configmaker: r.json: record 1: TieToLast is neither a string nor true or false\n"},
        {"null for the tie",
         "{\"records\": [" + TypedRecord("\"1\"", "null") + "]}",
         0,
         "record 1: TieToLast is neither a string nor true or false\n"},
        {"four records",
         "{\"records\": [" + RecA + "," + RecA + "," + RecA + "," + RecA + "," + RecA + "]}",
         0,
         "configmaker: r.json: more than 3 records\n"},
        {"a record that is no object", R"({"records": [["C:\\X"]]})", 0, "record 1 is not an object of six fields"},
        {"no records key", R"({"file": "TOVALINE.CFG"})", 0, "no \"records\""},
        {"the records twice", R"({"records": [], "records": []})", 0, "\"records\" given twice"},
        {"the file twice", R"({"records": [], "file": "a", "file": "b"})", 0, "\"file\" given twice"},
        {"the file, whatever its value", R"({"records": [], "file": {"name": 7}})", 0, ""},
        {"a value too long",
         "{\"records\": [" + JsonRecord({"C:\\X", "MASTER.DAT", "D:\\S", "SWAPSWAPS", "1", "n"}) + "]}",
         0,
         "configmaker: r.json: record 1: SwapName is \"SWAPSWAPS\", 9 characters long, more than its 8\n"},
        {"a character the PC does not have",
         "{\"records\": [" + JsonRecord(A, "\"C:\\\\\u20AC\"") + "]}",
         0,
         "record 1: MasterPath holds \"\u20AC\" (U+20AC), which is not one of the PC's characters\n"},
        // Control characters from the document are named, never sent to
        // the terminal.
        {"a control character",
         "{\"records\": [" + JsonRecord(A, R"("C:\\\u001b[7m")") + "]}",
         0,
         "record 1: MasterPath holds U+001B, a control character, which is not one of the PC's characters\n"},
        {"a C1 control character",
         "{\"records\": [" + JsonRecord(A, R"("C:\\\u009b")") + "]}",
         0,
         "record 1: MasterPath holds U+009B, a control character,"},
        {"an unknown key with control bytes",
         "{\"records\": [], \"\\u001b]2;x\\u0007\": 1}",
         0,
         "configmaker: r.json: unknown key \"\\x1B]2;x\\x07\"\n"},
        {"one outside the BMP, as a surrogate pair",
         "{\"records\": [" + JsonRecord(A, R"("\ud83d\ude00")") + "]}",
         0,
         "(U+1F600), which is not one of the PC's characters"},
        // The JSON itself: the first fault ends the reading, with its place.
        {"not JSON", "records", 0, "configmaker: r.json: line 1, column 1: an object expected\n"},
        {"empty", "", 0, "line 1, column 1: an object expected"},
        {"the records not a list", R"({"records": {}})", 0, "line 1, column 13: a list of records expected"},
        {"the place on a later line",
         "{\"records\": [\n  {\"MasterPath\" \"C\"}]}",
         0,
         "line 2, column 17: a \":\" expected after the key"},
        {"a column counts characters, not bytes", "{\"file\": \"\u00C7\u00C7\" x", 0, "line 1, column 15:"},
        {"cut off in a string", R"({"records": [{"MasterPath": "C:)", 0, "the document ends inside a string"},
        {"cut off after a record", "{\"records\": [" + RecA, 0, "a \",\" or \"]\" expected"},
        {"text after the document", R"({"records": []} {})", 0, "line 1, column 17: more text after the document"},
        {"a raw control character", "{\"records\": [], \"file\": \"a\tb\"}", 0, "a control character in a string"},
        {"bytes that are not UTF-8", "{\"records\": [], \"file\": \"\xff\"}", 0, "bytes that are not UTF-8"},
        // Overlong forms, each the longest of its length: "A" in two bytes,
        // U+07FF in three, U+FFFF in four; and one past U+10FFFF.
        {"an overlong UTF-8 form", "{\"records\": [], \"file\": \"\xc0\xaf\"}", 0, "bytes that are not UTF-8"},
        {"an overlong two-byte A", "{\"records\": [], \"file\": \"\xc1\x81\"}", 0, "bytes that are not UTF-8"},
        {"an overlong three-byte form", "{\"records\": [], \"file\": \"\xe0\x9f\xbf\"}", 0, "bytes that are not UTF-8"},
        {"an overlong four-byte form",
         "{\"records\": [], \"file\": \"\xf0\x8f\xbf\xbf\"}",
         0,
         "bytes that are not UTF-8"},
        {"beyond U+10FFFF", "{\"records\": [], \"file\": \"\xf4\x90\x80\x80\"}", 0, "bytes that are not UTF-8"},
        {"a UTF-8 surrogate", "{\"records\": [], \"file\": \"\xed\xa0\x80\"}", 0, "bytes that are not UTF-8"},
        {"a lone low surrogate", R"({"records": [], "file": "\udc00"})", 0, "a lone low surrogate"},
        {"a high surrogate alone", R"({"records": [], "file": "\ud83dx"})", 0, "a high surrogate without its low one"},
        {"a short \\u escape", R"({"records": [], "file": "\u12"})", 0, "four hex digits"},
        {"an unknown escape", R"({"records": [], "file": "\x41"})", 0, "an unknown escape in a string"},
        {"a bad number", R"({"records": [], "x": -})", 0, "a value expected", 2},
        {"nested too deeply",
         "{\"records\": [], \"x\": " + std::string(40, '[') + std::string(40, ']') + "}",
         0,
         "nested too deeply",
         2},
    };
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Document d = Read(c.Text);
        if (*c.Err == 0) {
            EXPECT_EQ(d.Err, "");
            EXPECT_EQ(d.Problems, 0);
            EXPECT_EQ(d.Doc.Count, c.Records);
            continue;
        }
        EXPECT_NE(d.Err.find(c.Err), std::string::npos) << d.Err;
        EXPECT_EQ(d.Problems, c.Problems) << d.Err;
    }
}

TEST(RecordsDocument, TheValuesAreTheRecordsGiven)
{
    Document d = Read("{\"records\": [" + RecA + ", " + RecB + "]}");
    // These two stop the test at once: with a problem or a missing record, the loop below would
    // compare values that were never read.
    ASSERT_EQ(d.Problems, 0) << d.Err;
    ASSERT_EQ(d.Doc.Count, 2);
    const RecordValues* given[] = {&A, &B};
    for (int r = 0; r < 2; ++r) {
        const RecordValues& v = *given[r];
        // The order must be that of the field numbers, 0 for MasterPath up to 5 for TieToLast. The
        // settings in the tests below use the same numbers.
        const std::string values[] = {v.MasterPath, v.MasterName, v.SwapPath, v.SwapName, v.FilesToSwap, v.TieToLast};
        for (int f = 0; f < 6; ++f) EXPECT_EQ(Field(d.Doc.Records[r], f), values[f]) << r << " " << FieldName(f);
    }
}

// A number of files and a tie as YAML gives them go in as the digits
// written and as "y" or "n", as --set takes them.
TEST(RecordsDocument, ANumberOfFilesAndATieAsYamlWritesThemAreTheirText)
{
    Document d = Read("{\"records\": [" + TypedRecord("3", "false") + ", " + TypedRecord("0", "true") + ", " +
                      TypedRecord("-1", "\"n\"") + "]}");
    ASSERT_EQ(d.Problems, 0) << d.Err;
    ASSERT_EQ(d.Doc.Count, 3);
    EXPECT_EQ(Field(d.Doc.Records[0], fieldFilesToSwap), "3");
    EXPECT_EQ(Field(d.Doc.Records[0], fieldTieToLast), "n");
    EXPECT_EQ(Field(d.Doc.Records[1], fieldFilesToSwap), "0");
    EXPECT_EQ(Field(d.Doc.Records[1], fieldTieToLast), "y");
    // The entry rules, checked apart, then refuse what the editor would.
    EXPECT_EQ(Field(d.Doc.Records[2], fieldFilesToSwap), "-1");
}

// What --json writes for any byte reads back as that byte: the glyphs,
// the escapes and \u0000 for the null.
TEST(RecordsDocument, EveryByteTheJsonListingWritesReadsBackAsItself)
{
    // An int, because a uint8_t would go from 255 back to 0 and the loop would never end.
    for (int byte = 0; byte < 256; ++byte) {
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        uint8_t ch = uint8_t(byte);
        WriteJsonString(out, &ch, 1);
        std::fclose(out);
        std::string json(text, size);
        std::free(text);
        // Only the form of the document is judged at this stage, not the rules of the fields. A
        // "*" or a null in MasterPath is therefore read without a problem here, while SetFields
        // refuses a "*" in a path.
        Document d = Read("{\"records\": [" + JsonRecord(A, json) + "]}");
        ASSERT_EQ(d.Problems, 0) << byte << ": " << json << " " << d.Err;
        // A string of exactly one character, which for byte 0 is a single null and not the empty
        // string, so a value lost on the way would be noticed.
        EXPECT_EQ(Field(d.Doc.Records[0], 0), std::string(1, char(byte))) << byte << ": " << json;
    }
}

// --- --set and --apply on the disk ---------------------------------------------

const std::string FileAB = Records({A, B});

ScriptOutput Output(FILE* out, FILE* err, bool json = false, bool dryRun = false, bool repair = false)
{
    return {out, err, true, json, dryRun, repair};
}

struct SetCase {
    const char* Name;
    std::string Before;  // TOVALINE.CFG's bytes
    // Each setting is the record counted from 1, the field counted from 0, and the new value: {2,
    // 4, "4"} sets FilesToSwap of the second record to 4.
    std::vector<FieldSetting> Settings;
    int ExitCode;
    std::string After;  // TOVALINE.CFG's bytes then; the same as Before when refused
    // Compared whole, unlike Err, so a change told twice, left out or told in another order fails
    // the case. A refused run must leave it empty.
    const char* Out;    // all of standard output
    const char* Err;    // a part of standard error; "" for none
};

PRINT_CASE_BY_NAME(SetCase)

class WritingModes : public ProgramTest {};

TEST_F(WritingModes, SetChangesOnlyTheFieldsNamedAndOnlyWhenTheRulesAllow)
{
    RecordValues b4 = B;
    b4.FilesToSwap = "4";
    RecordValues aNew = A;
    aNew.SwapName = "NEW";
    aNew.MasterPath = "E:\\BBS";
    RecordValues bad = A;
    // Over the limit of 5, but written straight into the file's bytes. Loading does not judge the
    // rules, so such a file can be read and then mended by --set.
    bad.FilesToSwap = "9";
    // All records are judged as they would stand after the settings, not just the ones named. With
    // "9" in record 1, a harmless change to record 2 is refused, while setting record 1 to "3"
    // goes through. A setting equal to the value already held is no change, so nothing is saved.
    // Changes are told by record and field, whatever the order of the settings.
    const SetCase cases[] = {
        {"one field",
         FileAB,
         {{2, 4, "4"}},
         0,
         Records({A, b4}),
         "record 2 FilesToSwap: \"3\" -> \"4\"\nTOVALINE.CFG: changed\n",
         ""},
        {"two fields, told in the file's order",
         FileAB,
         {{1, 3, "NEW"}, {1, 0, "E:\\BBS"}},
         0,
         Records({aNew, B}),
         "record 1 MasterPath: \"C:\\BBS\\A\" -> \"E:\\BBS\"\nrecord 1 SwapName: \"SWAPA\" -> \"NEW\"\n"
         "TOVALINE.CFG: changed\n",
         ""},
        {"the value it holds", FileAB, {{2, 5, "y"}}, 0, FileAB, "TOVALINE.CFG: unchanged\n", ""},
        {"an empty value the editor keeps",
         FileAB,
         {{1, 4, ""}},
         0,
         Records({{A.MasterPath, A.MasterName, A.SwapPath, A.SwapName, "", "n"}}) + RecordBytes(B),
         "record 1 FilesToSwap: \"3\" -> \"\"\nTOVALINE.CFG: changed\n",
         ""},
        {"more files than five, refused and not made 5",
         FileAB,
         {{2, 4, "7"}},
         65,
         FileAB,
         "",
         "configmaker: TOVALINE.CFG: record 2: FilesToSwap is \"7\", more than 5\n"},
        {"a capital Y, refused and not made y",
         FileAB,
         {{2, 5, "Y"}},
         65,
         FileAB,
         "",
         "record 2: TieToLast is \"Y\", not \"y\" or \"n\""},
        {"record 1 tied",
         FileAB,
         {{1, 5, "y"}},
         65,
         FileAB,
         "",
         "record 1: TieToLast is \"y\", but record 1 is never tied"},
        {"a character outside the field's class",
         FileAB,
         {{1, 1, "A*B"}},
         65,
         FileAB,
         "",
         "record 1: MasterName is \"A*B\", and \"*\" is not a file-name character"},
        {"longer than the field, refused and not cut",
         FileAB,
         {{1, 3, "SWAPSWAPS"}},
         65,
         FileAB,
         "",
         "record 1: SwapName is \"SWAPSWAPS\", 9 characters long, more than its 8"},
        {"not UTF-8", FileAB, {{1, 3, "\xff"}}, 65, FileAB, "", "record 1: SwapName is not UTF-8 text"},
        {"a glyph the PC has, outside the class",
         FileAB,
         {{1, 0, "C:\\\u263A"}},
         65,
         FileAB,
         "",
         "MasterPath is \"C:\\\u263A\", and \"\u263A\" is not a path character"},
        {"a record the file does not hold",
         FileAB,
         {{3, 3, "S"}},
         65,
         FileAB,
         "",
         "configmaker: TOVALINE.CFG: record 3: SwapName cannot be set: TOVALINE.CFG holds 2 records\n"},
        {"no records at all",
         "",
         {{1, 3, "S"}},
         65,
         "",
         "",
         "record 1: SwapName cannot be set: TOVALINE.CFG holds no records"},
        {"a rule another record breaks",
         Records({bad, B}),
         {{2, 3, "S"}},
         65,
         Records({bad, B}),
         "",
         "record 1: FilesToSwap is \"9\", more than 5"},
        {"a broken rule mended",
         Records({bad, B}),
         {{1, 4, "3"}},
         0,
         FileAB,
         "record 1 FilesToSwap: \"9\" -> \"3\"\nTOVALINE.CFG: changed\n",
         ""},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A backup left by the case before would look like one made by this case, so it goes first
        // and the checks at the end can rely on its presence or absence.
        std::filesystem::remove("TL_CFG.BAK");
        WriteFile("TOVALINE.CFG", c.Before);
        ScriptRun run = Capture(
            [&](FILE* o, FILE* e) { return SetFields(c.Settings.data(), int(c.Settings.size()), Output(o, e)); });
        // A refusal comes back as SetFields' return value with its lines on the error stream. It
        // does not end the program through the console, as a failed load or save does.
        EXPECT_FALSE(run.EndedByReport) << run.ReportErrors;
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
        EXPECT_EQ(run.Out, c.Out);
        if (*c.Err == 0) {
            EXPECT_EQ(run.Err, "");
        } else {
            EXPECT_NE(run.Err.find(c.Err), std::string::npos) << run.Err;
        }
        EXPECT_EQ(ReadFile("TOVALINE.CFG"), c.After);
        // A backup only where a save was made.
        if (c.After != c.Before) {
            // The backup holds the bytes from before the save, so the earlier configuration can
            // still be recovered after a change.
            EXPECT_EQ(ReadFile("TL_CFG.BAK"), c.Before);
        } else {
            // nullopt means there is no such file, which is not the same as an empty one. A run
            // that was refused or changed nothing must not leave or replace a backup.
            EXPECT_EQ(ReadFile("TL_CFG.BAK"), std::nullopt);
        }
    }
}

// Every problem is named, not only the first, and nothing is written.
TEST_F(WritingModes, SetNamesEveryProblemOnALineOfItsOwn)
{
    WriteFile("TOVALINE.CFG", FileAB);
    // Three of these are wrong and {2, 3, "OK"} is good. The setting for record 3 is told first,
    // because it cannot be applied at all to a file of two records. The rules then run over the
    // records in order, so record 1 comes before record 2 although its setting was given later.
    // The good setting is not saved on its own: it is all or nothing.
    const std::vector<FieldSetting> settings = {{2, 4, "8"}, {3, 0, "C:\\"}, {1, 2, "D:\\*"}, {2, 3, "OK"}};
    ScriptRun run = Capture([&](FILE* o, FILE* e) { return SetFields(settings.data(), 4, Output(o, e)); });
    EXPECT_EQ(run.ExitCode, RuleProblemExitCode);
    EXPECT_EQ(run.Err,
              "configmaker: TOVALINE.CFG: record 3: MasterPath cannot be set: TOVALINE.CFG holds 2 records\n"
              "configmaker: TOVALINE.CFG: record 1: SwapPath is \"D:\\*\", and \"*\" is not a path character\n"
              "configmaker: TOVALINE.CFG: record 2: FilesToSwap is \"8\", more than 5\n");
    EXPECT_EQ(ReadFile("TOVALINE.CFG"), FileAB);
}

TEST_F(WritingModes, ADryRunTellsTheSameAndWritesNothing)
{
    WriteFile("TOVALINE.CFG", FileAB);
    // One state taken before both runs and compared after them, so a backup or a new file left by
    // either the text or the JSON run would show.
    const auto before = DirectoryState();
    const FieldSetting setting{2, 4, "4"};
    ScriptRun text = Capture([&](FILE* o, FILE* e) { return SetFields(&setting, 1, Output(o, e, false, true)); });
    ScriptRun json = Capture([&](FILE* o, FILE* e) { return SetFields(&setting, 1, Output(o, e, true, true)); });
    EXPECT_EQ(text.ExitCode, 0);
    EXPECT_EQ(text.Out,
              "record 2 FilesToSwap: \"3\" -> \"4\"\nTOVALINE.CFG: would change (dry run: nothing written)\n");
    EXPECT_EQ(json.ExitCode, 0);
    // rfind with position 0 can match only at the start, so this asks whether the text begins so.
    // "changed" is true in a dry run as well: it tells what the records would do, not that
    // anything was written.
    EXPECT_EQ(json.Out.rfind("{\"changed\": true, \"before\": [", 0), 0u) << json.Out;
    EXPECT_EQ(DirectoryState(), before);
}

TEST_F(WritingModes, TheJsonOutcomeHoldsTheRecordsBeforeAndAfter)
{
    WriteFile("TOVALINE.CFG", RecordBytes(A));
    // An empty list is a valid document and removes every record, unlike a document without
    // "records", which is refused.
    WriteFile("r.json", "{\"records\": []}");
    ScriptRun run = Capture([&](FILE* o, FILE* e) { return ApplyDocument("r.json", Output(o, e, true)); });
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // Each backslash of the value is doubled by JSON and doubled again by C++, so C:\BBS\A stands
    // here with four in a row at each place.
    EXPECT_EQ(
        run.Out,
        "{\"changed\": true, \"before\": [\n"
        "  {\"MasterPath\": \"C:\\\\BBS\\\\A\", \"MasterName\": \"MASTERA.DAT\", \"SwapPath\": \"D:\\\\SWAP\\\\A\", "
        "\"SwapName\": \"SWAPA\", \"FilesToSwap\": \"3\", \"TieToLast\": \"n\"}\n"
        "], \"after\": []}\n");
    // The file is still there with no bytes in it: removing the last record empties the
    // configuration and does not delete it.
    EXPECT_EQ(ReadFile("TOVALINE.CFG"), "");
    EXPECT_EQ(ReadFile("TL_CFG.BAK"), RecordBytes(A));

    // The same document again, now against an empty file. Nothing differs, so "changed" is false
    // and both lists are written as [] without line breaks.
    ScriptRun again = Capture([&](FILE* o, FILE* e) { return ApplyDocument("r.json", Output(o, e, true)); });
    EXPECT_EQ(again.Out, "{\"changed\": false, \"before\": [], \"after\": []}\n");
}

struct ApplyCase {
    const char* Name;
    std::string Before;  // TOVALINE.CFG's bytes; "none" for no file
    std::string Document;
    int ExitCode;
    std::string After;  // TOVALINE.CFG's bytes then; "none" for no file
    std::string Out;    // all of standard output; "?" not looked at
    const char* Err;    // a part of standard error; "" for none
};

PRINT_CASE_BY_NAME(ApplyCase)

TEST_F(WritingModes, ApplyMakesTheRecordsThoseOfTheDocument)
{
    const std::string addedB =
        "record 2 MasterPath: (none) -> \"C:\\BBS\\B\"\nrecord 2 MasterName: (none) -> \"MASTERB.DAT\"\n"
        "record 2 SwapPath: (none) -> \"D:\\SWAP\\B\"\nrecord 2 SwapName: (none) -> \"SWAPB\"\n"
        "record 2 FilesToSwap: (none) -> \"3\"\nrecord 2 TieToLast: (none) -> \"y\"\n";
    const std::string removedB =
        "record 2 MasterPath: \"C:\\BBS\\B\" -> (none)\nrecord 2 MasterName: \"MASTERB.DAT\" -> (none)\n"
        "record 2 SwapPath: \"D:\\SWAP\\B\" -> (none)\nrecord 2 SwapName: \"SWAPB\" -> (none)\n"
        "record 2 FilesToSwap: \"3\" -> (none)\nrecord 2 TieToLast: \"y\" -> (none)\n";
    RecordValues tiedA = A;
    tiedA.TieToLast = "y";
    const ApplyCase cases[] = {
        {"a record added",
         RecordBytes(A),
         "{\"records\": [" + RecA + ", " + RecB + "]}",
         0,
         FileAB,
         addedB + "TOVALINE.CFG: changed\n",
         ""},
        {"a record removed",
         FileAB,
         "{\"records\": [" + RecA + "]}",
         0,
         RecordBytes(A),
         removedB + "TOVALINE.CFG: changed\n",
         ""},
        {"the same records",
         FileAB,
         "{\"file\": \"TOVALINE.CFG\", \"records\": [" + RecA + ", " + RecB + "]}",
         0,
         FileAB,
         "TOVALINE.CFG: unchanged\n",
         ""},
        {"no records onto no file", "none", "{\"records\": []}", 0, "none", "TOVALINE.CFG: unchanged\n", ""},
        {"records onto no file", "none", "{\"records\": [" + RecA + "]}", 0, RecordBytes(A), "?", ""},
        {"a rule broken",
         FileAB,
         "{\"records\": [" + JsonRecord(tiedA) + "]}",
         65,
         FileAB,
         "",
         "configmaker: r.json: record 1: TieToLast is \"y\", but record 1 is never tied to the last\n"},
        {"a field missing",
         FileAB,
         R"({"records": [{"MasterPath": "C:\\X"}]})",
         65,
         FileAB,
         "",
         "configmaker: r.json: record 1: MasterName is missing\n"},
        // The document is judged before the configuration is read.
        {"a bad document and a file the load refuses",
         FileAB + "cut",
         "[]",
         65,
         FileAB + "cut",
         "",
         "r.json: line 1, column 1: an object expected"},
        {"a file the load refuses", FileAB + "cut", "{\"records\": []}", 100, FileAB + "cut", "", ""},
        // Typed values meet the rules as --set's text does.
        {"the number of files and the tie typed",
         RecordBytes(A),
         "{\"records\": [" + JsonRecord(A).replace(JsonRecord(A).find("\"3\""), 3, "3") + ", " +
             JsonRecord(B).replace(JsonRecord(B).find("\"y\""), 3, "true") + "]}",
         0,
         FileAB,
         "?",
         ""},
        {"more files than five, typed",
         FileAB,
         "{\"records\": [" + JsonRecord(A).replace(JsonRecord(A).find("\"3\""), 3, "9") + "]}",
         65,
         FileAB,
         "",
         "configmaker: r.json: record 1: FilesToSwap is \"9\", more than 5\n"},
        {"a negative number of files",
         FileAB,
         "{\"records\": [" + JsonRecord(A).replace(JsonRecord(A).find("\"3\""), 3, "-1") + "]}",
         65,
         FileAB,
         "",
         "record 1: FilesToSwap is \"-1\", and \"-\" is not a digit\n"},
        {"record 1 tied, typed",
         FileAB,
         "{\"records\": [" + JsonRecord(A).replace(JsonRecord(A).find("\"n\""), 3, "true") + "]}",
         65,
         FileAB,
         "",
         "record 1: TieToLast is \"y\", but record 1 is never tied to the last\n"},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove("TL_CFG.BAK");
        std::filesystem::remove("TOVALINE.CFG");
        if (c.Before != "none") WriteFile("TOVALINE.CFG", c.Before);
        WriteFile("r.json", c.Document);
        ScriptRun run = Capture([&](FILE* o, FILE* e) { return ApplyDocument("r.json", Output(o, e)); });
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err << run.ReportErrors;
        if (c.Out != "?") {
            EXPECT_EQ(run.Out, c.Out);
        }
        if (*c.Err == 0) {
            EXPECT_EQ(run.Err, "");
        } else {
            EXPECT_NE(run.Err.find(c.Err), std::string::npos) << run.Err;
        }
        EXPECT_EQ(ReadFile("TOVALINE.CFG").value_or("none"), c.After);
        bool saved = c.After != c.Before;
        EXPECT_EQ(ReadFile("TL_CFG.BAK").has_value(), saved && c.Before != "none");
    }
}

// A reader that waits for a FIFO's writer would wait for ever: should one
// wait, a writer comes after a generous while and goes again at once, so
// that the case fails instead of hanging the suite.
class LateWriter {
public:
    explicit LateWriter(const char* name) : Fifo(name)
    {
        struct stat st;
        if (stat(name, &st) == 0 && S_ISFIFO(st.st_mode)) Watcher = std::thread([this] { Watch(); });
    }
    ~LateWriter() { Stop(); }
    LateWriter(const LateWriter&) = delete;
    LateWriter& operator=(const LateWriter&) = delete;

    // true when a reader was found waiting for a writer.
    bool Stop()
    {
        {
            std::lock_guard<std::mutex> hold(Lock);
            Done = true;
        }
        Wake.notify_all();
        if (Watcher.joinable()) Watcher.join();
        return Came;
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> hold(Lock);
        if (Wake.wait_for(hold, std::chrono::seconds(10), [this] { return Done; })) return;
        hold.unlock();
        // Without O_NONBLOCK this would wait itself when no reader is there.
        int fd = open(Fifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        Came = true;
        close(fd);
    }

    const char* Fifo;
    std::mutex Lock;
    std::condition_variable Wake;
    bool Done = false;
    bool Came = false;
    std::thread Watcher;
};

// A value the document refuses is named once, on its own line: no rule of
// its field is then checked on what was not taken, and nothing else of its
// record is told.
TEST_F(WritingModes, ARefusedValueIsToldOnceAndNoRuleIsCheckedOnIt)
{
    RecordValues tooLong = A;
    tooLong.SwapName = "SWAPSWAPS";
    std::string numberTie = RecA;
    const std::string tie = "\"TieToLast\": \"n\"";
    numberTie.replace(numberTie.find(tie), tie.size(), "\"TieToLast\": 1");
    const struct {
        const char* Name;
        std::string Records;  // the document's list of records
        const char* Err;      // all of standard error
    } cases[] = {
        {"a record that is no object",
         RecA + ", [\"C:\\\\X\"]",
         "configmaker: r.json: record 2 is not an object of six fields\n"},
        {"a value of the wrong kind",
         numberTie,
         "configmaker: r.json: record 1: TieToLast is neither a string nor true or false\n"},
        {"fields missing",
         R"({"MasterPath": "C:\\X", "MasterName": "M.DAT", "SwapPath": "D:\\S"})",
         "configmaker: r.json: record 1: SwapName is missing\n"
         "configmaker: r.json: record 1: FilesToSwap is missing\n"
         "configmaker: r.json: record 1: TieToLast is missing\n"},
        {"a value too long",
         JsonRecord(tooLong),
         "configmaker: r.json: record 1: SwapName is \"SWAPSWAPS\", 9 characters long, more than its 8\n"},
        {"a character the PC does not have",
         JsonRecord(A, "\"C:\\\\\u20AC\""),
         "configmaker: r.json: record 1: MasterPath holds \"\u20AC\" (U+20AC), which is not one of the PC's "
         "characters\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile("TOVALINE.CFG", FileAB);
        WriteFile("r.json", "{\"records\": [" + c.Records + "]}");
        ScriptRun run = Capture([&](FILE* o, FILE* e) { return ApplyDocument("r.json", Output(o, e)); });
        EXPECT_EQ(run.ExitCode, 65);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, c.Err);
        EXPECT_EQ(ReadFile("TOVALINE.CFG"), FileAB);
        EXPECT_FALSE(ReadFile("TL_CFG.BAK").has_value());
    }
}

struct RepairCase {
    const char* Name;
    std::string Before;  // TOVALINE.CFG's bytes
    std::string Document;
    bool Json;
    bool DryRun;
    int ExitCode;
    std::string After;  // TOVALINE.CFG's bytes then
    const char* Out;    // a part of standard output; "" for none at all
};

PRINT_CASE_BY_NAME(RepairCase)

// --repair: a file the load refuses for its length is replaced by the
// document's records under the save's lock, and its bytes, all of them,
// become the backup; a sound file is applied to as without it.
TEST_F(WritingModes, RepairReplacesADamagedFileAndKeepsItsBytesAsTheBackup)
{
    const std::string docA = "{\"records\": [" + RecA + "]}";
    const std::string none = "{\"records\": []}";
    const std::string fourRecords = FileAB + FileAB;
    // Longer than the most the load ever reads, so the backup shows that
    // every byte was kept.
    const std::string long10 = Records({A, A, A, A, A, A, A, A, A, A}) + "tail";
    const RepairCase cases[] = {
        {"a partial record",
         FileAB + "cut",
         docA,
         false,
         false,
         0,
         RecordBytes(A),
         "TOVALINE.CFG: repaired: 189 bytes is not a whole number of 93-byte records; that file is now TL_CFG.BAK\n"},
        {"four records", fourRecords, docA, false, false, 0, RecordBytes(A), "372 bytes is more than 3 records"},
        {"a long file", long10, docA, false, false, 0, RecordBytes(A), "934 bytes is more than 3 records"},
        // Nothing before and nothing after is still a file to replace.
        {"no records for a damaged file", "x", none, false, false, 0, "", "TOVALINE.CFG: repaired: 1 bytes"},
        {"as JSON",
         "x",
         none,
         true,
         false,
         0,
         "",
         "{\"changed\": true, \"repaired\": true, \"before\": [], \"after\": []}\n"},
        {"a dry run", "x", docA, false, true, 0, "x", "TOVALINE.CFG: would be repaired (dry run: nothing written)\n"},
        {"a sound file", FileAB, docA, false, false, 0, RecordBytes(A), "TOVALINE.CFG: changed\n"},
        {"a sound file, as JSON",
         FileAB,
         "{\"records\": [" + RecA + ", " + RecB + "]}",
         true,
         false,
         0,
         FileAB,
         "{\"changed\": false, \"repaired\": false, \"before\": ["},
        {"a document with a problem", "x", "{\"records\": [{}]}", false, false, 65, "x", ""},
    };
    for (const RepairCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove("TL_CFG.BAK");
        WriteFile("TOVALINE.CFG", c.Before);
        WriteFile("r.json", c.Document);
        ScriptRun run =
            Capture([&](FILE* o, FILE* e) { return ApplyDocument("r.json", Output(o, e, c.Json, c.DryRun, true)); });
        EXPECT_FALSE(run.EndedByReport) << run.ReportErrors;
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
        if (*c.Out == 0) {
            EXPECT_EQ(run.Out, "");
        } else {
            EXPECT_NE(run.Out.find(c.Out), std::string::npos) << run.Out;
        }
        // The save finds the very file loaded, every byte of it: no other
        // version to tell of.
        if (c.ExitCode == 0) {
            EXPECT_EQ(run.Err, "");
        }
        EXPECT_EQ(ReadFile("TOVALINE.CFG"), c.After);
        bool saved = c.ExitCode == 0 && !c.DryRun && c.After != c.Before;
        EXPECT_EQ(ReadFile("TL_CFG.BAK"), saved ? std::optional(c.Before) : std::nullopt);
    }
}

// Without --repair a damaged file ends --apply as it ends the editor's
// load, and the line says what --repair would do; --set never repairs, and
// its line stays the editor's. Nothing is touched.
TEST_F(WritingModes, WithoutRepairADamagedFileEndsTheRunAndTheLineNamesRepair)
{
    WriteFile("r.json", "{\"records\": [" + RecA + "]}");
    const FieldSetting setting{1, 4, "4"};
    for (bool apply : {true, false}) {
        SCOPED_TRACE(apply ? "apply" : "set");
        MemoryConsole::Reset();
        WriteFile("TOVALINE.CFG", FileAB + "cut");
        ScriptRun run = Capture([&](FILE* o, FILE* e) {
            return apply ? ApplyDocument("r.json", Output(o, e)) : SetFields(&setting, 1, Output(o, e, false, false));
        });
        EXPECT_TRUE(run.EndedByReport);
        EXPECT_EQ(run.ExitCode, DosShortRead);
        EXPECT_EQ(run.Out, "");
        const std::string line = "configmaker: TOVALINE.CFG: 189 bytes is not a whole number of 93-byte records";
        EXPECT_EQ(
            run.ReportErrors,
            (apply ? line + "; --repair replaces it with the document's records and keeps it as TL_CFG.BAK" : line) +
                "\n");
        EXPECT_EQ(ReadFile("TOVALINE.CFG"), FileAB + "cut");
        EXPECT_EQ(ReadFile("TL_CFG.BAK"), std::nullopt);
    }
}

TEST_F(WritingModes, ADocumentThatCannotBeReadGivesItsDosNumber)
{
    WriteFile("TOVALINE.CFG", FileAB);
    std::filesystem::create_directory("dir.json");
    WriteFile("big.json", "{\"records\": [], \"file\": \"" + std::string(MostDocumentBytes, 'x') + "\"}");
    ASSERT_EQ(mkfifo("fifo.json", 0600), 0);
    ASSERT_TRUE(MakeSocketFile("socket.json"));
    struct Unreadable {
        const char* File;
        int ExitCode;
        const char* Err;
    };
    // What is no ordinary file is refused as soon as it is opened: a FIFO
    // without a writer, a device and a socket alike.
    const Unreadable cases[] = {
        {"none.json", DosFileNotFound, "configmaker: none.json: cannot read: no such file or directory\n"},
        {"gone/r.json", DosFileNotFound, "configmaker: gone/r.json: cannot read: no such file or directory\n"},
        {"dir.json", DosAccessDenied, "configmaker: dir.json: cannot read: is a directory\n"},
        {"big.json", RuleProblemExitCode, "configmaker: big.json: more than 65536 bytes, too large for 3 records\n"},
        {"fifo.json",
         DosAccessDenied,
         "configmaker: fifo.json: cannot read: not an ordinary file (--apply - reads standard input)\n"},
        {"/dev/null",
         DosAccessDenied,
         "configmaker: /dev/null: cannot read: not an ordinary file (--apply - reads standard input)\n"},
        {"socket.json",
         DosAccessDenied,
         "configmaker: socket.json: cannot read: not an ordinary file (--apply - reads standard input)\n"},
    };
    for (const Unreadable& c : cases) {
        SCOPED_TRACE(c.File);
        LateWriter writer(c.File);
        ScriptRun run = Capture([&](FILE* o, FILE* e) { return ApplyDocument(c.File, Output(o, e)); });
        EXPECT_FALSE(writer.Stop()) << "the read waited for a writer";
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_EQ(run.Err, c.Err);
        EXPECT_EQ(run.Out, "");
    }
    EXPECT_EQ(ReadFile("TOVALINE.CFG"), FileAB);
}

// A file operation that fails ends the run as the editor's do: the DOS
// number and the line in plain words, and no outcome is told.
TEST_F(WritingModes, AFailedLoadOrSaveEndsWithItsDosNumberAndNoOutcome)
{
    // Each case makes one host call on one file fail with HostError, and expects the DOS number
    // and the opening words the run has to end with.
    struct FailureCase {
        const char* Name;
        HostCall Call;
        const char* On;
        int HostError;
        int ExitCode;
        const char* Words;
    };
    // The three go through a run in order: reading the configuration, creating the new file beside
    // it, and renaming that file into place. The words tell the user which of them failed, and the
    // host's own reason follows, so only the start of the line is compared.
    const FailureCase cases[] = {
        {"the load", hcOpen, "TOVALINE.CFG", EIO, DosGeneralFailure, "configmaker: TOVALINE.CFG: cannot load: "},
        {"the new file", hcOpen, SaveFileName, ENOSPC, DosShortWrite, "configmaker: TOVALINE.CFG: cannot save: "},
        {"the rename",
         hcRename,
         "TOVALINE.CFG",
         EROFS,
         DosWriteProtected,
         "configmaker: TOVALINE.CFG: cannot put the new file in its place: "},
    };
    const FieldSetting setting{2, 4, "4"};
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Faults and console state are cleared before each case, so that a fault set for one case
        // cannot strike in the next.
        ClearHostFaults();
        MemoryConsole::Reset();
        WriteFile("TOVALINE.CFG", FileAB);
        InjectHostFault(c.Call, c.On, 1, c.HostError);
        ScriptRun run = Capture([&](FILE* o, FILE* e) { return SetFields(&setting, 1, Output(o, e)); });
        EXPECT_TRUE(run.EndedByReport);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        // The changes are told only once the save has gone through. A script reading standard
        // output therefore never sees a change that did not happen.
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.ReportErrors.rfind(c.Words, 0), 0u) << run.ReportErrors;
        // The rename comes last, so a failure at or before it leaves the old configuration whole
        // under its name.
        EXPECT_EQ(ReadFile("TOVALINE.CFG"), FileAB);
    }
    ClearHostFaults();
}

// A save whose records are in place but whose directory could not be
// flushed: the outcome told as after any save, the line that says what is
// not confirmed, and the save's own exit code, as the editor ends.
TEST_F(WritingModes, ASaveNotConfirmedEndsWithTheSavesOwnExitCode)
{
    WriteFile("r.json", "{\"records\": [" + RecA + "]}");
    const FieldSetting setting{1, 3, "NEW"};
    RecordValues aNew = A;
    aNew.SwapName = "NEW";
    using Writer = int (*)(const FieldSetting&, FILE*, FILE*);
    // Go is a plain function pointer, which a lambda can become only if it captures nothing. That
    // is why the setting is passed in, even to the apply case, which does not use it.
    struct UnconfirmedCase {
        const char* Name;
        Writer Go;
        std::string After;
        const char* OutEnd;
    };
    const UnconfirmedCase cases[] = {
        {"set",
         [](const FieldSetting& s, FILE* o, FILE* e) { return SetFields(&s, 1, Output(o, e)); },
         Records({aNew, B}),
         "\"SWAPA\" -> \"NEW\"\nTOVALINE.CFG: changed\n"},
        {"set, as JSON",
         [](const FieldSetting& s, FILE* o, FILE* e) { return SetFields(&s, 1, Output(o, e, true)); },
         Records({aNew, B}),
         "]}\n"},
        {"apply",
         [](const FieldSetting&, FILE* o, FILE* e) { return ApplyDocument("r.json", Output(o, e)); },
         Records({A}),
         "TOVALINE.CFG: changed\n"},
    };
    for (const UnconfirmedCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearHostFaults();
        MemoryConsole::Reset();
        WriteFile("TOVALINE.CFG", FileAB);
        // The flush of the current directory comes after the rename. When it fails the new records
        // are already in place, and all that is missing is the assurance that the rename would
        // outlast a crash.
        InjectHostFault(hcFsync, ".", 1, EIO);
        ScriptRun run = Capture([&](FILE* o, FILE* e) { return c.Go(setting, o, e); });
        EXPECT_EQ(run.ExitCode, SaveUnconfirmedExitCode) << run.ReportErrors;
        // Unlike a failed save, this one returns normally: the outcome is written in full, the
        // warning goes to the error stream, and only the exit code differs from that of a
        // confirmed save.
        EXPECT_FALSE(run.EndedByReport);
        EXPECT_TRUE(run.Out.ends_with(c.OutEnd)) << run.Out;
        EXPECT_NE(run.Err.find("configmaker: TOVALINE.CFG: saved, but flushing the current directory failed"),
                  std::string::npos)
            << run.Err;
        EXPECT_EQ(ReadFile("TOVALINE.CFG"), c.After);
        // The backup is made as in any save, so the earlier records can still be had while the new
        // ones are unconfirmed.
        EXPECT_EQ(ReadFile("TL_CFG.BAK"), FileAB);
    }
    ClearHostFaults();
}

// The outcome that cannot reach standard output (a full disk, a closed
// pipe) after a save: standard error says that the records were saved all
// the same, and the exit code is a saved one not confirmed, never that of a
// run that changed nothing. A run that saved nothing fails as any output
// does.
TEST_F(WritingModes, AnOutcomeThatCannotBeWrittenStillSaysWhetherTheRecordsWereSaved)
{
    WriteFile("r.json", "{\"records\": [" + RecA + "]}");
    const FieldSetting change{1, 3, "NEW"};
    const FieldSetting same{1, 3, "SWAPA"};
    RecordValues aNew = A;
    aNew.SwapName = "NEW";
    const std::string saved =
        "configmaker: TOVALINE.CFG: saved, but the outcome could not be written to standard output "
        "(no space left on device)\n";
    const std::string notWritten = "configmaker: cannot write to standard output: No space left on device\n";
    using Writer = std::function<int(FILE*, FILE*)>;
    struct OutputCase {
        const char* Name;
        Writer Go;
        bool FlushFails;  // the save's directory flush fails too
        int ExitCode;
        std::string Err;  // the end of standard error
        std::string After;
    };
    const OutputCase cases[] = {
        {"set",
         [&](FILE* o, FILE* e) { return SetFields(&change, 1, Output(o, e)); },
         false,
         SaveUnconfirmedExitCode,
         saved,
         Records({aNew, B})},
        {"set, as JSON",
         [&](FILE* o, FILE* e) { return SetFields(&change, 1, Output(o, e, true)); },
         false,
         SaveUnconfirmedExitCode,
         saved,
         Records({aNew, B})},
        {"apply",
         [&](FILE* o, FILE* e) { return ApplyDocument("r.json", Output(o, e)); },
         false,
         SaveUnconfirmedExitCode,
         saved,
         Records({A})},
        {"set, the flush failing too",
         [&](FILE* o, FILE* e) { return SetFields(&change, 1, Output(o, e)); },
         true,
         SaveUnconfirmedExitCode,
         saved,
         Records({aNew, B})},
        {"set, unchanged",
         [&](FILE* o, FILE* e) { return SetFields(&same, 1, Output(o, e)); },
         false,
         OutputFailedExitCode,
         notWritten,
         FileAB},
        {"set, a dry run",
         [&](FILE* o, FILE* e) { return SetFields(&change, 1, Output(o, e, false, true)); },
         false,
         OutputFailedExitCode,
         notWritten,
         FileAB},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearHostFaults();
        MemoryConsole::Reset();
        std::filesystem::remove("TL_CFG.BAK");
        WriteFile("TOVALINE.CFG", FileAB);
        if (c.FlushFails) InjectHostFault(hcFsync, ".", 1, EIO);
        FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        ScriptRun run = Capture([&](FILE*, FILE* e) { return c.Go(full, e); });
        std::fclose(full);
        EXPECT_FALSE(run.EndedByReport) << run.ReportErrors;
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_TRUE(run.Err.ends_with(c.Err)) << run.Err;
        if (c.FlushFails) {
            EXPECT_NE(run.Err.find("configmaker: TOVALINE.CFG: saved, but flushing"), std::string::npos) << run.Err;
        } else {
            EXPECT_EQ(run.Err, c.Err);
        }
        EXPECT_EQ(ReadFile("TOVALINE.CFG"), c.After);
    }
    ClearHostFaults();
}

// A writer holding the lock: --set and --apply wait for it before they read,
// and end with 5 when the wait is over, having told and touched nothing; a
// dry run writes nothing and does not wait.
TEST_F(WritingModes, AnotherSaveHoldingTheLockEndsTheRunBeforeItReads)
{
    WriteFile("TOVALINE.CFG", FileAB);
    WriteFile("r.json", "{\"records\": []}");
    int held = open("TOVALINE.LCK", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const int wait = SaveLockWaitMs;
    SaveLockWaitMs = 50;
    const FieldSetting setting{2, 4, "4"};
    ScriptRun set = Capture([&](FILE* o, FILE* e) { return SetFields(&setting, 1, Output(o, e)); });
    // The lock looks at the name once, to find the directory of the file it
    // stands for; nothing else of it is looked at or opened before the lock.
    const int readsAfterSet = HostCallsMade(hcStat, "TOVALINE.CFG") - 1 + HostCallsMade(hcOpen, "TOVALINE.CFG");
    MemoryConsole::Reset();
    ScriptRun apply = Capture([&](FILE* o, FILE* e) { return ApplyDocument("r.json", Output(o, e)); });
    const int readsAfterApply = HostCallsMade(hcStat, "TOVALINE.CFG") - 2 + HostCallsMade(hcOpen, "TOVALINE.CFG");
    ScriptRun dryRun = Capture([&](FILE* o, FILE* e) { return SetFields(&setting, 1, Output(o, e, false, true)); });
    SaveLockWaitMs = wait;
    close(held);
    for (const ScriptRun* run : {&set, &apply}) {
        EXPECT_EQ(run->ExitCode, DosAccessDenied);
        EXPECT_EQ(run->Out, "");
        EXPECT_NE(run->ReportErrors.find("another save holds the lock"), std::string::npos) << run->ReportErrors;
    }
    EXPECT_EQ(readsAfterSet, 0) << "read before the lock";
    EXPECT_EQ(readsAfterApply, 0) << "read before the lock";
    EXPECT_EQ(dryRun.ExitCode, 0) << dryRun.ReportErrors;
    EXPECT_NE(dryRun.Out.find("would change"), std::string::npos);
    EXPECT_EQ(ReadFile("TOVALINE.CFG"), FileAB);
    EXPECT_EQ(ReadFile("TL_CFG.BAK"), std::nullopt);
}

// A signal that would end the run, come while the save runs, waits for the
// save's end and is then dropped: the exit code is the save's own.
TEST_F(WritingModes, ASignalDuringTheSaveLetsItEndAsItWould)
{
    WriteFile("TOVALINE.CFG", FileAB);
    RecordValues b4 = B;
    b4.FilesToSwap = "4";
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sig);
        WriteFile("TOVALINE.CFG", FileAB);
        RunResult run = RunInChild([sig] {
            BeforeHostCall(hcFsync, SaveFileName, 1, [sig] { raise(sig); });
            const FieldSetting setting{2, 4, "4"};
            FILE* out = std::fopen("/dev/null", "w");
            int code = SetFields(&setting, 1, Output(out, stderr));
            std::fclose(out);
            EndProgram(code);
        });
        EXPECT_TRUE(run.Ended);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(ReadFile("TOVALINE.CFG"), Records({A, b4}));
    }
}

// A writer that takes no lock changes the file between the read and the
// save: the records asked for are saved all the same, the other version is
// the backup, and standard error says so.
TEST_F(WritingModes, AFileChangedBeforeTheSaveIsKeptAsTheBackupAndTold)
{
    WriteFile("TOVALINE.CFG", FileAB);
    const std::string other = RecordBytes(B);
    // The load closes the file once it has its bytes, so a change made at that moment comes too
    // late to be read and early enough to be met by the save.
    BeforeHostCall(hcClose, "TOVALINE.CFG", 1, [&] { WriteFile("TOVALINE.CFG", other); });
    const FieldSetting setting{1, 3, "NEW"};
    ScriptRun run = Capture([&](FILE* o, FILE* e) { return SetFields(&setting, 1, Output(o, e)); });
    RecordValues aNew = A;
    aNew.SwapName = "NEW";
    EXPECT_EQ(run.ExitCode, 0) << run.ReportErrors;
    EXPECT_EQ(run.Out, "record 1 SwapName: \"SWAPA\" -> \"NEW\"\nTOVALINE.CFG: changed\n");
    // Told on the error stream while the exit code stays 0: the save did what was asked, but the
    // user should know that another version was replaced.
    EXPECT_NE(run.Err.find("configmaker: TOVALINE.CFG changed on disk"), std::string::npos) << run.Err;
    // Made from the records read at the start, so record 2 is the B of the first file and nothing
    // of the other version is merged in.
    EXPECT_EQ(ReadFile("TOVALINE.CFG"), Records({aNew, B}));
    // The bytes found on the disk at the time of the save, not those that were loaded. Otherwise
    // the other writer's version would be lost altogether.
    EXPECT_EQ(ReadFile("TL_CFG.BAK"), other);
}

// With a directory named, the lines that only come from a save (another
// version found in the file's place, a flush that failed) and the line of a
// failed load name the configuration by its path too, in the writing modes
// and in the editor alike; put back, the lines are as made.
TEST_F(WritingModes, WithADirectoryTheSavesLinesNameTheConfigurationByItsPath)
{
    const FieldSetting setting{1, 3, "NEW"};
    auto set = [&] { return Capture([&](FILE* o, FILE* e) { return SetFields(&setting, 1, Output(o, e)); }); };
    NameLinesBy("/srv/bbs/node1", "TOVALINE.CFG");

    WriteFile("TOVALINE.CFG", FileAB);
    BeforeHostCall(hcClose, "TOVALINE.CFG", 1, [&] { WriteFile("TOVALINE.CFG", RecordBytes(B)); });
    ScriptRun changed = set();
    ClearHostFaults();

    WriteFile("TOVALINE.CFG", FileAB);
    InjectHostFault(hcFsync, ".", 1, EIO);
    ScriptRun unconfirmed = set();
    ClearHostFaults();

    MemoryConsole::Reset();
    WriteFile("TOVALINE.CFG", FileAB + "cut");
    ScriptRun refused = set();

    WriteFile("TOVALINE.CFG", FileAB);
    InjectHostFault(hcFsync, ".", 1, EIO);
    RunResult editor = RunProgramWith(Keys::Quit);
    ClearHostFaults();

    NameLinesBy(nullptr, "");
    MemoryConsole::Reset();
    WriteFile("TOVALINE.CFG", FileAB + "cut");
    ScriptRun asMade = set();

    EXPECT_EQ(changed.Err,
              "configmaker: /srv/bbs/node1/TOVALINE.CFG changed on disk during the edit; that version is now "
              "TL_CFG.BAK\n");
    EXPECT_EQ(unconfirmed.Err.rfind("configmaker: /srv/bbs/node1/TOVALINE.CFG: saved, but flushing the current "
                                    "directory failed",
                                    0),
              0u)
        << unconfirmed.Err;
    EXPECT_EQ(refused.ReportErrors,
              "configmaker: /srv/bbs/node1/TOVALINE.CFG: 189 bytes is not a whole number of 93-byte records\n");
    EXPECT_EQ(editor.ExitCode, SaveUnconfirmedExitCode);
    EXPECT_EQ(editor.Errors.rfind("configmaker: /srv/bbs/node1/TOVALINE.CFG: saved, but flushing", 0), 0u)
        << editor.Errors;
    EXPECT_EQ(asMade.ReportErrors, "configmaker: TOVALINE.CFG: 189 bytes is not a whole number of 93-byte records\n");
}

struct DiffCase {
    const char* Name;
    std::string Mine;   // TOVALINE.CFG; "none" for no file
    std::string Other;  // other.cfg; "none" for no file, "dir" for a directory
    int ExitCode;
    // nullptr leaves the output unchecked, while "" demands that nothing is written.
    const char* Out;
    const char* Err;  // a part of standard error; "" for none
};

PRINT_CASE_BY_NAME(DiffCase)

TEST_F(WritingModes, DiffTellsEachFieldThatDiffersAndExitsAsDiffDoes)
{
    RecordValues a2 = A;
    a2.SwapName = "NEW";
    // 0 means no difference, 1 a difference, and other codes are DOS numbers. Changes run from the
    // other file to the configuration: "SWAPA" is in other.cfg and "NEW" in TOVALINE.CFG. A field
    // is a length byte, its characters and unused bytes, so position 1 + 8 is the first byte
    // behind C:\BBS\A, and changing it makes no difference to the value. Two records take 186
    // bytes, 93 each, so one byte more is a file cut short.
    const DiffCase cases[] = {
        {"the same records", FileAB, FileAB, 0, "", ""},
        {"the same values, other bytes behind them",
         RecordBytes(A),
         RecordBytes(A).replace(1 + A.MasterPath.size(), 1, "Z"),
         0,
         "",
         ""},
        {"a field", Records({a2, B}), FileAB, 1, "record 1 SwapName: \"SWAPA\" -> \"NEW\"\n", ""},
        {"no configuration: no records", "none", RecordBytes(B), 1, nullptr, ""},
        {"both empty", "", "", 0, "", ""},
        {"no other file",
         FileAB,
         "none",
         DosFileNotFound,
         "",
         "configmaker: other.cfg: cannot read: no such file or directory\n"},
        {"the other a directory", FileAB, "dir", DosAccessDenied, "", "other.cfg is a directory"},
        {"the other cut short", FileAB, FileAB + "x", DosShortRead, "", "187 bytes is not a whole number"},
        {"the configuration cut short", "x", FileAB, DosShortRead, "", "configmaker: TOVALINE.CFG: 1 bytes"},
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove("TOVALINE.CFG");
        // remove_all, because the case before may have left a directory under this name and not a
        // file.
        std::filesystem::remove_all("other.cfg");
        if (c.Mine != "none") WriteFile("TOVALINE.CFG", c.Mine);
        if (c.Other == "dir")
            std::filesystem::create_directory("other.cfg");
        else if (c.Other != "none")
            WriteFile("other.cfg", c.Other);
        // DiffConfig writes a load failure to the stream it is given and returns the code, so the
        // lines are looked for in run.Err and not in ReportErrors as for a failed --set.
        ScriptRun run = Capture([&](FILE* o, FILE* e) { return DiffConfig("other.cfg", true, o, e); });
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
        if (c.Out != nullptr) {
            EXPECT_EQ(run.Out, c.Out);
        }
        if (*c.Err == 0) {
            EXPECT_EQ(run.Err, "");
        } else {
            EXPECT_NE(run.Err.find(c.Err), std::string::npos) << run.Err;
        }
    }
}

}  // namespace
