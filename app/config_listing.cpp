// SPDX-License-Identifier: MIT
// Reading the configuration read-only, and its three listings.
#include "app/config_listing.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/config_reader.h"
#include "app/config_record.h"
#include "app/entry_rules.h"
#include "app/io_report.h"
#include "app/record_codec.h"
#include "platform/dos_files.h"
#include "platform/pc/cp437.h"
#include "platform/visible_text.h"
#include "toolkit/toolkit.h"

namespace {

// What a character outside a field's class is not, in words.
const char* ClassWords(CharClass charClass)
{
    switch (charClass) {
    case ClassPath:
        return "a path character";
    case ClassDosName:
        return "a file-name character";
    case ClassDigits:
        return "a digit";
    case ClassYesNo:
        return "\"y\" or \"n\"";
    default:
        return "a character the field takes";
    }
}

// Printable ASCII as it is, any other byte as \xNN; or, for a UTF-8 output,
// the PC's glyph of every byte, and 0x00 (a blank on the PC) as the symbol
// for a null, so that it does not pass for a space.
void WriteShown(FILE* out, const uint8_t* chars, int length, bool utf8)
{
    for (int i = 0; i < length; ++i) {
        uint8_t ch = chars[i];
        if (!utf8) {
            if (ch >= 0x20 && ch < 0x7F)
                std::fputc(ch, out);
            else
                std::fprintf(out, "\\x%02X", unsigned(ch));
            continue;
        }
        char bytes[4];
        int n = EncodeUtf8(ch == 0 ? char32_t(0x2400) : Cp437Glyph(ch), bytes);
        std::fwrite(bytes, 1, size_t(n), out);
    }
}

void WriteQuoted(FILE* out, const FieldValue& value, bool utf8)
{
    std::fputc('"', out);
    WriteShown(out, value.Chars, value.Length, utf8);
    std::fputc('"', out);
}

// The length byte of a field as the file has it, before the decoding clamps
// it.
uint8_t StoredLength(const ConfigFileBytes& file, int record, int field)
{
    return file.Bytes[size_t(record) * RecordSize + RecordFields[field].Offset];
}

// Each rule by the name --check --json gives it.
constexpr const char* RuleNames[] = {"", "characters", "at-most-5", "y-or-n", "record-1-not-tied", "capacity"};
static_assert(sizeof RuleNames / sizeof RuleNames[0] == rbCapacity + 1, "a rule without a name");

// "configmaker: NAME: record N: FIELD ..." for a problem of the rules.
void WriteProblemLine(
    const char* name, int number, const ConfigRecord& record, int f, const FieldProblem& problem, bool utf8, FILE* err)
{
    const FieldDefinition& field = RecordFields[f];
    FieldValue value = ValueOf(record, f);
    WriteLineStart(err, name);
    std::fprintf(err, "record %d: %s", number, field.Name);
    if (problem.Broken == rbFirstTied) {
        std::fputs(" is \"y\", but record 1 is never tied to the last\n", err);
        return;
    }
    std::fputs(" is ", err);
    WriteQuoted(err, value, utf8);
    switch (problem.Broken) {
    case rbCharacters:
        std::fputs(", and \"", err);
        WriteShown(err, value.Chars + problem.Bad, 1, utf8);
        std::fprintf(err, "\" is not %s\n", ClassWords(field.Class));
        break;
    case rbAtMostFive:
        std::fprintf(err, ", more than %d\n", MostFilesToSwap);
        break;
    default:
        std::fputs(", not \"y\" or \"n\"\n", err);
        break;
    }
}

// The problems of one record of the file read, each told to tell(index,
// field, problem, the stored length); returns how many. A length beyond a
// field's capacity, which only the file's bytes show, comes before the
// field's rules.
template <typename Tell>
int CheckRecord(const Reading& reading, int index, Tell tell)
{
    int problems = 0;
    for (int f = 0; f < fieldCount; ++f) {
        uint8_t stored = StoredLength(reading.File, index, f);
        if (stored > RecordFields[f].Capacity) {
            tell(index, f, FieldProblem{rbCapacity, 0}, stored);
            ++problems;
        }
        FieldProblem problem = JudgeField(index + 1, reading.Decoded.Records[index], f);
        if (problem.Broken != rbNone) {
            tell(index, f, problem, stored);
            ++problems;
        }
    }
    return problems;
}

}  // namespace

void WriteShownValue(FILE* out, const ConfigRecord& record, int field, bool utf8)
{
    WriteQuoted(out, ValueOf(record, field), utf8);
}

void WriteShownChars(FILE* out, const uint8_t* chars, int length, bool utf8) { WriteShown(out, chars, length, utf8); }

int CheckFieldRules(const char* name, int number, const ConfigRecord& record, int f, bool utf8, FILE* err)
{
    FieldProblem problem = JudgeField(number, record, f);
    if (problem.Broken == rbNone) return 0;
    WriteProblemLine(name, number, record, f, problem, utf8, err);
    return 1;
}

int CheckRecordRules(const char* name, int number, const ConfigRecord& record, unsigned skip, bool utf8, FILE* err)
{
    int problems = 0;
    for (int f = 0; f < fieldCount; ++f)
        if ((skip & (1u << f)) == 0) problems += CheckFieldRules(name, number, record, f, utf8, err);
    return problems;
}

