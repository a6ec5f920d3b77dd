// SPDX-License-Identifier: MIT
// Values and documents from scripts, read without the heap: a string is
// decoded into a fixed buffer of code points, then mapped to the PC's
// characters of the field it is for.
#include "app/config_document.h"

#include <cstring>
#include <initializer_list>

#include "app/config_listing.h"
#include "app/config_record.h"
#include "app/io_report.h"
#include "platform/cp437.h"
#include "platform/visible_text.h"

namespace {

// More than any field holds, so that a value too long is still counted and
// shown whole when it is not much longer.
constexpr int HeldPoints = 256;

// A string's code points, the first HeldPoints of them held.
struct DecodedText {
    char32_t Points[HeldPoints];
    // The full length, which may be more than HeldPoints. A loop over Points must stop at the
    // smaller of the two, as StoreText and ReadKey do.
    int Count;
    bool BadUtf8;  // not UTF-8 (only a --set value can be; a document stops)
};

// Goes on counting when the buffer is full, so a text of 300 points can still be reported as 300
// long.
void AddPoint(DecodedText& text, char32_t point)
{
    if (text.Count < HeldPoints) text.Points[text.Count] = point;
    ++text.Count;
}

// One UTF-8 sequence at p (before end): its code point and length, or 0
// for bytes that are not UTF-8 (overlong forms and surrogates included).
int DecodeUtf8(const uint8_t* p, const uint8_t* end, char32_t& point)
{
    uint8_t lead = p[0];
    int length;
    char32_t least;
    if (lead < 0x80) {
        point = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, point = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, point = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, point = lead & 0x07, least = 0x10000;
    } else {
        // A continuation byte without a lead, or a byte from 0xF8 up, starts no sequence.
        return 0;
    }
    // Must come before the loop, which would otherwise read past end when a sequence is cut off.
    if (end - p < length) return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        point = (point << 6) | (p[i] & 0x3F);
    }
    // The bytes C0 80 decode to 0, which is below the least value 0x80 of a two-byte form, so they
    // are refused and do not pass as U+0000.
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return length;
}

// The PC's character for a code point of a script's value: the glyph
// --json writes for it; U+0000 is the \u0000 --json writes for 0x00.
int PcCharacter(char32_t point) { return point == 0 ? 0 : UnicodeToCp437(point); }

void WriteUtf8(FILE* out, char32_t point)
{
    char bytes[4];
    int n = EncodeUtf8(point, bytes);
    std::fwrite(bytes, 1, size_t(n), out);
}

// The decoded text into the field, or the one line that says why not.
int StoreText(
    const DecodedText& text, ConfigRecord& record, int field, const char* name, int number, bool utf8, FILE* err)
{
    // Opens the line that names the record and field. Each refusal below calls it once, finishes
    // the line and returns 1 before the record is touched, so a refused value leaves the field as
    // it was.
    auto begin = [&]() {
        WriteLineStart(err, name);
        std::fprintf(err, "record %d: %s", number, FieldName(field));
    };
    if (text.BadUtf8) {
        begin();
        std::fputs(" is not UTF-8 text\n", err);
        return 1;
    }
    uint8_t chars[HeldPoints];
    int held = text.Count < HeldPoints ? text.Count : HeldPoints;
    // Characters are checked before the length, so a text that is too long and also holds a
    // foreign character is reported for the character. Points past HeldPoints are not looked at;
    // such a text fails on its length.
    for (int i = 0; i < held; ++i) {
        int code = PcCharacter(text.Points[i]);
        if (code < 0) {
            begin();
            char32_t point = text.Points[i];
            // A control character is named, never sent to the terminal.
            if (point < 0x20 || (point >= 0x7F && point < 0xA0)) {
                std::fprintf(err,
                             " holds U+%04X, a control character, which is not one of the PC's characters\n",
                             unsigned(point));
                return 1;
            }
            std::fputs(" holds \"", err);
            WriteUtf8(err, point);
            std::fprintf(err, "\" (U+%04X), which is not one of the PC's characters\n", unsigned(point));
            return 1;
        }
        chars[i] = uint8_t(code);
    }
    FieldText to = FieldOf(record, RecordField(field));
    int capacity = to.Capacity;
    // Compares the full count, not the held part, since the copy below relies on the whole text
    // being in chars.
    if (text.Count > capacity) {
        begin();
        // The text is quoted only if all of it was held: one of 100 characters is shown, one of
        // 300 is described by its length alone.
        if (text.Count <= held) {
            std::fputs(" is \"", err);
            WriteShownChars(err, chars, held, utf8);
            std::fputs("\",", err);
        } else {
            std::fputs(" is", err);
        }
        std::fprintf(err, " %d characters long, more than its %d\n", text.Count, capacity);
        return 1;
    }
    *to.Len = uint8_t(text.Count);
    // Copies just the new characters. What the field held beyond the new length stays there, and
    // Len marks where the text ends.
    std::memcpy(to.Chars, chars, size_t(text.Count));
    return 0;
}

