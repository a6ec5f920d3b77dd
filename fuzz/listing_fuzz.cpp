// SPDX-License-Identifier: MIT
// File bytes -> the three listings: --list (as UTF-8 and as ASCII), --json
// and --check, on TOVALINE.CFG in an empty directory.
//
// Input: a kind byte, then the file's bytes.
//   kind % 7: 0 a file, 1 none, 2 a directory, 3 a link to a file, 4 a
//             dangling link, 5 a FIFO, 6 a read-only file
//
// What must hold:
// - the exit codes are the load's verdict: 0 for 0 to 3 whole records
//   (--check: 0 or 65), 100 for a length the load refuses, 5 for a name
//   that is no ordinary file; the three listings agree, and a refusal
//   writes nothing on standard output and one line on standard error;
// - --json writes one valid JSON text: an object with the file's name and
//   one object per record, each field's string mapping back to exactly the
//   field's bytes (its length clamped to the capacity);
// - --list names the number of records and shows each field; as UTF-8 each
//   glyph maps back to the field's byte, as ASCII only printable ASCII goes
//   out;
// - --check reports a problem exactly when it exits 65, each on a line of
//   its own naming the record, and a length past a field's capacity is
//   always a problem;
// - no listing changes a file or leaves one behind.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/config_listing.h"
#include "app/config_record.h"
#include "app/config_store.h"
#include "app/editor/form_layout.h"
#include "fuzz/fuzz_files.h"
#include "platform/dos_files.h"
#include "platform/pc/cp437.h"

namespace {

using namespace FuzzFiles;

// Aborting is what makes the fuzzing engine stop and keep the input. Since this never returns, the
// checks below can rely on their condition from the next line on, and the reader's functions need
// no error result.
[[noreturn]] void Fail(const char* what, const std::string& detail = "")
{
    std::fprintf(stderr, "broken invariant: listing: %s %s\n", what, detail.c_str());
    std::abort();
}

const char* const FileName = "TOVALINE.CFG";

// The JSON names of the six fields, in file order, and where each lies.
const struct {
    const char* Name;
    // At is the offset of the field's length byte, and Capacity characters follow it, so At + 1 +
    // Capacity is the next field's At: 33 + 1 + 12 = 46. The last field ends at 91 + 1 + 1 = 93,
    // the size of a record.
    int At;
    int Capacity;
} Fields[] = {{"MasterPath", 0, 32},
              {"MasterName", 33, 12},
              {"SwapPath", 46, 32},
              {"SwapName", 79, 8},
              {"FilesToSwap", 88, 2},
              {"TieToLast", 91, 1}};

// A field's bytes as the load takes them.
std::string FieldBytes(const std::string& file, int record, int field)
{
    // The record must lie wholly within the file, so callers ask only for records below the count.
    // SwapName of the second record (record 1, field 3) has its length byte at 93 + 79 = 172. If
    // that byte is 200, the length is cut to 8 and the result is bytes 173 to 180.
    size_t at = size_t(record) * RecordSize + size_t(Fields[field].At);
    size_t length = std::min<size_t>(uint8_t(file[at]), size_t(Fields[field].Capacity));
    return file.substr(at + 1, length);
}

// --- One listing's output ----------------------------------------------------

struct Output {
    int Code = -1;
    std::string Out, Err;
};

// Gives run two in-memory streams in place of standard output and standard error, and returns its
// exit code with what it wrote to each.
template <typename Run>
Output Capture(Run run)
{
    Output o;
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0, errSize = 0;
    FILE* out = open_memstream(&outText, &outSize);
    FILE* err = open_memstream(&errText, &errSize);
    o.Code = run(out, err);
    // The buffer and size of a memory stream are settled only once it is flushed or closed, so
    // both closes must come before the copies. The buffers then belong to the caller, hence the
    // two frees.
    std::fclose(out);
    std::fclose(err);
    // Copied by size rather than up to a null, so a null byte in the output is kept and reaches
    // the checks.
    o.Out.assign(outText, outSize);
    o.Err.assign(errText, errSize);
    std::free(outText);
    std::free(errText);
    return o;
}

// Splits text into lines without their breaks. Empty text gives no lines, and a last line without
// its break is a failure, so a caller can count lines and know that the output was not cut off.
std::vector<std::string> Lines(const std::string& text, const char* who)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) Fail(who, "ends without a line break");
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// --- JSON, strictly ----------------------------------------------------------