void WriteJsonRecords(FILE* out, const ConfigRecord* records, int count)
{
    std::fputc('[', out);
    for (int r = 0; r < count; ++r) {
        std::fputs(r == 0 ? "\n  {" : ",\n  {", out);
        for (int f = 0; f < fieldCount; ++f) {
            FieldValue value = ValueOf(records[r], f);
            std::fprintf(out, "%s\"%s\": ", f == 0 ? "" : ", ", RecordFields[f].Name);
            WriteJsonString(out, value.Chars, value.Length);
        }
        std::fputc('}', out);
    }
    std::fputs(count == 0 ? "]" : "\n]", out);
}

void WriteJsonString(FILE* out, const uint8_t* chars, int length)
{
    std::fputc('"', out);
    for (int i = 0; i < length; ++i) {
        uint8_t ch = chars[i];
        if (ch == 0) {
            std::fputs("\\u0000", out);
        } else if (ch == '"' || ch == '\\') {
            std::fputc('\\', out);
            std::fputc(ch, out);
        } else {
            char bytes[4];
            int n = EncodeUtf8(Cp437Glyph(ch), bytes);
            std::fwrite(bytes, 1, size_t(n), out);
        }
    }
    std::fputc('"', out);
}

int ListConfig(const char* name, bool utf8, FILE* out, FILE* err)
{
    Reading reading;
    if (uint16_t code = ReadConfigRecords(name, reading, err)) return code;
    const DecodedRecords& decoded = reading.Decoded;
    if (decoded.Count == 0)
        std::fprintf(out, "%s: no records\n", name);
    else
        std::fprintf(out, "%s: %d record%s\n", name, int(decoded.Count), decoded.Count == 1 ? "" : "s");
    for (int r = 0; r < decoded.Count; ++r) {
        std::fprintf(out, "\nrecord %d\n", r + 1);
        for (int f = 0; f < fieldCount; ++f) {
            std::fprintf(out, "  %s", RecordFields[f].Prompt);
            WriteQuoted(out, ValueOf(decoded.Records[r], f), utf8);
            std::fputc('\n', out);
        }
    }
    return 0;
}

int ListConfigJson(const char* name, FILE* out, FILE* err)
{
    Reading reading;
    if (uint16_t code = ReadConfigRecords(name, reading, err)) return code;
    std::fputs("{\"file\": ", out);
    WriteJsonString(out, reinterpret_cast<const uint8_t*>(name), int(std::strlen(name)));
    std::fputs(", \"records\": ", out);
    WriteJsonRecords(out, reading.Decoded.Records, reading.Decoded.Count);
    std::fputs("}\n", out);
    return 0;
}

int CheckConfig(const char* name, bool utf8, FILE* err)
{
    Reading reading;
    if (uint16_t code = ReadConfigRecords(name, reading, err)) return code;
    int problems = 0;
    for (int r = 0; r < reading.Decoded.Count; ++r)
        problems += CheckRecord(reading, r, [&](int index, int f, const FieldProblem& problem, uint8_t stored) {
            const ConfigRecord& record = reading.Decoded.Records[index];
            if (problem.Broken != rbCapacity) return WriteProblemLine(name, index + 1, record, f, problem, utf8, err);
            WriteLineStart(err, name);
            std::fprintf(err,
                         "record %d: %s has the length %u, more than its %u characters\n",
                         index + 1,
                         RecordFields[f].Name,
                         unsigned(stored),
                         unsigned(RecordFields[f].Capacity));
        });
    return problems == 0 ? 0 : RuleProblemExitCode;
}

int CheckConfigJson(const char* name, FILE* out, FILE* err)
{
    Reading reading;
    if (uint16_t code = ReadConfigRecords(name, reading, err)) return code;
    std::fputs("{\"file\": ", out);
    WriteJsonString(out, reinterpret_cast<const uint8_t*>(name), int(std::strlen(name)));
    std::fputs(", \"problems\": [", out);
    int problems = 0;
    for (int r = 0; r < reading.Decoded.Count; ++r)
        CheckRecord(reading, r, [&](int index, int f, const FieldProblem& problem, uint8_t stored) {
            FieldValue value = ValueOf(reading.Decoded.Records[index], f);
            std::fprintf(out,
                         "%s{\"record\": %d, \"field\": \"%s\", \"rule\": \"%s\", \"value\": ",
                         problems == 0 ? "\n  " : ",\n  ",
                         index + 1,
                         RecordFields[f].Name,
                         RuleNames[problem.Broken]);
            WriteJsonString(out, value.Chars, value.Length);
            if (problem.Broken == rbCharacters) {
                std::fputs(", \"character\": ", out);
                WriteJsonString(out, value.Chars + problem.Bad, 1);
            }
            if (problem.Broken == rbCapacity) std::fprintf(out, ", \"length\": %u", unsigned(stored));
            std::fputc('}', out);
            ++problems;
        });
    std::fputs(problems == 0 ? "]}\n" : "\n]}\n", out);
    return problems == 0 ? 0 : RuleProblemExitCode;
}