// --- The JSON reader ----------------------------------------------------------

constexpr int MostNesting = 32;

// The reading position that the JSON functions share. Start is kept so that Fault can work out a
// line and column, and At stays between Start and End; there is no terminating zero to rely on, so
// reads are checked against End.
struct Cursor {
    const uint8_t* Start;
    const uint8_t* At;
    const uint8_t* End;
    const char* Name;
    bool Failed;  // a fault in the JSON itself, already reported
    FILE* Err;
};

// A fault in the JSON: the document is read no further.
bool Fault(Cursor& c, const char* what)
{
    if (c.Failed) return false;
    int line = 1, column = 1;
    // The position is counted from the start when a fault occurs, so the readers need not track
    // it. Continuation bytes do not count: after a quote and a two-byte letter the column is 3,
    // not 4.
    for (const uint8_t* p = c.Start; p < c.At; ++p) {
        if (*p == '\n') {
            ++line;
            column = 1;
        } else if ((*p & 0xC0) != 0x80) {
            ++column;
        }
    }
    WriteLineStart(c.Err, c.Name);
    std::fprintf(c.Err, "line %d, column %d: %s\n", line, column, what);
    c.Failed = true;
    return false;
}

void SkipSpace(Cursor& c)
{
    while (c.At < c.End && (*c.At == ' ' || *c.At == '\t' || *c.At == '\n' || *c.At == '\r')) ++c.At;
}

// Moves past white space even when the answer is false, but leaves ch itself unread; callers step
// over it themselves.
bool Peek(Cursor& c, char ch)
{
    SkipSpace(c);
    return c.At < c.End && *c.At == uint8_t(ch);
}

bool Expect(Cursor& c, char ch, const char* what)
{
    if (!Peek(c, ch)) return Fault(c, what);
    ++c.At;
    return true;
}