struct Json {
    // One parsed value. For an object, Items[i] is the value of Keys[i]. Names are kept in order
    // and a repeated one stays as a further entry, so the checks on size and position also catch
    // duplicates.
    enum Kind { Null, Bool, Number, String, Array, Object } Type = Null;
    std::u32string Text;               // String
    std::vector<Json> Items;           // Array, Object values
    std::vector<std::u32string> Keys;  // Object keys, in order
};

// A recursive-descent parser with At as its only state. Each method starts reading at At and
// leaves it just behind what it took; the first error ends the run through Bad. In is a reference,
// so the text must outlive the reader.
struct JsonReader {
    const std::string& In;
    size_t At = 0;

    [[noreturn]] void Bad(const char* what)
    {
        Fail("--json is not valid JSON:", std::string(what) + " at byte " + std::to_string(At) + " of\n" + In);
    }
    void Space()
    {
        while (At < In.size() && (In[At] == ' ' || In[At] == '\t' || In[At] == '\n' || In[At] == '\r')) ++At;
    }
    // White space is skipped even when c does not follow, so At may move on a false result. That
    // does no harm between tokens, the only place this is called.
    bool Take(char c)
    {
        Space();
        if (At < In.size() && In[At] == c) {
            ++At;
            return true;
        }
        return false;
    }
    void Expect(char c)
    {
        if (!Take(c)) Bad((std::string("no ") + c).c_str());
    }
    // Decodes one character at At, which must be below the size of the text.
    char32_t Utf8()
    {
        uint8_t b = uint8_t(In[At++]);
        if (b < 0x80) return b;
        int more = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
        if (more < 0) Bad("a byte that starts no UTF-8 character");
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three further bytes. For C3 A9 it leaves 3, and 3 << 6 | 0x29 gives U+00E9.
        char32_t c = b & (0x3F >> more);
        for (int i = 0; i < more; ++i) {
            if (At >= In.size() || (uint8_t(In[At]) & 0xC0) != 0x80) Bad("a UTF-8 character cut short");
            c = c << 6 | (uint8_t(In[At++]) & 0x3F);
        }
        // The smallest character that needs each number of further bytes. A longer form than
        // necessary is refused: E0 80 80 decodes to 0, below the 0x800 that three bytes call for.
        // Surrogates and values above 10FFFF are refused as well.
        static const char32_t Least[] = {0, 0x80, 0x800, 0x10000};
        if (c < Least[more] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) Bad("a malformed UTF-8 character");
        return c;
    }
    unsigned Hex4()
    {
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            if (At >= In.size()) Bad("a \\u escape cut short");
            char c = In[At++];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) Bad("a \\u escape with no hex digit");
            v = v * 16 + unsigned(d);
        }
        return v;
    }
    // Reads a string with its quotes and returns its characters with the escapes resolved. An
    // escaped null becomes a real zero character, which the result can hold because it carries its
    // own length.
    std::u32string Str()
    {
        Expect('"');
        std::u32string s;
        for (;;) {
            if (At >= In.size()) Bad("a string without its end");
            uint8_t b = uint8_t(In[At]);
            if (b == '"') {
                ++At;
                return s;
            }
            // JSON allows control characters in a string only as escapes, so a raw byte of a field
            // such as 0x0A written straight into the output fails here.
            if (b < 0x20) Bad("a control character in a string");
            if (b != '\\') {
                s += Utf8();
                continue;
            }
            ++At;
            if (At >= In.size()) Bad("an escape cut short");
            char e = In[At++];
            switch (e) {
            case '"':
                s += U'"';
                break;
            case '\\':
                s += U'\\';
                break;
            case '/':
                s += U'/';
                break;
            case 'b':
                s += U'\b';
                break;
            case 'f':
                s += U'\f';
                break;
            case 'n':
                s += U'\n';
                break;
            case 'r':
                s += U'\r';
                break;
            case 't':
                s += U'\t';
                break;
            case 'u': {
                unsigned v = Hex4();
                if (v >= 0xD800 && v < 0xDC00) {
                    if (At + 2 > In.size() || In[At] != '\\' || In[At + 1] != 'u') Bad("a lone high surrogate");
                    At += 2;
                    unsigned low = Hex4();
                    if (low < 0xDC00 || low >= 0xE000) Bad("a high surrogate without its low one");
                    v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                } else if (v >= 0xDC00 && v < 0xE000) {
                    Bad("a lone low surrogate");
                }
                s += char32_t(v);
                break;
            }
            default:
                Bad("an unknown escape");
            }
        }
    }
    Json Value(int depth)
    {
        // The expected text goes no deeper than 3: the object, the records array, a record, a
        // string. The limit makes runaway nesting end in a message with the text instead of an
        // exhausted stack.
        if (depth > 16) Bad("nesting too deep");
        Space();
        if (At >= In.size()) Bad("no value");
        Json v;
        char c = In[At];
        if (c == '{') {
            ++At;
            v.Type = Json::Object;
            // The empty object is settled first. After that a comma must be followed by another
            // name, so a trailing comma fails in Str; in an array it fails in Value.
            if (Take('}')) return v;
            do {
                Space();
                v.Keys.push_back(Str());
                Expect(':');
                v.Items.push_back(Value(depth + 1));
            } while (Take(','));
            Expect('}');
        } else if (c == '[') {
            ++At;
            v.Type = Json::Array;
            if (Take(']')) return v;
            do v.Items.push_back(Value(depth + 1));
            while (Take(','));
            Expect(']');
        } else if (c == '"') {
            v.Type = Json::String;
            // compare stops at the end of the text, so a word cut short there is simply unequal
            // and nothing is read past the end.
            v.Text = Str();
        } else if (In.compare(At, 4, "true") == 0 || In.compare(At, 4, "null") == 0) {
            v.Type = In[At] == 't' ? Json::Bool : Json::Null;
            At += 4;
        } else if (In.compare(At, 5, "false") == 0) {
            v.Type = Json::Bool;
            At += 5;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // Only the form of the number is checked; its value is not kept. After a leading 0 no
            // more digits are taken, so in 01 the 1 is left over and whatever reads next rejects
            // it.
            v.Type = Json::Number;
            if (In[At] == '-') ++At;
            if (At < In.size() && In[At] == '0')
                ++At;
            else if (At < In.size() && In[At] >= '1' && In[At] <= '9')
                while (At < In.size() && In[At] >= '0' && In[At] <= '9') ++At;
            else
                Bad("a number without digits");
        } else {
            Bad("no value");
        }
        return v;
    }
};

