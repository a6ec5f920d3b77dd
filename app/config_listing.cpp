// SPDX-License-Identifier: MIT
// Reading the configuration read-only, and its three listings.
#include "app/config_listing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "app/dos_files.h"
#include "app/editor/form_layout.h"
#include "platform/cp437.h"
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

// A field's bytes: the length byte as in the file, the characters behind it.
struct FieldBytes {
    uint8_t StoredLength;
    uint8_t Length;  // clamped to the capacity, as the loader does
    const uint8_t* Chars;
};

FieldBytes BytesOf(const ConfigRecord& record, int field)
{
    const uint8_t* at = reinterpret_cast<const uint8_t*>(&record) + Fields[field].Offset;
    uint8_t capacity = LineOf(field).Width;
    uint8_t length = at[0] > capacity ? capacity : at[0];
    return {at[0], length, at + 1};
}

template <typename... Args>
void Fail(ConfigReading& reading, uint16_t code, const char* format, Args... args)
{
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    Assign(reading.Reason, text);
    reading.DosError = code;
    reading.Count = 0;
}

// The whole file in one go; a file that changes under the read may give
// fewer bytes than its length said.
bool ReadAll(int fd, uint8_t* into, size_t size, ConfigReading& reading)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, into + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            Fail(reading, DosErrorFromHost(errno), "cannot read: %s", std::strerror(errno));
            return false;
        }
        if (n == 0) {
            Fail(reading, DosShortRead, "the file ended inside a record");
            return false;
        }
        done += size_t(n);
    }
    return true;
}

void CheckSize(long long size, ConfigReading& reading)
{
    if (size >= RecordSize * (MaxRecords + 1))
        Fail(reading,
             DosShortRead,
             "%lld bytes hold more than %d records of %d bytes",
             size,
             int(MaxRecords),
             RecordSize);
    else if (size % RecordSize != 0)
        Fail(reading, DosShortRead, "%lld bytes is not a whole number of %d-byte records", size, RecordSize);
}

// printable ASCII as it is, any other byte as \xNN; or, for a UTF-8 output,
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

// The problems of one record, one line each; returns how many.
int CheckRecord(const char* name, int number, const ConfigRecord& record, bool utf8, FILE* err)
{
    int problems = 0;
    auto begin = [&](const FieldEntry& field) {
        std::fprintf(err, "configmaker: %s: record %d: %s", name, number, field.Name);
        ++problems;
    };
    for (int f = 0; f < fieldCount; ++f) {
        const FieldEntry& field = Fields[f];
        const FormLine& line = LineOf(f);
        FieldBytes value = BytesOf(record, f);
        if (value.StoredLength > line.Width) {
            begin(field);
            std::fprintf(err,
                         " has the length %u, more than its %u characters\n",
                         unsigned(value.StoredLength),
                         unsigned(line.Width));
        }
        int bad = -1;
        for (int i = 0; i < value.Length && bad < 0; ++i)
            if (!InClass(line.Class, value.Chars[i])) bad = i;
        if (bad >= 0) {
            begin(field);
            std::fputs(" is ", err);
            WriteQuoted(err, value, utf8);
            std::fputs(", and \"", err);
            WriteShown(err, value.Chars + bad, 1, utf8);
            std::fprintf(err, "\" is not %s\n", field.ClassWords);
            continue;
        }
        int files = 0;
        for (int i = 0; f == fieldFilesToSwap && i < value.Length; ++i) files = files * 10 + (value.Chars[i] - '0');
        bool tieWord = value.Length == 1 && (value.Chars[0] == 'y' || value.Chars[0] == 'n');
        if (f == fieldFilesToSwap && files > MostFilesToSwap) {
            begin(field);
            std::fputs(" is ", err);
            WriteQuoted(err, value, utf8);
            std::fprintf(err, ", more than %d\n", MostFilesToSwap);
        } else if (f == fieldTieToLast && !tieWord) {
            begin(field);
            std::fputs(" is ", err);
            WriteQuoted(err, value, utf8);
            std::fputs(", not \"y\" or \"n\"\n", err);
        } else if (f == fieldTieToLast && number == 1 && value.Chars[0] == 'y') {
            begin(field);
            std::fputs(" is \"y\", but record 1 is never tied to the last\n", err);
        }
    }
    return problems;
}