int HexDigit(uint8_t ch)
{
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// The four hex digits of a \u escape at c.At.
bool ReadHex4(Cursor& c, char32_t& value)
{
    // Checked first, so the loop can read four bytes without looking at End.
    if (c.End - c.At < 4) return Fault(c, "a \\u escape needs four hex digits");
    value = 0;
    for (int i = 0; i < 4; ++i) {
        int digit = HexDigit(c.At[i]);
        if (digit < 0) return Fault(c, "a \\u escape needs four hex digits");
        value = value * 16 + char32_t(digit);
    }
    c.At += 4;
    return true;
}

bool ReadEscape(Cursor& c, DecodedText& text)
{
    // The backslash has already been read by ReadString; At is on the character after it.
    if (c.At >= c.End) return Fault(c, "the document ends inside a string");
    uint8_t ch = *c.At++;
    constexpr const char* From = "\"\\/bfnrt";
    constexpr const char* To = "\"\\/\b\f\n\r\t";
    // From and To match place by place, so the index found in one gives the character in the
    // other. A zero byte must be kept from strchr, which would find the terminator of From and
    // take it for an escape.
    if (const char* simple = ch != 0 ? std::strchr(From, ch) : nullptr) {
        AddPoint(text, char32_t(uint8_t(To[simple - From])));
        return true;
    }
    if (ch != 'u') {
        // Steps back so that the fault's column is that of the unknown character.
        --c.At;
        return Fault(c, "an unknown escape in a string");
    }
    char32_t point;
    if (!ReadHex4(c, point)) return false;
    // Low surrogates are refused first: one is valid only straight after a high one, where it is
    // read below.
    if (point >= 0xDC00 && point <= 0xDFFF) return Fault(c, "a \\u escape of a lone low surrogate");
    if (point >= 0xD800 && point <= 0xDBFF) {
        char32_t low;
        if (c.End - c.At < 2 || c.At[0] != '\\' || c.At[1] != 'u')
            return Fault(c, "a high surrogate without its low one");
        c.At += 2;
        if (!ReadHex4(c, low)) return false;
        if (low < 0xDC00 || low > 0xDFFF) return Fault(c, "a high surrogate without its low one");
        point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
    }
    AddPoint(text, point);
    return true;
}

bool ReadString(Cursor& c, DecodedText& text)
{
    // Both fields are reset here, so callers may pass a DecodedText that was never initialised.
    text.Count = 0;
    text.BadUtf8 = false;
    if (!Expect(c, '"', "a string expected")) return false;
    for (;;) {
        if (c.At >= c.End) return Fault(c, "the document ends inside a string");
        uint8_t ch = *c.At;
        if (ch == '"') {
            ++c.At;
            return true;
        }
        if (ch < 0x20) return Fault(c, "a control character in a string (write it as \\u00XX)");
        if (ch == '\\') {
            ++c.At;
            if (!ReadEscape(c, text)) return false;
            continue;
        }
        char32_t point;
        int length = DecodeUtf8(c.At, c.End, point);
        // Not UTF-8 is a fault in a document, so BadUtf8 stays false on this path; TakeValue is
        // what sets it.
        if (length == 0) return Fault(c, "bytes that are not UTF-8");
        AddPoint(text, point);
        c.At += length;
    }
}

// A key as UTF-8 text, for comparing and for the lines; one longer than the
// buffer is cut (no key that long is one the reader takes).
bool ReadKey(Cursor& c, char (&key)[64])
{
    DecodedText text;
    if (!ReadString(c, text)) return false;
    int used = 0;
    int held = text.Count < HeldPoints ? text.Count : HeldPoints;
    for (int i = 0; i < held; ++i) {
        char bytes[4];
        int n = EncodeUtf8(text.Points[i], bytes);
        // Stops before a character that would not fit whole with the terminating zero, so a cut
        // key is still valid UTF-8. With 62 bytes used, a two-byte character is left out.
        if (used + n >= int(sizeof key)) break;
        std::memcpy(key + used, bytes, size_t(n));
        used += n;
    }
    key[used] = 0;
    return Expect(c, ':', "a \":\" expected after the key");
}

// Declared ahead because SkipList and SkipValue call each other.
bool SkipValue(Cursor& c, int depth);

// The last thing SkipValue tries, so a character that starts no value at all ends up here and gets
// the words "a value expected".
bool SkipNumber(Cursor& c)
{
    auto digits = [&]() {
        const uint8_t* from = c.At;
        while (c.At < c.End && *c.At >= '0' && *c.At <= '9') ++c.At;
        return c.At > from;
    };
    if (c.At < c.End && *c.At == '-') ++c.At;
    if (!digits()) return Fault(c, "a value expected");
    if (c.At < c.End && *c.At == '.') {
        ++c.At;
        if (!digits()) return Fault(c, "digits expected in the number");
    }
    if (c.At < c.End && (*c.At == 'e' || *c.At == 'E')) {
        ++c.At;
        if (c.At < c.End && (*c.At == '+' || *c.At == '-')) ++c.At;
        if (!digits()) return Fault(c, "digits expected in the number");
    }
    return true;
}

// The members of an object or the elements of an array, skipped.
bool SkipList(Cursor& c, char close, bool members, int depth)
{
    // Steps over the opening bracket, which SkipValue has seen but not consumed.
    ++c.At;
    if (Peek(c, close)) {
        ++c.At;
        return true;
    }
    for (;;) {
        if (members) {
            char key[64];
            if (!ReadKey(c, key)) return false;
        }
        if (!SkipValue(c, depth + 1)) return false;
        // After a comma another value must follow: in "[1,]" the next SkipValue meets the "]" and
        // faults.
        if (Peek(c, ',')) {
            ++c.At;
            continue;
        }
        return Expect(c, close, close == '}' ? "a \",\" or \"}\" expected" : "a \",\" or \"]\" expected");
    }
}

bool SkipValue(Cursor& c, int depth)
{
    // Bounds the recursion, since each level of brackets takes stack. A value at depth 32 is still
    // read; one inside it is a fault.
    if (depth > MostNesting) return Fault(c, "nested too deeply");
    SkipSpace(c);
    if (c.At >= c.End) return Fault(c, "a value expected");
    switch (*c.At) {
    case '"': {
        DecodedText text;
        return ReadString(c, text);
    }
    case '{':
        return SkipList(c, '}', true, depth);
    case '[':
        return SkipList(c, ']', false, depth);
    default:
        break;
    }
    // Letters after the word are not looked at here. "trueX" leaves At on the "X", and the caller
    // faults because it wants a comma or a closing bracket.
    for (const char* word : {"true", "false", "null"}) {
        size_t n = std::strlen(word);
        if (size_t(c.End - c.At) >= n && std::memcmp(c.At, word, n) == 0) {
            c.At += n;
            return true;
        }
    }
    return SkipNumber(c);
}

// Calls member(key) for each member of the object at c.At; member reads
// the value. Returns false at a fault.
template <typename Member>
bool ReadObject(Cursor& c, Member member)
{
    if (!Expect(c, '{', "an object expected")) return false;
    if (Peek(c, '}')) {
        ++c.At;
        return true;
    }
    for (;;) {
        char key[64];
        // The member function must consume exactly one value, even for a key it does not want,
        // because the comma or brace is looked for right after it. Returning false means a fault
        // was reported and ends the object.
        if (!ReadKey(c, key) || !member(key)) return false;
        if (Peek(c, ',')) {
            ++c.At;
            continue;
        }
        return Expect(c, '}', "a \",\" or \"}\" expected");
    }
}

struct DocumentReading {
    Cursor C;
    RecordsDocument& Doc;
    bool Utf8;
    // Counts problems in the records. A JSON fault is not in it; ReadRecordsDocument adds that one
    // when it returns.
    int Problems;
};

// A problem of the document's records, not of its JSON: the reading goes
// on, so that every such problem is named.
template <typename... Args>
void Problem(DocumentReading& r, const char* format, Args... args)
{
    WriteLineStart(r.C.Err, r.C.Name);
    std::fprintf(r.C.Err, format, args...);
    std::fputc('\n', r.C.Err);
    ++r.Problems;
}

bool ReadRecord(DocumentReading& r, int index)
{
    ConfigRecord& record = r.Doc.Records[index];
    // Emptied before the keys are read, because a refused or missing field is never stored.
    EmptyRecord(record);
    unsigned seen = 0;
    // One bit per field, as in seen. It tells the caller which fields of this record hold no value
    // from the document.
    unsigned& refused = r.Doc.Refused[index];
    refused = 0;
    const int number = index + 1;
    bool read = ReadObject(r.C, [&](const char* key) {
        int field = FieldByName(key, std::strlen(key));
        if (field < 0) {
            char shown[4 * 64];
            Problem(r, "record %d: unknown key \"%s\"", number, Visible(key, shown, sizeof shown));
            return SkipValue(r.C, 2);
        }
        unsigned bit = 1u << field;
        // The first value stays and the second is skipped unread into any field. The bit in seen
        // is set even for a value refused later, so that field is not also reported as missing.
        if (seen & bit) {
            Problem(r, "record %d: %s given twice", number, key);
            return SkipValue(r.C, 2);
        }
        seen |= bit;
        if (!Peek(r.C, '"')) {
            Problem(r, "record %d: %s is not a string", number, key);
            refused |= bit;
            return SkipValue(r.C, 2);
        }
        DecodedText text;
        if (!ReadString(r.C, text)) return false;
        if (StoreText(text, record, field, r.C.Name, number, r.Utf8, r.C.Err) != 0) {
            refused |= bit;
            // StoreText has already written its line, so the problem is only counted here; calling
            // Problem would write a second one.
            ++r.Problems;
        }
        return true;
    });
    // After a fault the remaining keys were never read, so missing fields are not looked for.
    if (!read) return false;
    for (int f = 0; f < fieldCount; ++f)
        if ((seen & (1u << f)) == 0) {
            Problem(r, "record %d: %s is missing", number, FieldName(f));
            refused |= 1u << f;
        }
    return true;
}

bool ReadRecords(DocumentReading& r)
{
    Cursor& c = r.C;
    if (!Expect(c, '[', "a list of records expected")) return false;
    if (Peek(c, ']')) {
        ++c.At;
        return true;
    }
    int index = 0;
    for (bool tooMany = false;;) {
        bool read;
        // Elements past the limit are reported once and skipped, but still read as JSON, so a
        // fault among them is found.
        if (index == MaxRecords) {
            if (!tooMany) Problem(r, "more than %d records", int(MaxRecords));
            tooMany = true;
            read = SkipValue(c, 2);
        } else if (Peek(c, '{')) {
            read = ReadRecord(r, index);
        } else {
            Problem(r, "record %d is not an object of six fields", index + 1);
            EmptyRecord(r.Doc.Records[index]);
            // Marks all the fields as refused: with six fields, (1 << 6) - 1 = 63.
            r.Doc.Refused[index] = (1u << fieldCount) - 1;
            read = SkipValue(c, 2);
        }
        if (!read) return false;
        // A record with problems counts too, which keeps index + 1 equal to its place in the
        // document. With four records Count stops at 3, and index stays at MaxRecords.
        if (index < MaxRecords) r.Doc.Count = uint8_t(++index);
        if (Peek(c, ',')) {
            ++c.At;
            continue;
        }
        return Expect(c, ']', "a \",\" or \"]\" expected");
    }
}

}  // namespace