// Widens plain ASCII, so that names and the file name can be compared with decoded JSON strings.
std::u32string Ascii32(const char* s)
{
    std::u32string out;
    while (*s) out += char32_t(uint8_t(*s++));
    return out;
}

// The PC's bytes for a string's glyphs; false when a glyph is none of them.
bool BytesOfGlyphs(const std::u32string& text, std::string& bytes)
{
    bytes.clear();
    for (char32_t c : text) {
        // Null is handled apart because a result of 0 for any other character counts as no PC
        // glyph. Without the distinction an unknown character could pass for a null byte of the
        // field.
        int code = c == 0 ? 0 : UnicodeToCp437(c);
        if (code < 0 || (code == 0 && c != 0)) return false;
        bytes += char(code);
    }
    return true;
}

// Parses the whole output, then compares it with the file. count must be the number of whole
// records in file, since FieldBytes indexes it unchecked.
void CheckJson(const std::string& out, const std::string& file, int count)
{
    JsonReader reader{out};
    Json top = reader.Value(0);
    reader.Space();
    // Value stops behind the first complete value, so a second one or stray text after it shows
    // only here; trailing white space is allowed.
    if (reader.At != out.size()) reader.Bad("text after the value");
    if (top.Type != Json::Object || top.Keys.size() != 2 || top.Keys[0] != U"file" || top.Keys[1] != U"records")
        Fail("--json is not an object of file and records:", out);
    // Keys were compared by position just before, so Items[0] is the file name and Items[1] the
    // records.
    if (top.Items[0].Type != Json::String || top.Items[0].Text != Ascii32(FileName)) Fail("--json names", out);
    const Json& records = top.Items[1];
    if (records.Type != Json::Array || int(records.Items.size()) != count) Fail("--json holds other records:", out);
    for (int r = 0; r < count; ++r) {
        const Json& record = records.Items[size_t(r)];
        if (record.Type != Json::Object || record.Keys.size() != 6) Fail("--json record is no object of 6:", out);
        for (int f = 0; f < 6; ++f) {
            std::string bytes;
            if (record.Keys[size_t(f)] != Ascii32(Fields[f].Name) || record.Items[size_t(f)].Type != Json::String)
                Fail("--json field", Fields[f].Name);
            if (!BytesOfGlyphs(record.Items[size_t(f)].Text, bytes) || bytes != FieldBytes(file, r, f))
                Fail("--json does not map back to the bytes of", std::string(Fields[f].Name) + " in\n" + out);
        }
    }
}