// The reading, or its failure reported on err.
bool Read(const char* name, ConfigReading& reading, FILE* err)
{
    ReadConfigReadOnly(name, reading);
    if (reading.DosError == 0) return true;
    std::fprintf(err, "configmaker: %s: %.*s\n", name, int(reading.Reason.Len), reading.Reason.Chars);
    return false;
}

}  // namespace

void ReadConfigReadOnly(const char* name, ConfigReading& reading)
{
    reading.Count = 0;
    reading.DosError = 0;
    reading.Reason.Len = 0;
    // Only an ordinary file is a configuration. Anything else is never
    // opened: a FIFO would stop the read, a device could answer anything.
    struct stat st;
    if (stat(name, &st) != 0) {
        if (errno != ENOENT) Fail(reading, DosErrorFromHost(errno), "cannot look for it: %s", std::strerror(errno));
        return;
    }
    if (S_ISDIR(st.st_mode)) return Fail(reading, DosAccessDenied, "%s is a directory", name);
    if (!S_ISREG(st.st_mode)) return Fail(reading, DosAccessDenied, "%s is not an ordinary file", name);
    int fd = open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Fail(reading, DosErrorFromHost(errno), "cannot open: %s", std::strerror(errno));
    if (fstat(fd, &st) != 0) {
        Fail(reading, DosErrorFromHost(errno), "cannot read: %s", std::strerror(errno));
    } else {
        CheckSize(static_cast<long long>(st.st_size), reading);
        if (reading.DosError == 0 &&
            ReadAll(fd, reinterpret_cast<uint8_t*>(reading.Records), size_t(st.st_size), reading))
            reading.Count = uint8_t(st.st_size / RecordSize);
    }
    close(fd);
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
    ConfigReading reading;
    if (!Read(name, reading, err)) return reading.DosError;
    if (reading.Count == 0)
        std::fprintf(out, "%s: no records\n", name);
    else
        std::fprintf(out, "%s: %d record%s\n", name, int(reading.Count), reading.Count == 1 ? "" : "s");
    for (int r = 0; r < reading.Count; ++r) {
        std::fprintf(out, "\nrecord %d\n", r + 1);
        for (const FormLine& line : FormLines) {
            std::fprintf(out, "  %s", line.Prompt);
            WriteQuoted(out, BytesOf(reading.Records[r], line.Field), utf8);
            std::fputc('\n', out);
        }
    }
    return 0;
}

int ListConfigJson(const char* name, FILE* out, FILE* err)
{
    ConfigReading reading;
    if (!Read(name, reading, err)) return reading.DosError;
    std::fputs("{\"file\": ", out);
    WriteJsonString(out, reinterpret_cast<const uint8_t*>(name), int(std::strlen(name)));
    std::fputs(", \"records\": [", out);
    for (int r = 0; r < reading.Count; ++r) {
        std::fputs(r == 0 ? "\n  {" : ",\n  {", out);
        for (int f = 0; f < fieldCount; ++f) {
            FieldBytes value = BytesOf(reading.Records[r], f);
            std::fprintf(out, "%s\"%s\": ", f == 0 ? "" : ", ", Fields[f].Name);
            WriteJsonString(out, value.Chars, value.Length);
        }
        std::fputc('}', out);
    }
    std::fputs(reading.Count == 0 ? "]}\n" : "\n]}\n", out);
    return 0;
}

int CheckConfig(const char* name, bool utf8, FILE* err)
{
    ConfigReading reading;
    if (!Read(name, reading, err)) return reading.DosError;
    int problems = 0;
    for (int r = 0; r < reading.Count; ++r) problems += CheckRecord(name, r + 1, reading.Records[r], utf8, err);
    return problems == 0 ? 0 : RuleProblemExitCode;
}
