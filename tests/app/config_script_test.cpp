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
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/config_document.h"
#include "app/config_listing.h"
#include "app/config_script.h"
#include "platform/cp437.h"
#include "program_harness.h"

namespace {

// What a run wrote to its two streams, how it ended, and what the console
// was told when a file operation ended it.
struct ScriptRun {
    int ExitCode = -1;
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

std::string Field(const ConfigRecord& record, int field)
{
    FieldValue value = ValueOf(record, field);
    return std::string(reinterpret_cast<const char*>(value.Chars), value.Length);
}

// A record in the --json form, with one field's value written as JSON text.
std::string JsonRecord(const RecordValues& r, const std::string& masterPathJson = "")
{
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

const RecordValues A = SampleRecord('A');
const RecordValues B = SampleRecord('B', "y");
const std::string RecA = JsonRecord(A);
const std::string RecB = JsonRecord(B);

struct Document {
    RecordsDocument Doc;
    int Problems;
    std::string Err;
};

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
        {"a number for a string",
         R"({"records": [{"MasterPath": "C:\\X", "MasterName": "M", "SwapPath": "D:\\S", "SwapName": "S",
             "FilesToSwap": 3, "TieToLast": "n"}]})",
         0,
         "record 1: FilesToSwap is not a string"},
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
        {"an overlong UTF-8 form", "{\"records\": [], \"file\": \"\xc0\xaf\"}", 0, "bytes that are not UTF-8"},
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
    ASSERT_EQ(d.Problems, 0) << d.Err;
    ASSERT_EQ(d.Doc.Count, 2);
    const RecordValues* given[] = {&A, &B};
    for (int r = 0; r < 2; ++r) {
        const RecordValues& v = *given[r];
        const std::string values[] = {v.MasterPath, v.MasterName, v.SwapPath, v.SwapName, v.FilesToSwap, v.TieToLast};
        for (int f = 0; f < 6; ++f) EXPECT_EQ(Field(d.Doc.Records[r], f), values[f]) << r << " " << FieldName(f);
    }
}

// What --json writes for any byte reads back as that byte: the glyphs,
// the escapes and \u0000 for the null.
TEST(RecordsDocument, EveryByteTheJsonListingWritesReadsBackAsItself)
{
    for (int byte = 0; byte < 256; ++byte) {
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        uint8_t ch = uint8_t(byte);
        WriteJsonString(out, &ch, 1);
        std::fclose(out);
        std::string json(text, size);
        std::free(text);
        Document d = Read("{\"records\": [" + JsonRecord(A, json) + "]}");
        ASSERT_EQ(d.Problems, 0) << byte << ": " << json << " " << d.Err;
        EXPECT_EQ(Field(d.Doc.Records[0], 0), std::string(1, char(byte))) << byte << ": " << json;
    }
}

// --- --set and --apply on the disk ---------------------------------------------

const std::string FileAB = Records({A, B});

ScriptOutput Output(FILE* out, FILE* err, bool json = false, bool dryRun = false)
{
    return {out, err, true, json, dryRun};
}

struct SetCase {
    const char* Name;
    std::string Before;  // TOVALINE.CFG's bytes
    std::vector<FieldSetting> Settings;
    int ExitCode;
    std::string After;  // TOVALINE.CFG's bytes then; the same as Before when refused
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
    bad.FilesToSwap = "9";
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
        std::filesystem::remove("TL_CFG.BAK");
        WriteFile("TOVALINE.CFG", c.Before);
        ScriptRun run = Capture(
            [&](FILE* o, FILE* e) { return SetFields(c.Settings.data(), int(c.Settings.size()), Output(o, e)); });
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
            EXPECT_EQ(ReadFile("TL_CFG.BAK"), c.Before);
        } else {
            EXPECT_EQ(ReadFile("TL_CFG.BAK"), std::nullopt);
        }
    }
}

// Every problem is named, not only the first, and nothing is written.
TEST_F(WritingModes, SetNamesEveryProblemOnALineOfItsOwn)
{
    WriteFile("TOVALINE.CFG", FileAB);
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
    const auto before = DirectoryState();
    const FieldSetting setting{2, 4, "4"};
    ScriptRun text = Capture([&](FILE* o, FILE* e) { return SetFields(&setting, 1, Output(o, e, false, true)); });
    ScriptRun json = Capture([&](FILE* o, FILE* e) { return SetFields(&setting, 1, Output(o, e, true, true)); });
    EXPECT_EQ(text.ExitCode, 0);
    EXPECT_EQ(text.Out,
              "record 2 FilesToSwap: \"3\" -> \"4\"\nTOVALINE.CFG: would change (dry run: nothing written)\n");
    EXPECT_EQ(json.ExitCode, 0);
    EXPECT_EQ(json.Out.rfind("{\"changed\": true, \"before\": [", 0), 0u) << json.Out;
    EXPECT_EQ(DirectoryState(), before);
}