// --- --list --------------------------------------------------------------------

std::u32string DecodeUtf8(const std::string& s)
{
    // Borrows only the reader's UTF-8 decoding, so malformed text in --list is reported with the
    // reader's JSON message.
    JsonReader reader{s};
    std::u32string out;
    while (reader.At < s.size()) out += reader.Utf8();
    return out;
}

void CheckList(const std::string& out, const std::string& file, int count, bool utf8)
{
    std::vector<std::string> lines = Lines(out, "--list");
    std::string head = std::string(FileName) + ": " +
                       (count == 0 ? "no records" : std::to_string(count) + (count == 1 ? " record" : " records"));
    if (lines.empty() || lines[0] != head) Fail("--list begins", out);
    // One heading, then 8 lines a record: an empty one, the title and six fields. Two records make
    // 17 lines, and the second starts at index 9. Checking the total first keeps the indexing
    // below within bounds.
    if (lines.size() != size_t(1 + count * 8)) Fail("--list has other lines:", out);
    for (int r = 0; r < count; ++r) {
        size_t at = size_t(1 + r * 8);
        if (!lines[at].empty() || lines[at + 1] != "record " + std::to_string(r + 1)) Fail("--list record", out);
        for (int i = 0; i < fieldCount; ++i) {
            // The listing follows the order of the form, not of the file. form.Field turns a
            // line's place into the field's number, which must mean the same field in RecordFields
            // as in Fields here.
            const FormLine& form = FormLines[i];
            const std::string& line = lines[at + 2 + size_t(i)];
            // The lead ends with the opening quote. The line must be at least one character
            // longer, or that same quote would pass for the closing one when the field is empty.
            // Quotes inside the field do no harm, as only the last character is cut off.
            std::string lead = std::string("  ") + RecordFields[form.Field].Prompt + "\"";
            if (line.compare(0, lead.size(), lead) != 0 || line.size() < lead.size() + 1 || line.back() != '"')
                Fail("--list line", line);
            std::string shown = line.substr(lead.size(), line.size() - lead.size() - 1);
            std::string want = FieldBytes(file, r, form.Field);
            if (utf8) {
                std::string bytes;
                std::u32string glyphs = DecodeUtf8(shown);
                for (char32_t& g : glyphs)
                    if (g == 0x2400) g = 0;  // the symbol for a null
                // Undoing the null symbol must come before this mapping, which takes a zero
                // character as the null byte.
                if (!BytesOfGlyphs(glyphs, bytes) || bytes != want) Fail("--list does not show the bytes:", line);
            } else {
                for (char c : shown)
                    if (c < 0x20 || c > 0x7E) Fail("--list writes other than printable ASCII:", line);
            }
        }
    }
}

