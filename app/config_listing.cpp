// SPDX-License-Identifier: MIT
// Reading the configuration read-only, and its three listings.
#include "app/config_listing.h"

#include <cstddef>
#include <cstring>

#include "app/editor/form_layout.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/visible_text.h"
#include "toolkit/toolkit.h"

namespace {

// The six fields in file order: their names for scripts, where they lie in
// a record, and what a character outside the editor's class for the field
// is not. The prompts, capacities and classes are the editor's form lines.
struct FieldEntry {
    const char* Name;
    size_t Offset;
    const char* ClassWords;
};

constexpr FieldEntry Fields[fieldCount] = {
    {"MasterPath", offsetof(ConfigRecord, MasterPath), "a path character"},
    {"MasterName", offsetof(ConfigRecord, MasterName), "a file-name character"},
    {"SwapPath", offsetof(ConfigRecord, SwapPath), "a path character"},
    {"SwapName", offsetof(ConfigRecord, SwapName), "a file-name character"},
    {"FilesToSwap", offsetof(ConfigRecord, FilesToSwap), "a digit"},
    {"TieToLast", offsetof(ConfigRecord, TieToLast), "\"y\" or \"n\""},
};

const FormLine& LineOf(int field)
{
    for (const FormLine& line : FormLines)
        if (line.Field == field) return line;
    return FormLines[0];
}

// A decoded field: its length, clamped to the capacity, and its characters.
struct FieldBytes {
    uint8_t Length;
    const uint8_t* Chars;
};

FieldBytes BytesOf(const ConfigRecord& record, int field)
{
    const uint8_t* at = reinterpret_cast<const uint8_t*>(&record) + Fields[field].Offset;
    return {at[0], at + 1};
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

void WriteQuoted(FILE* out, const FieldBytes& value, bool utf8)
{
    std::fputc('"', out);
    WriteShown(out, value.Chars, value.Length, utf8);
    std::fputc('"', out);
}

// The records as the editor would load them, or the reason it would not,
// reported on err. A directory or another entry that is not an ordinary file
// is no configuration to the load, but the save could not replace it: it is
// reported with the save's number rather than listed as no records.
struct Reading {
    ConfigFileBytes File;
    DecodedRecords Decoded;
};

uint16_t Read(const char* name, Reading& reading, FILE* err)
{
    ReadConfigFile(name, reading.File);
    const ConfigFileBytes& file = reading.File;
    if (file.Code != 0) {
        // The reason names the file as it was given, control bytes and all.
        std::fputs("configmaker: ", err);
        WriteVisible(err, file.Reason);
        std::fputc('\n', err);
        return file.Code;
    }
    if (file.Other != icNone) {
        std::fputs("configmaker: ", err);
        WriteVisible(err, name);
        std::fputs(": ", err);
        WriteVisible(err, name);
        std::fprintf(err, " is %s\n", file.Other == icDirectory ? "a directory" : "not an ordinary file");
        return DosAccessDenied;
    }
    DecodeRecords(file.Bytes, file.Found ? file.Size : 0, reading.Decoded);
    return 0;
}

// The length byte of a field as the file has it, before the decoding clamps
// it.
uint8_t StoredLength(const ConfigFileBytes& file, int record, int field)
{
    return file.Bytes[size_t(record) * RecordSize + Fields[field].Offset];
}

// The problems of one record, one line each; returns how many. A length
// beyond a field's capacity, which only the file's bytes show, comes before
// the field's rules.
int CheckRecord(const char* name, const Reading& reading, int index, bool utf8, FILE* err)
{
    int problems = 0;
    for (int f = 0; f < fieldCount; ++f) {
        uint8_t stored = StoredLength(reading.File, index, f);
        const FormLine& line = LineOf(f);
        if (stored > line.Width) {
            std::fprintf(err,
                         "configmaker: %s: record %d: %s has the length %u, more than its %u characters\n",
                         name,
                         index + 1,
                         Fields[f].Name,
                         unsigned(stored),
                         unsigned(line.Width));
            ++problems;
        }
        problems += CheckFieldRules(name, index + 1, reading.Decoded.Records[index], f, utf8, err);
    }
    return problems;
}

}  // namespace

int FieldByName(const char* name, size_t length)
{
    for (int f = 0; f < fieldCount; ++f)
        if (std::strlen(Fields[f].Name) == length && std::strncmp(Fields[f].Name, name, length) == 0) return f;
    return -1;
}

const char* FieldName(int field) { return Fields[field].Name; }

FieldValue ValueOf(const ConfigRecord& record, int field)
{
    FieldBytes value = BytesOf(record, field);
    return {value.Length, value.Chars};
}

void WriteShownValue(FILE* out, const ConfigRecord& record, int field, bool utf8)
{
    WriteQuoted(out, BytesOf(record, field), utf8);
}

void WriteShownChars(FILE* out, const uint8_t* chars, int length, bool utf8) { WriteShown(out, chars, length, utf8); }

int CheckFieldRules(const char* name, int number, const ConfigRecord& record, int f, bool utf8, FILE* err)
{
    const FieldEntry& field = Fields[f];
    const FormLine& line = LineOf(f);
    FieldBytes value = BytesOf(record, f);
    auto begin = [&]() { std::fprintf(err, "configmaker: %s: record %d: %s", name, number, field.Name); };
    int bad = -1;
    for (int i = 0; i < value.Length && bad < 0; ++i)
        if (!InClass(line.Class, value.Chars[i])) bad = i;
    if (bad >= 0) {
        begin();
        std::fputs(" is ", err);
        WriteQuoted(err, value, utf8);
        std::fputs(", and \"", err);
        WriteShown(err, value.Chars + bad, 1, utf8);
        std::fprintf(err, "\" is not %s\n", field.ClassWords);
        return 1;
    }
    int files = 0;
    for (int i = 0; f == fieldFilesToSwap && i < value.Length; ++i) files = files * 10 + (value.Chars[i] - '0');
    bool tieWord = value.Length == 1 && (value.Chars[0] == 'y' || value.Chars[0] == 'n');
    if (f == fieldFilesToSwap && files > MostFilesToSwap) {
        begin();
        std::fputs(" is ", err);
        WriteQuoted(err, value, utf8);
        std::fprintf(err, ", more than %d\n", MostFilesToSwap);
        return 1;
    }
    if (f == fieldTieToLast && !tieWord) {
        begin();
        std::fputs(" is ", err);
        WriteQuoted(err, value, utf8);
        std::fputs(", not \"y\" or \"n\"\n", err);
        return 1;
    }
    if (f == fieldTieToLast && number == 1 && value.Chars[0] == 'y') {
        begin();
        std::fputs(" is \"y\", but record 1 is never tied to the last\n", err);
        return 1;
    }
    return 0;
}

int CheckRecordRules(const char* name, int number, const ConfigRecord& record, unsigned skip, bool utf8, FILE* err)
{
    int problems = 0;
    for (int f = 0; f < fieldCount; ++f)
        if ((skip & (1u << f)) == 0) problems += CheckFieldRules(name, number, record, f, utf8, err);
    return problems;
}

uint16_t ReadListed(const char* name, ListedRecords& listed, FILE* err)
{
    Reading reading;
    uint16_t code = Read(name, reading, err);
    listed.Found = reading.File.Found;
    listed.Count = code == 0 ? reading.Decoded.Count : 0;
    for (int r = 0; r < listed.Count; ++r) listed.Records[r] = reading.Decoded.Records[r];
    return code;
}

void WriteJsonRecords(FILE* out, const ConfigRecord* records, int count)
{
    std::fputc('[', out);
    for (int r = 0; r < count; ++r) {
        std::fputs(r == 0 ? "\n  {" : ",\n  {", out);
        for (int f = 0; f < fieldCount; ++f) {
            FieldBytes value = BytesOf(records[r], f);
            std::fprintf(out, "%s\"%s\": ", f == 0 ? "" : ", ", Fields[f].Name);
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
    if (uint16_t code = Read(name, reading, err)) return code;
    const DecodedRecords& decoded = reading.Decoded;
    if (decoded.Count == 0)
        std::fprintf(out, "%s: no records\n", name);
    else
        std::fprintf(out, "%s: %d record%s\n", name, int(decoded.Count), decoded.Count == 1 ? "" : "s");
    for (int r = 0; r < decoded.Count; ++r) {
        std::fprintf(out, "\nrecord %d\n", r + 1);
        for (const FormLine& line : FormLines) {
            std::fprintf(out, "  %s", line.Prompt);
            WriteQuoted(out, BytesOf(decoded.Records[r], line.Field), utf8);
            std::fputc('\n', out);
        }
    }
    return 0;
}

int ListConfigJson(const char* name, FILE* out, FILE* err)
{
    Reading reading;
    if (uint16_t code = Read(name, reading, err)) return code;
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
    if (uint16_t code = Read(name, reading, err)) return code;
    const DecodedRecords& decoded = reading.Decoded;
    int problems = 0;
    for (int r = 0; r < decoded.Count; ++r) problems += CheckRecord(name, reading, r, utf8, err);
    return problems == 0 ? 0 : RuleProblemExitCode;
}