TEST_F(WritingModes, TheJsonOutcomeHoldsTheRecordsBeforeAndAfter)
{
    WriteFile("TOVALINE.CFG", RecordBytes(A));
    WriteFile("r.json", "{\"records\": []}");
    ScriptRun run = Capture([&](FILE* o, FILE* e) { return ApplyDocument("r.json", Output(o, e, true)); });
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(
        run.Out,
        "{\"changed\": true, \"before\": [\n"
        "  {\"MasterPath\": \"C:\\\\BBS\\\\A\", \"MasterName\": \"MASTERA.DAT\", \"SwapPath\": \"D:\\\\SWAP\\\\A\", "
        "\"SwapName\": \"SWAPA\", \"FilesToSwap\": \"3\", \"TieToLast\": \"n\"}\n"
        "], \"after\": []}\n");
    EXPECT_EQ(ReadFile("TOVALINE.CFG"), "");
    EXPECT_EQ(ReadFile("TL_CFG.BAK"), RecordBytes(A));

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

TEST_F(WritingModes, ADocumentThatCannotBeReadGivesItsDosNumber)
{
    WriteFile("TOVALINE.CFG", FileAB);
    std::filesystem::create_directory("dir.json");
    WriteFile("big.json", "{\"records\": [], \"file\": \"" + std::string(MostDocumentBytes, 'x') + "\"}");
    struct Unreadable {
        const char* File;
        int ExitCode;
        const char* Err;
    };
    const Unreadable cases[] = {
        {"none.json", DosFileNotFound, "configmaker: none.json: cannot read: no such file or directory\n"},
        {"gone/r.json", DosFileNotFound, "configmaker: gone/r.json: cannot read: no such file or directory\n"},
        {"dir.json", DosAccessDenied, "configmaker: dir.json: cannot read: is a directory\n"},
        {"big.json", RuleProblemExitCode, "configmaker: big.json: more than 65536 bytes, too large for 3 records\n"},
    };
    for (const Unreadable& c : cases) {
        SCOPED_TRACE(c.File);
        ScriptRun run = Capture([&](FILE* o, FILE* e) { return ApplyDocument(c.File, Output(o, e)); });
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
    struct FailureCase {
        const char* Name;
        HostCall Call;
        const char* On;
        int HostError;
        int ExitCode;
        const char* Words;
    };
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
        ClearHostFaults();
        MemoryConsole::Reset();
        WriteFile("TOVALINE.CFG", FileAB);
        InjectHostFault(c.Call, c.On, 1, c.HostError);
        ScriptRun run = Capture([&](FILE* o, FILE* e) { return SetFields(&setting, 1, Output(o, e)); });
        EXPECT_TRUE(run.EndedByReport);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.ReportErrors.rfind(c.Words, 0), 0u) << run.ReportErrors;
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
        InjectHostFault(hcFsync, ".", 1, EIO);
        ScriptRun run = Capture([&](FILE* o, FILE* e) { return c.Go(setting, o, e); });
        EXPECT_EQ(run.ExitCode, SaveUnconfirmedExitCode) << run.ReportErrors;
        EXPECT_FALSE(run.EndedByReport);
        EXPECT_TRUE(run.Out.ends_with(c.OutEnd)) << run.Out;
        EXPECT_NE(run.Err.find("configmaker: TOVALINE.CFG: saved, but flushing the current directory failed"),
                  std::string::npos)
            << run.Err;
        EXPECT_EQ(ReadFile("TOVALINE.CFG"), c.After);
        EXPECT_EQ(ReadFile("TL_CFG.BAK"), FileAB);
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
    BeforeHostCall(hcClose, "TOVALINE.CFG", 1, [&] { WriteFile("TOVALINE.CFG", other); });
    const FieldSetting setting{1, 3, "NEW"};
    ScriptRun run = Capture([&](FILE* o, FILE* e) { return SetFields(&setting, 1, Output(o, e)); });
    RecordValues aNew = A;
    aNew.SwapName = "NEW";
    EXPECT_EQ(run.ExitCode, 0) << run.ReportErrors;
    EXPECT_EQ(run.Out, "record 1 SwapName: \"SWAPA\" -> \"NEW\"\nTOVALINE.CFG: changed\n");
    EXPECT_NE(run.Err.find("configmaker: TOVALINE.CFG changed on disk"), std::string::npos) << run.Err;
    EXPECT_EQ(ReadFile("TOVALINE.CFG"), Records({aNew, B}));
    EXPECT_EQ(ReadFile("TL_CFG.BAK"), other);
}

struct DiffCase {
    const char* Name;
    std::string Mine;   // TOVALINE.CFG; "none" for no file
    std::string Other;  // other.cfg; "none" for no file, "dir" for a directory
    int ExitCode;
    const char* Out;
    const char* Err;  // a part of standard error; "" for none
};

PRINT_CASE_BY_NAME(DiffCase)

TEST_F(WritingModes, DiffTellsEachFieldThatDiffersAndExitsAsDiffDoes)
{
    RecordValues a2 = A;
    a2.SwapName = "NEW";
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
        std::filesystem::remove_all("other.cfg");
        if (c.Mine != "none") WriteFile("TOVALINE.CFG", c.Mine);
        if (c.Other == "dir")
            std::filesystem::create_directory("other.cfg");
        else if (c.Other != "none")
            WriteFile("other.cfg", c.Other);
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