// --- The work directory ------------------------------------------------------------

std::set<std::string> Entries()
{
    // Names only, without those that start with a dot. A set makes the comparison before and after
    // independent of the order in which the directory is read.
    std::set<std::string> names;
    DIR* dir = opendir(".");
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') names.insert(entry->d_name);
    closedir(dir);
    return names;
}

void EmptyAll()
{
    // Kind 2 leaves a directory under this name. For a file, a link, a FIFO or nothing, rmdir
    // fails without effect and the result is ignored.
    rmdir(FileName);
    EmptyDirectory();
}

}  // namespace

// Called once before the first input; the inputs then share the one work directory, which is why
// each empties it before and after its run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MakeWorkDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const int kind = data[0] % 7;
    const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    // The listings are given a bare file name, so the run moves into the work directory. The open
    // descriptor is the way back, whatever path the process started in.
    int home = open(".", O_RDONLY | O_DIRECTORY);
    if (home < 0 || chdir(WorkDirectory().c_str()) != 0) Fail("cannot enter", WorkDirectory());
    EmptyAll();
    // ordinary means that the name leads to the input's bytes, directly or through the link;
    // absent means that there is nothing under the name. Neither is set for a directory, a
    // dangling link or a FIFO, which have no contents to compare.
    bool ordinary = false, absent = false;
    switch (kind) {
    case 0:
    case 6:
        if (!WriteWhole(FileName, file.data(), file.size())) Fail("cannot seed", FileName);
        if (kind == 6) chmod(FileName, 0444);
        ordinary = true;
        break;
    case 1:
        absent = true;
        break;
    case 2:
        mkdir(FileName, 0755);
        break;
    case 3:
        if (!WriteWhole("REAL.CFG", file.data(), file.size()) || symlink("REAL.CFG", FileName) != 0)
            Fail("cannot seed", "a link");
        ordinary = true;
        break;
    case 4:
        if (symlink("GONE.CFG", FileName) != 0) Fail("cannot seed", "a dangling link");
        break;
    default:
        // Opening a FIFO for reading normally waits for a writer, and there is none here, so a
        // listing that did so would hang instead of returning a code.
        if (mkfifo(FileName, 0644) != 0) Fail("cannot seed", "a FIFO");
        break;
    }
    // Taken after the seeding, so the target of the link counts as present and only what the
    // listings add or remove makes a difference.
    const std::set<std::string> before = Entries();

    // All five runs come before the judging, on the same untouched seed, so the comparison of the
    // directory and the file at the end covers them together.
    Output utf8 = Capture([](FILE* out, FILE* err) { return ListConfig(FileName, true, out, err); });
    Output ascii = Capture([](FILE* out, FILE* err) { return ListConfig(FileName, false, out, err); });
    Output json = Capture([](FILE* out, FILE* err) { return ListConfigJson(FileName, out, err); });
    Output check = Capture([](FILE*, FILE* err) { return CheckConfig(FileName, true, err); });
    Output checkJson = Capture([](FILE* out, FILE* err) { return CheckConfigJson(FileName, out, err); });

    const std::string detail = "kind " + std::to_string(kind) + ", " + std::to_string(file.size()) + " bytes";
    if (ascii.Code != utf8.Code || json.Code != utf8.Code) Fail("the listings disagree:", detail);
    // The only difference allowed is a file that lists with 0 and has problems in its contents. A
    // refusal must carry the same code in both.
    if (check.Code != utf8.Code && !(utf8.Code == 0 && check.Code == RuleProblemExitCode))
        Fail("--check disagrees with --list:", detail + ", " + std::to_string(check.Code));
    if (!check.Out.empty()) Fail("--check wrote on standard output");
    if (checkJson.Code != check.Code) Fail("--check --json disagrees with --check:", detail);

    int expected = -1;  // a dangling link: only that the listings agree
    int count = 0;
    if (ordinary) {
        // The size alone decides: 186 bytes are two whole records, 187 are refused. count stays 0
        // for a refusal, though the contents are then not checked at all.
        RecordsVerdict verdict = JudgeFileSize(file.size());
        expected = RefusalCode(verdict);
        count = verdict == rvWhole ? int(file.size() / RecordSize) : 0;
    } else if (absent) {
        expected = 0;
    } else if (kind != 4) {
        expected = DosAccessDenied;
    }
    if (expected >= 0 && utf8.Code != expected)
        Fail("the listing exits with", std::to_string(utf8.Code) + " not " + std::to_string(expected) + ": " + detail);

    // With code 0, an absent file, an empty one and a dangling link that the listings accept all
    // have count 0 and must list no records.
    if (utf8.Code != 0) {
        for (const Output* o : {&utf8, &ascii, &json, &check, &checkJson}) {
            if (!o->Out.empty()) Fail("a refused file listed:", o->Out);
            if (Lines(o->Err, "a refusal").size() != 1 || o->Err.compare(0, 13, "configmaker: ") != 0)
                Fail("a refusal is not one line:", o->Err);
        }
    } else {
        for (const Output* o : {&utf8, &ascii, &json})
            if (!o->Err.empty()) Fail("a listing wrote on standard error:", o->Err);
        CheckJson(json.Out, file, count);
        CheckList(utf8.Out, file, count, true);
        CheckList(ascii.Out, file, count, false);
        std::vector<std::string> problems = Lines(check.Err, "--check");
        // Both directions at once: the problem code without a line fails, and so does a line
        // without the problem code.
        if ((check.Code == RuleProblemExitCode) != !problems.empty()) Fail("--check exits", std::to_string(check.Code));
        for (const std::string& line : problems) {
            const std::string lead = std::string("configmaker: ") + FileName + ": record ";
            if (line.compare(0, lead.size(), lead) != 0) Fail("--check line", line);
            // atoi gives 0 when no digit follows the lead, and the range check below refuses that
            // too.
            int record = std::atoi(line.c_str() + lead.size());
            if (record < 1 || record > count) Fail("--check names record", line);
        }
        // One object a problem, each naming its record as the line does.
        if (!checkJson.Err.empty()) Fail("--check --json wrote on standard error:", checkJson.Err);
        // The objects are found by their exact opening text, spacing included, not by parsing. Its
        // 11 characters are skipped to reach the number.
        size_t objects = 0;
        for (size_t at = checkJson.Out.find("{\"record\": "); at != std::string::npos;
             at = checkJson.Out.find("{\"record\": ", at + 1)) {
            // The nth object is held against the nth line, so both forms must report in the same
            // order. In the line the number starts at 13 + 12 + 9 = 34, the 9 being the length of
            // \": record \". Objects beyond the last line are only counted here and fail the
            // comparison of totals below.
            if (objects < problems.size() &&
                std::atoi(checkJson.Out.c_str() + at + 11) !=
                    std::atoi(problems[objects].c_str() + std::strlen("configmaker: ") + std::strlen(FileName) + 9))
                Fail("--check --json names another record than", problems[objects]);
            ++objects;
        }
        if (objects != problems.size()) Fail("--check --json tells another number of problems:", checkJson.Out);
        // Looks at the raw length bytes, not the clamped ones of FieldBytes. A TieToLast length of
        // 2 is past its capacity of 1, so --check must not exit with 0.
        for (int r = 0; r < count; ++r)
            for (const auto& f : Fields)
                if (uint8_t(file[size_t(r) * RecordSize + size_t(f.At)]) > f.Capacity && check.Code == 0)
                    Fail("--check takes a length past the capacity of", f.Name);
    }

    // This compares names only; a change to the contents is caught by the next check, for kinds
    // whose name leads to the bytes.
    if (Entries() != before) Fail("a listing changed the directory:", detail);
    if (ordinary && ReadWhole(FileName) != file) Fail("a listing changed the file:", detail);
    if (kind == 6) chmod(FileName, 0644);
    EmptyAll();
    // Without the way back, the next input would take the work directory for its home. Closing the
    // descriptor matters because the process runs a great many inputs.
    if (fchdir(home) != 0) Fail("cannot go back");
    close(home);
    return 0;
}
