// SPDX-License-Identifier: MIT
// The configuration listed without the editor: every kind of file the loader
// meets, the text and JSON forms of the values, and the entry rules --check
// applies. No listing may change a file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/config_listing.h"
#include "platform/pc/cp437.h"
#include "program_harness.h"

namespace {

// What a call wrote to its two streams.
struct Streams {
    std::string Out, Err;
};

// Runs a listing call against two in-memory streams and hands back what it wrote to each, with its
// return value in exitCode. It needs no files of its own, so a test can compare the directory
// before and after without seeing traces of the capture.
template <typename Call>
Streams Capture(Call call, int& exitCode)
{
    char *out = nullptr, *err = nullptr;
    size_t outSize = 0, errSize = 0;
    FILE* outFile = open_memstream(&out, &outSize);
    FILE* errFile = open_memstream(&err, &errSize);
    exitCode = call(outFile, errFile);
    // open_memstream brings the pointer and the size up to date only on a flush or a close, so
    // both streams are closed before out and err are read.
    std::fclose(outFile);
    std::fclose(errFile);
    // Built from pointer and size, not from a C string, so a zero byte in the output would stay
    // visible to the comparisons instead of ending the text early.
    Streams s{std::string(out, outSize), std::string(err, errSize)};
    // The buffers come from malloc and outlive fclose, so they are the caller's to free once
    // copied.
    std::free(out);
    std::free(err);
    return s;
}

// These three must stay above FileCases, which copies their bytes while it is initialised; objects
// at namespace scope in one source file are initialised in the order they are written.
const std::string One = RecordBytes(SampleRecord('1'));
const std::string Two = RecordBytes(SampleRecord('2', "y"));
const std::string Three = RecordBytes(SampleRecord('3', "n"));

// A record whose bytes behind every length are junk, as an older, longer
// value leaves them.
std::string WithJunkBehindLengths(std::string record)
{
    // Each sum is the first byte of a field plus an offset into it. MasterName, for one, occupies
    // bytes 34 to 45, so 34 + 10 puts junk into its last two bytes, 44 and 45.
    for (size_t at : {size_t(1 + 6), size_t(34 + 10), size_t(47 + 7), size_t(80 + 5), size_t(89 + 1)})
        for (size_t i = at; i < at + 2; ++i) record[i] = 'Z';
    return record;
}

// The length bytes of a record set beyond the fields' capacities.
std::string WithOverlongLengths(std::string record)
{
    // Byte 0 is the length of MasterPath, whose characters fill bytes 1 to 32, so 200 is far past
    // the field. Byte 33 is the length of MasterName, where 13 is just one more than its 12
    // characters.
    record[0] = char(200);
    record[33] = char(13);
    return record;
}

// What Make puts under the name TOVALINE.CFG. Bytes from the case are used for fkBytes and
// fkReadOnly alone; fkNone leaves the name absent.
enum FileKind : uint8_t { fkBytes, fkNone, fkReadOnly, fkDirectory, fkFifo, fkDanglingLink };

// One state of the configuration and the outcome expected of the listings. The sizes in the
// reasons follow from 93-byte records: 93 + 3 = 96 is a partial record, 3 * 93 + 1 = 280 is one
// too, and 4 * 93 = 372 is too many. At 373 bytes both complaints would fit, and the one about too
// many records is expected.
struct FileCase {
    const char* Name;
    FileKind Kind;
    std::string Bytes;
    int ExitCode;        // of --list and --json; --check too, unless a record breaks a rule
    int Records;         // listed when ExitCode is 0
    // Compared as a beginning, so it may stop short of the full message. It must be set whenever
    // ExitCode is not 0, because the test appends it to a std::string, which a null pointer does
    // not allow.
    const char* Reason;  // on standard error otherwise
};

PRINT_CASE_BY_NAME(FileCase)

const FileCase FileCases[] = {
    {"no file", fkNone, "", 0, 0, nullptr},
    {"an empty file", fkBytes, "", 0, 0, nullptr},
    {"one record", fkBytes, One, 0, 1, nullptr},
    {"two records", fkBytes, One + Two, 0, 2, nullptr},
    {"three records", fkBytes, One + Two + Three, 0, 3, nullptr},
    {"junk behind the lengths", fkBytes, WithJunkBehindLengths(One), 0, 1, nullptr},
    {"lengths beyond the capacities", fkBytes, WithOverlongLengths(One), 0, 1, nullptr},
    {"control bytes",
     fkBytes,
     RecordBytes({"C:\\\x01\x1b\x7f", std::string("\x00\x0d", 2), "", "", "", "n"}),
     0,
     1,
     nullptr},
    {"a partial record", fkBytes, One + "cut", 100, 0, "96 bytes is not a whole number of 93-byte records"},
    {"less than a record", fkBytes, std::string(50, 'x'), 100, 0, "50 bytes is not a whole number"},
    {"three records and a partial one", fkBytes, One + Two + Three + "x", 100, 0, "280 bytes is not a whole"},
    {"four records", fkBytes, One + Two + Three + One, 100, 0, "372 bytes is more than 3 records of 93 bytes"},
    {"four records and a partial one",
     fkBytes,
     One + Two + Three + One + "x",
     100,
     0,
     "373 bytes is more than 3 records"},
    {"read-only", fkReadOnly, One + Two, 0, 2, nullptr},
    {"a directory", fkDirectory, "", 5, 0, "TOVALINE.CFG is a directory"},
    {"a FIFO", fkFifo, "", 5, 0, "TOVALINE.CFG is not an ordinary file"},
    {"a dangling link", fkDanglingLink, "", 2, 0, "cannot load: TOVALINE.CFG is a symbolic link that leads to no file"},
};

class ListingTest : public ProgramTest, public ::testing::WithParamInterface<FileCase> {
protected:
    // Returns void because the ASSERT macros leave the function with a plain return.
    void Make(const FileCase& c)
    {
        if (c.Kind == fkBytes || c.Kind == fkReadOnly) WriteFile("TOVALINE.CFG", c.Bytes);
        // The write permission goes only after the bytes are in; a file already at 0444 would
        // refuse an ordinary user's write.
        if (c.Kind == fkReadOnly) {
            ASSERT_EQ(chmod("TOVALINE.CFG", 0444), 0);
        }
        if (c.Kind == fkDirectory) std::filesystem::create_directory("TOVALINE.CFG");
        // No one opens the writing end, so a loader that simply opened the FIFO for reading would
        // block and the test would hang instead of failing.
        if (c.Kind == fkFifo) {
            ASSERT_EQ(mkfifo("TOVALINE.CFG", 0644), 0);
        }
        // NOWHERE is never created. The name then exists though no file can be opened through it,
        // and the case expects exit code 2, where a name that is absent altogether gives 0 and no
        // records.
        if (c.Kind == fkDanglingLink) {
            ASSERT_EQ(symlink("NOWHERE", "TOVALINE.CFG"), 0);
        }
        // The backup is there for every kind of file, so a listing that touched it would also show
        // up when the directory states are compared.
        WriteFile("TL_CFG.BAK", One);
    }
};

// Runs all four listings one after another over the same file, then checks their exit codes, their
// streams and the state of the directory. Since nothing is restored between the calls, a change
// made by any of them reaches the comparison at the end.
TEST_P(ListingTest, EachListingReadsTheFileAsTheLoaderWouldAndChangesNothing)
{
    const FileCase& c = GetParam();
    Make(c);
    const auto before = DirectoryState();
    struct stat statBefore;
    // lstat looks at the link itself, where stat would fail on the dangling one. For fkNone it
    // fails and leaves statBefore unset, which is why the later comparison skips that kind.
    ASSERT_EQ(lstat("TOVALINE.CFG", &statBefore) == 0, c.Kind != fkNone);

    int listCode, jsonCode, checkCode, checkJsonCode;
    Streams list = Capture([](FILE* o, FILE* e) { return ListConfig("TOVALINE.CFG", true, o, e); }, listCode);
    Streams json = Capture([](FILE* o, FILE* e) { return ListConfigJson("TOVALINE.CFG", o, e); }, jsonCode);
    Streams check = Capture([](FILE*, FILE* e) { return CheckConfig("TOVALINE.CFG", true, e); }, checkCode);
    Streams checkJson = Capture([](FILE* o, FILE* e) { return CheckConfigJson("TOVALINE.CFG", o, e); }, checkJsonCode);

    EXPECT_EQ(listCode, c.ExitCode);
    EXPECT_EQ(jsonCode, c.ExitCode);
    // Both forms of the check must agree whatever the code is: a load failure, a broken rule or 0.
    EXPECT_EQ(checkJsonCode, checkCode);
    if (c.ExitCode != 0) {
        EXPECT_EQ(checkCode, c.ExitCode);
        const std::string reason = std::string("configmaker: TOVALINE.CFG: ") + c.Reason;
        for (const Streams* s : {&list, &json, &check, &checkJson}) {
            EXPECT_EQ(s->Out, "");
            // rfind with position 0 can match only at the very start, so this is a test for a
            // prefix.
            EXPECT_EQ(s->Err.rfind(reason, 0), 0u) << s->Err;
        }
    } else {
        // The cases do not say whether their records obey the entry rules, so either outcome is
        // accepted here; RuleTest covers the rules themselves.
        EXPECT_TRUE(checkCode == 0 || checkCode == RuleProblemExitCode) << checkCode;
        EXPECT_EQ(list.Err, "");
        EXPECT_EQ(json.Err, "");
        const std::string count = c.Records == 0   ? "no records"
                                  : c.Records == 1 ? "1 record"
                                                   : std::to_string(c.Records) + " records";
        EXPECT_EQ(list.Out.rfind("TOVALINE.CFG: " + count + "\n", 0), 0u) << list.Out;
        // Each record's object opens with the MasterPath key, so counting that opening counts the
        // records. The search resumes at at + 1 to avoid finding the same object again.
        size_t objects = 0;
        for (size_t at = json.Out.find("{\"MasterPath\""); at != std::string::npos;
             at = json.Out.find("{\"MasterPath\"", at + 1))
            ++objects;
        EXPECT_EQ(objects, size_t(c.Records)) << json.Out;
        EXPECT_EQ(checkJson.Err, "");
        // Only the beginning is compared, since the list of problems depends on the record.
        EXPECT_EQ(checkJson.Out.rfind("{\"file\": \"TOVALINE.CFG\", \"problems\": [", 0), 0u) << checkJson.Out;
    }

    EXPECT_EQ(DirectoryState(), before);
    struct stat statAfter;
    if (c.Kind != fkNone) {
        ASSERT_EQ(lstat("TOVALINE.CFG", &statAfter), 0);
        // The mode covers both the kind of file and its permissions. The modification time, down
        // to the nanosecond, catches a file rewritten with the very same bytes, which its contents
        // could not reveal.
        EXPECT_EQ(statAfter.st_mode, statBefore.st_mode);
        EXPECT_EQ(statAfter.st_mtim.tv_nsec, statBefore.st_mtim.tv_nsec);
        EXPECT_EQ(statAfter.st_mtim.tv_sec, statBefore.st_mtim.tv_sec);
    }
}

// Without a name generator GoogleTest numbers the cases from 0. The Name texts contain spaces,
// which it does not accept in a test name.
INSTANTIATE_TEST_SUITE_P(FileKinds, ListingTest, ::testing::ValuesIn(FileCases));

class ListedFile : public ProgramTest {};

// Takes a plain function pointer, so only lambdas that capture nothing can be passed. Both streams
// in s are replaced on each call, and one Streams can serve several calls in a row.
int Listed(int (*list)(FILE*, FILE*), Streams& s)
{
    int code;
    s = Capture(list, code);
    return code;
}

TEST_F(ListedFile, ListingShowsTheValuesAsTheEditorDoes)
{
    // Junk behind a length is not shown, an over-long length is cut to the
    // capacity as the loader cuts it, control bytes show as the PC's glyphs.
    std::string record = RecordBytes({"C:\\BBS\x01", "MASTER.DAT", "D:\\SWAP", "SWAP", "3", "n"});
    // The path has 7 characters, in bytes 1 to 7. Byte 9 is therefore past the length but still
    // inside the field, and the Z must not appear in any listing.
    record[1 + 8] = 'Z';
    record[79] = char(9);  // SwapName: 9 of its 8 characters
    // Fills all 8 bytes of SwapName, 80 to 87. A length of 9 taken at its word would also show
    // byte 88, the length of FilesToSwap.
    record.replace(80, 8, "SWAPNAME");
    // Byte 91 is the length of TieToLast; the n stays behind in byte 92 and must not be shown.
    record[92 - 1] = 0;  // TieToLast empty
    // The second record's MasterName is a single zero byte with length 1. It has to be listed as
    // one character and not be taken for an empty value.
    WriteFile("TOVALINE.CFG", record + RecordBytes({"\xC9\xCD\xBB", std::string(1, '\0'), "", "", "", "y"}));

    Streams s;
    EXPECT_EQ(Listed([](FILE* o, FILE* e) { return ListConfig("TOVALINE.CFG", true, o, e); }, s), 0);
    EXPECT_EQ(s.Out,
              "TOVALINE.CFG: 2 records\n"
              "\n"
              "record 1\n"
              "  BBS MASTER FILE PATH? ========> \"C:\\BBS\u263A\"\n"
              "  BBS MASTER FILE NAME? ========> \"MASTER.DAT\"\n"
              "  BBS SWAP FILE PATH? ==========> \"D:\\SWAP\"\n"
              "  BBS SWAP FILE NAME? ==========> \"SWAPNAME\"\n"
              "  NUMBER OF FILES TO SWAP? =====> \"3\"\n"
              "  TIE CURRENT FILE TO LAST? ====> \"\"\n"
              "\n"
              "record 2\n"
              "  BBS MASTER FILE PATH? ========> \"\u2554\u2550\u2557\"\n"
              "  BBS MASTER FILE NAME? ========> \"\u2400\"\n"
              "  BBS SWAP FILE PATH? ==========> \"\"\n"
              "  BBS SWAP FILE NAME? ==========> \"\"\n"
              "  NUMBER OF FILES TO SWAP? =====> \"\"\n"
              "  TIE CURRENT FILE TO LAST? ====> \"y\"\n");

    // Without UTF-8, every byte outside printable ASCII as \xNN.
    EXPECT_EQ(Listed([](FILE* o, FILE* e) { return ListConfig("TOVALINE.CFG", false, o, e); }, s), 0);
    // The pattern has 8 equals signs before the arrow head, as the master prompts do; the swap
    // prompts have 10, so they cannot match by accident. A backslash in the value stays single in
    // this form, unlike in JSON.
    EXPECT_NE(s.Out.find("PATH? ========> \"C:\\BBS\\x01\"\n"), std::string::npos) << s.Out;
    EXPECT_NE(s.Out.find("PATH? ========> \"\\xC9\\xCD\\xBB\"\n"), std::string::npos) << s.Out;
    EXPECT_NE(s.Out.find("NAME? ========> \"\\x00\"\n"), std::string::npos) << s.Out;

    EXPECT_EQ(Listed([](FILE* o, FILE* e) { return ListConfigJson("TOVALINE.CFG", o, e); }, s), 0);
    EXPECT_EQ(s.Out,
              "{\"file\": \"TOVALINE.CFG\", \"records\": [\n"
              "  {\"MasterPath\": \"C:\\\\BBS\u263A\", \"MasterName\": \"MASTER.DAT\", \"SwapPath\": \"D:\\\\SWAP\", "
              "\"SwapName\": \"SWAPNAME\", \"FilesToSwap\": \"3\", \"TieToLast\": \"\"},\n"
              "  {\"MasterPath\": \"\u2554\u2550\u2557\", \"MasterName\": \"\\u0000\", \"SwapPath\": \"\", "
              "\"SwapName\": \"\", \"FilesToSwap\": \"\", \"TieToLast\": \"y\"}\n"
              "]}\n");
}

// No configuration is written first: a missing file counts as zero records and exit code 0. The
// brackets then close on the same line, while a list with records puts them on a line of their
// own.
TEST_F(ListedFile, JsonOfNoRecordsIsAnEmptyList)
{
    Streams s;
    EXPECT_EQ(Listed([](FILE* o, FILE* e) { return ListConfigJson("TOVALINE.CFG", o, e); }, s), 0);
    EXPECT_EQ(s.Out, "{\"file\": \"TOVALINE.CFG\", \"records\": []}\n");
}

// A JSON string read back: escapes undone, UTF-8 decoded to code points.
std::u32string DecodeJsonString(const std::string& json)
{
    std::u32string chars;
    // EXPECT and not ASSERT, because ASSERT's bare return does not compile in a function that
    // returns a value.
    EXPECT_TRUE(json.size() >= 2 && json.front() == '"' && json.back() == '"') << json;
    // Starts behind the opening quote and stops before the closing one; each branch moves i past
    // one whole character.
    for (size_t i = 1; i + 1 < json.size();) {
        unsigned char c = static_cast<unsigned char>(json[i]);
        if (c == '\\') {
            char kind = json[i + 1];
            if (kind == 'u') {
                // The escape is 6 bytes long: backslash, u and four hex digits, which start at i +
                // 2.
                chars += char32_t(std::stoul(json.substr(i + 2, 4), nullptr, 16));
                i += 6;
            } else {
                // Of the two-byte escapes, only those for the quote and the backslash are
                // accepted; a short form such as \n fails the test.
                EXPECT_TRUE(kind == '"' || kind == '\\') << "escape " << kind;
                chars += char32_t(kind);
                i += 2;
            }
            continue;
        }
        EXPECT_GE(c, 0x20) << "a raw control character in a JSON string";
        EXPECT_NE(c, '"');
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        // The first byte keeps its payload bits, and each following byte adds six. U+263A is E2 98
        // BA: extra is 2, E2 & 0F gives 2, then 98 makes it 0x98 and BA makes it 0x263A.
        char32_t code = extra == 0 ? c : char32_t(c & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k) code = (code << 6) | char32_t(json[i + size_t(k)] & 0x3F);
        chars += code;
        i += size_t(extra) + 1;
    }
    return chars;
}

// Writes all 256 byte values as one string, decodes it and maps each character back to its byte.
// Two bytes written as the same character would fail, since that character can map back to only
// one of them.
TEST(JsonString, EveryByteMapsBackToItself)
{
    uint8_t bytes[256];
    for (int i = 0; i < 256; ++i) bytes[i] = uint8_t(i);
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    // The length is passed separately because the very first byte is 0.
    WriteJsonString(out, bytes, 256);
    std::fclose(out);
    const std::string json(text, size);
    std::free(text);

    const std::u32string chars = DecodeJsonString(json);
    // Fatal, because the loop below indexes 256 characters.
    ASSERT_EQ(chars.size(), 256u) << json;
    for (int i = 0; i < 256; ++i) {
        // The zero byte arrives as U+0000, not as a glyph, so it is matched here without the code
        // page lookup and left out of the glyph comparison below.
        int back = chars[size_t(i)] == 0 ? 0 : UnicodeToCp437(chars[size_t(i)]);
        EXPECT_EQ(back, i) << "U+" << std::hex << unsigned(chars[size_t(i)]);
        if (i != 0) {
            EXPECT_EQ(chars[size_t(i)], Cp437Glyph(uint8_t(i))) << "the glyph the editor shows for " << i;
        }
    }
}

// Records to write and the problems expected of them, in the order they are reported: by record,
// then by field within it. Problems and Json describe the same findings, so a case must fill both
// or leave both empty.
struct RuleCase {
    const char* Name;
    std::vector<RecordValues> Records;
    std::vector<std::string> Problems;   // what follows "configmaker: TOVALINE.CFG: "
    std::vector<std::string> Json = {};  // the same problems as --check --json writes them, one object each
};

PRINT_CASE_BY_NAME(RuleCase)

const RecordValues Good = {"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "3", "n"};

// Works on its own copy of r, so Good stays as it is and calls can be nested to change several
// fields: With(With(Good, &RecordValues::FilesToSwap, "7"), &RecordValues::TieToLast, "y").
RecordValues With(RecordValues r, std::string RecordValues::*field, const std::string& value)
{
    r.*field = value;
    return r;
}

// A field with a wrong character is reported for that character alone: "3x" breaks the rule
// characters, not at-most-5, and a tie of "x" is told apart from "Y" or an empty one, which break
// y-or-n. Files are compared as a number, so "05" is within the limit of 5. A tie of "y" is sound
// from record 2 on, and an empty SwapPath is allowed.
const RuleCase RuleCases[] = {
    {"sound records", {Good, With(Good, &RecordValues::TieToLast, "y"), Good}, {}},
    {"the editor's own values", {With(With(Good, &RecordValues::FilesToSwap, "05"), &RecordValues::SwapPath, "")}, {}},
    {"five files is the most", {With(Good, &RecordValues::FilesToSwap, "5")}, {}},
    {"more than five files",
     {Good, With(Good, &RecordValues::FilesToSwap, "9")},
     {"record 2: FilesToSwap is \"9\", more than 5"},
     {R"({"record": 2, "field": "FilesToSwap", "rule": "at-most-5", "value": "9"})"}},
    {"twelve files",
     {With(Good, &RecordValues::FilesToSwap, "12")},
     {"record 1: FilesToSwap is \"12\", more than 5"},
     {R"({"record": 1, "field": "FilesToSwap", "rule": "at-most-5", "value": "12"})"}},
    {"files not a number",
     {With(Good, &RecordValues::FilesToSwap, "3x")},
     {"record 1: FilesToSwap is \"3x\", and \"x\" is not a digit"},
     {R"({"record": 1, "field": "FilesToSwap", "rule": "characters", "value": "3x", "character": "x"})"}},
    {"record 1 tied to the last",
     {With(Good, &RecordValues::TieToLast, "y")},
     {"record 1: TieToLast is \"y\", but record 1 is never tied to the last"},
     {R"({"record": 1, "field": "TieToLast", "rule": "record-1-not-tied", "value": "y"})"}},
    {"tie in capitals",
     {Good, With(Good, &RecordValues::TieToLast, "Y")},
     {"record 2: TieToLast is \"Y\", not \"y\" or \"n\""},
     {R"({"record": 2, "field": "TieToLast", "rule": "y-or-n", "value": "Y"})"}},
    {"tie empty",
     {Good, With(Good, &RecordValues::TieToLast, "")},
     {"record 2: TieToLast is \"\", not \"y\" or \"n\""},
     {R"({"record": 2, "field": "TieToLast", "rule": "y-or-n", "value": ""})"}},
    {"tie neither",
     {Good, With(Good, &RecordValues::TieToLast, "x")},
     {"record 2: TieToLast is \"x\", and \"x\" is not \"y\" or \"n\""},
     {R"({"record": 2, "field": "TieToLast", "rule": "characters", "value": "x", "character": "x"})"}},
    {"a space in a path",
     {With(Good, &RecordValues::MasterPath, "C:\\MY BBS")},
     {"record 1: MasterPath is \"C:\\MY BBS\", and \" \" is not a path character"},
     {R"({"record": 1, "field": "MasterPath", "rule": "characters", "value": "C:\\MY BBS", "character": " "})"}},
    {"a path character in a name",
     {Good, Good, With(Good, &RecordValues::SwapName, "A:B")},
     {"record 3: SwapName is \"A:B\", and \":\" is not a file-name character"},
     {R"({"record": 3, "field": "SwapName", "rule": "characters", "value": "A:B", "character": ":"})"}},
    {"a wildcard in a name",
     {With(Good, &RecordValues::MasterName, "*.DAT")},
     {"record 1: MasterName is \"*.DAT\", and \"*\" is not a file-name character"},
     {R"({"record": 1, "field": "MasterName", "rule": "characters", "value": "*.DAT", "character": "*"})"}},
    {"a control byte",
     {With(Good, &RecordValues::SwapPath, "D:\\\x01")},
     {"record 1: SwapPath is \"D:\\\u263A\", and \"\u263A\" is not a path character"},
     {"{\"record\": 1, \"field\": \"SwapPath\", \"rule\": \"characters\", \"value\": \"D:\\\\\u263A\", \"character\": "
      "\"\u263A\"}"}},
    {"several problems, one line each",
     {With(With(Good, &RecordValues::FilesToSwap, "7"), &RecordValues::TieToLast, "y"),
      With(Good, &RecordValues::MasterName, "A B")},
     {"record 1: FilesToSwap is \"7\", more than 5",
      "record 1: TieToLast is \"y\", but record 1 is never tied to the last",
      "record 2: MasterName is \"A B\", and \" \" is not a file-name character"},
     {R"({"record": 1, "field": "FilesToSwap", "rule": "at-most-5", "value": "7"})",
      R"({"record": 1, "field": "TieToLast", "rule": "record-1-not-tied", "value": "y"})",
      R"({"record": 2, "field": "MasterName", "rule": "characters", "value": "A B", "character": " "})"}},
};

class RuleTest : public ProgramTest, public ::testing::WithParamInterface<RuleCase> {};

// Compares the complete output of both forms, so a problem too many fails a case just as a missing
// one does.
TEST_P(RuleTest, CheckNamesEveryRuleARecordBreaks)
{
    const RuleCase& c = GetParam();
    std::string bytes;
    for (const RecordValues& r : c.Records) bytes += RecordBytes(r);
    WriteFile("TOVALINE.CFG", bytes);

    Streams s;
    int code = Listed([](FILE*, FILE* e) { return CheckConfig("TOVALINE.CFG", true, e); }, s);
    std::string expected;
    for (const std::string& problem : c.Problems) expected += "configmaker: TOVALINE.CFG: " + problem + "\n";
    EXPECT_EQ(s.Err, expected);
    EXPECT_EQ(code, c.Problems.empty() ? 0 : RuleProblemExitCode);

    Streams json;
    int jsonCode = Listed([](FILE* o, FILE* e) { return CheckConfigJson("TOVALINE.CFG", o, e); }, json);
    std::string problems;
    // The comma goes before every object but the first. With no problems the closing bracket
    // follows the opening one directly; otherwise it starts a new line.
    for (const std::string& problem : c.Json) problems += (problems.empty() ? "\n  " : ",\n  ") + problem;
    EXPECT_EQ(json.Out,
              "{\"file\": \"TOVALINE.CFG\", \"problems\": [" + problems + (c.Json.empty() ? "]}\n" : "\n]}\n"));
    EXPECT_EQ(json.Err, "");
    EXPECT_EQ(jsonCode, code);
}

INSTANTIATE_TEST_SUITE_P(Rules, RuleTest, ::testing::ValuesIn(RuleCases));

// The loader cuts an over-long length to the capacity, so the check has to report the length byte
// as it stands in the file: 20 and not 12.
TEST_F(ListedFile, CheckNamesALengthBeyondItsField)
{
    std::string record = RecordBytes(Good);
    record[33] = char(20);  // MasterName: 20 of its 12 characters
    WriteFile("TOVALINE.CFG", record);
    Streams s;
    EXPECT_EQ(Listed([](FILE*, FILE* e) { return CheckConfig("TOVALINE.CFG", true, e); }, s), RuleProblemExitCode);
    EXPECT_NE(s.Err.find("record 1: MasterName has the length 20, more than its 12 characters\n"), std::string::npos)
        << s.Err;
    EXPECT_EQ(Listed([](FILE* o, FILE* e) { return CheckConfigJson("TOVALINE.CFG", o, e); }, s), RuleProblemExitCode);
    // The value shown is the field cut to its 12 characters: the 10 of MASTER.DAT and two zero
    // bytes behind them. Only part of the output is compared, so this test does not settle whether
    // other problems are listed too.
    EXPECT_NE(s.Out.find(R"({"record": 1, "field": "MasterName", "rule": "capacity", "value": )"
                         R"("MASTER.DAT\u0000\u0000", "length": 20})"),
              std::string::npos)
        << s.Out;
}

}  // namespace