int TakeValue(const char* text,
              size_t length,
              ConfigRecord& record,
              int field,
              const char* name,
              int number,
              bool utf8,
              FILE* err)
{
    DecodedText decoded{{}, 0, false};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* end = p + length;
    while (p < end) {
        char32_t point;
        int n = DecodeUtf8(p, end, point);
        if (n == 0) {
            // Decoding stops at the first bad byte. What was decoded up to there is not stored,
            // because StoreText tests BadUtf8 before anything else.
            decoded.BadUtf8 = true;
            break;
        }
        AddPoint(decoded, point);
        p += n;
    }
    return StoreText(decoded, record, field, name, number, utf8, err);
}

// Returns the number of problems, 0 when the document was taken whole. Otherwise doc may be partly
// filled, so the result must be looked at before its records are used.
int ReadRecordsDocument(const char* text, size_t length, const char* name, bool utf8, RecordsDocument& doc, FILE* err)
{
    const uint8_t* start = reinterpret_cast<const uint8_t*>(text);
    DocumentReading r{{start, start, start + length, name, false, err}, doc, utf8, 0};
    doc.Count = 0;
    for (unsigned& refused : doc.Refused) refused = 0;
    bool haveRecords = false, haveFile = false;
    bool read = ReadObject(r.C, [&](const char* key) {
        if (std::strcmp(key, "records") == 0) {
            if (haveRecords) {
                Problem(r, "%s", "\"records\" given twice");
                // The second list is skipped, so the records of the first remain.
                return SkipValue(r.C, 1);
            }
            haveRecords = true;
            return ReadRecords(r);
        }
        // What --json says about where it read the records.
        if (std::strcmp(key, "file") == 0 && !haveFile) {
            haveFile = true;
            return SkipValue(r.C, 1);
        }
        char shown[4 * 64];
        Problem(r,
                std::strcmp(key, "file") == 0 ? "\"%s\" given twice" : "unknown key \"%s\"",
                Visible(key, shown, sizeof shown));
        return SkipValue(r.C, 1);
    });
    if (read) {
        SkipSpace(r.C);
        // Only white space may follow the closing brace, so two documents in one file are refused.
        if (r.C.At != r.C.End) read = Fault(r.C, "more text after the document");
    }
    // Adds the fault itself to the problems found before it, so the result is never 0 for a
    // document that could not be read to its end.
    if (!read) return r.Problems + 1;
    if (!haveRecords) Problem(r, "%s", "no \"records\": the document is {\"records\": [...]}, as --json writes it");
    return r.Problems;
}
