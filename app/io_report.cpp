// SPDX-License-Identifier: MIT
// The report of a failed file operation and the line in plain words.
#include "app/io_report.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/console.h"
#include "platform/system_services.h"
#include "platform/visible_text.h"

namespace {

struct CodeLocation {
    uint16_t Segment;
    uint16_t Offset;
};

// Fixed, so that a report reads the same in every build and names the
// operation that failed.
constexpr CodeLocation IoSiteTable[IoSiteCount] = {
    {0x0000, 0x00D8},  // ioProbeConfig
    {0x0000, 0x00F6},  // ioProbeBackup
    {0x0000, 0x0115},  // ioOpenConfig
    {0x0000, 0x0132},  // ioLoadAtEnd
    {0x0000, 0x0158},  // ioLoadRead
    {0x0000, 0x0167},  // ioTooManyRecords
    {0x0000, 0x0181},  // ioLoadClose
    {0x0000, 0x01B6},  // ioDeleteBackup
    {0x0000, 0x01E9},  // ioCreateConfig
    {0x0000, 0x0201},  // ioKeepModes
    {0x0000, 0x0224},  // ioSaveWrite
    {0x0000, 0x0239},  // ioSaveFlush
    {0x0000, 0x024E},  // ioSaveClose
    {0x0000, 0x0273},  // ioRenameConfig
    {0x0000, 0x0294},  // ioRenameNew
    {0x0000, 0x02B3},  // ioFlushDirectory
    {0x0000, 0x019C},  // ioSaveLock
    {0x0000, 0x01A8},  // ioLookAgain
};

}  // namespace

IoStatus LastIoStatus() { return {IoResult, IoFailure, IoHostError}; }

IoAbout Doing(const char* file, const char* verb, const char* object)
{
    IoAbout about;
    about.File = file;
    about.Verb = verb;
    about.Object = object;
    return about;
}

void HostWords(char (&words)[80], int hostError)
{
    HostErrorWords(hostError, words, sizeof words);
    if (words[0] >= 'A' && words[0] <= 'Z') words[0] = char(words[0] - 'A' + 'a');
}

namespace {

// A refusal the file services make themselves, in words around the name it
// was about (Named) or without it.
struct RefusalWords {
    IoCause Cause;
    bool Named;
    const char* Before;
    const char* After;
};

constexpr RefusalWords RefusalTable[] = {
    {icDirectory, true, "", " is a directory"},
    {icNotAFile, true, "", " is not an ordinary file"},
    {icReadOnly, true, "", " is read-only"},
    {icNameTaken, true, "", " exists already"},
    {icHandles, false, "too many files are open", ""},
    {icShortRead, true, "", " ended inside a record"},
    {icShortWrite, true, "", " took only part of a record"},
    {icDanglingLink, true, "", " is a symbolic link that leads to no file"},
    {icLocked, true, "another save holds the lock on ", ""},
    {icLockLinked, true, "", " is a link, which the save's lock never follows"},
    {icLockOpen, true, "", " can be opened by users who may not save here"},
};

// Every cause after icHost is a refusal of the services' own, and has words.
static_assert(std::size(RefusalTable) == icLockOpen - icHost, "a refusal without words");

const RefusalWords& RefusalWordsOf(IoCause cause)
{
    for (const RefusalWords& words : RefusalTable)
        if (words.Cause == cause) return words;
    return RefusalTable[0];
}

}  // namespace

void DescribeIoFailure(
    char (&text)[160], const IoStatus& failed, const char* file, const char* verb, const char* object)
{
    if (std::strcmp(object, ".") == 0) object = "the current directory";
    char cause[120];
    switch (failed.Cause) {
    case icHost: {
        char words[80];
        HostWords(words, failed.HostError);
        if (std::strcmp(object, file) == 0)
            std::snprintf(cause, sizeof cause, "%s", words);
        else
            std::snprintf(cause, sizeof cause, "%s: %s", object, words);
        break;
    }
    case icNone:
        std::snprintf(cause, sizeof cause, "DOS error %u", unsigned(failed.Code));
        break;
    default: {
        const RefusalWords& words = RefusalWordsOf(failed.Cause);
        std::snprintf(cause, sizeof cause, "%s%s%s", words.Before, words.Named ? object : "", words.After);
        break;
    }
    }
    std::snprintf(text, sizeof text, "%s: cannot %s: %s", file, verb, cause);
}

void FormatIoReport(char (&line)[40], uint16_t code, IoSite site)
{
    const CodeLocation& at = IoSiteTable[site];
    std::snprintf(line,
                  sizeof line,
                  "Runtime error %03u at %04X:%04X.\r\n",
                  unsigned(code),
                  unsigned(at.Segment),
                  unsigned(at.Offset));
}

void EndWithIoReport(const IoStatus& failed, IoSite site, const IoAbout& about)
{
    char line[40];
    FormatIoReport(line, failed.Code, site);
    char words[160];
    if (about.Words[0] != 0)
        std::snprintf(words, sizeof words, "%s: %s", about.File, about.Words);
    else
        DescribeIoFailure(words, failed, about.File, about.Verb, about.Object);
    char note[260];
    std::snprintf(note, sizeof note, "configmaker: %s%s", words, about.Also);
    IoResult = 0;
    DosCloseAll();
    EndWithReport(line, failed.Code & 0xFF, NamedLines(note));
}

void CheckIo(IoSite site, const IoAbout& about)
{
    if (IoResult != 0) EndWithIoReport(LastIoStatus(), site, about);
}

namespace {

constexpr char LineLead[] = "configmaker: ";
constexpr size_t LineLeadLength = sizeof LineLead - 1;

// The configuration's bare name, and its path as the lines show it (control
// bytes made visible); an empty path while the lines are as made.
struct LineNames {
    char Config[64];
    char Path[4 * DosPathSize + 80];
};
LineNames Named = {"", ""};

char NamedText[4 * (sizeof Named.Path + 1024)];

// subject is the configuration itself: the whole of subject's first size
// bytes, or its start followed by a blank or a colon.
bool NamesConfig(const char* subject, size_t size)
{
    size_t length = std::strlen(Named.Config);
    if (size < length || std::strncmp(subject, Named.Config, length) != 0) return false;
    return size == length || subject[length] == ':' || subject[length] == ' ';
}

}  // namespace

void NameLinesBy(const char* directory, const char* config)
{
    if (directory == nullptr) {
        Named = {"", ""};
        return;
    }
    std::snprintf(Named.Config, sizeof Named.Config, "%s", config);
    char shown[4 * DosPathSize];
    Visible(directory, shown, sizeof shown);
    size_t length = std::strlen(shown);
    // "-C /srv/bbs/" joins as "-C /srv/bbs" does; "-C ''" names no
    // directory, and the configuration is its bare name.
    char last = length == 0 ? DosPathSeparator : shown[length - 1];
    bool joined = last == '/' || last == DosPathSeparator;
    const char separator[2] = {joined ? '\0' : DosPathSeparator, '\0'};
    std::snprintf(Named.Path, sizeof Named.Path, "%s%s%s", shown, separator, config);
}

void WriteLineStart(FILE* err, const char* subject)
{
    std::fputs(LineLead, err);
    bool config = subject != nullptr && NamesConfig(subject, std::strlen(subject));
    if (Named.Path[0] != 0) {
        std::fputs(Named.Path, err);
        std::fputs(": ", err);
        if (subject == nullptr || config) return;
    }
    if (subject != nullptr) std::fprintf(err, "%s: ", subject);
}

const char* NamedLines(const char* lines)
{
    if (Named.Path[0] == 0) return lines;
    size_t used = 0;
    auto add = [&](const char* text, size_t length) {
        size_t room = sizeof NamedText - 1 - used;
        if (length > room) length = room;
        std::memcpy(NamedText + used, text, length);
        used += length;
    };
    for (const char* line = lines; *line != 0;) {
        const char* end = std::strchr(line, '\n');
        size_t length = end != nullptr ? size_t(end - line) + 1 : std::strlen(line);
        if (std::strncmp(line, LineLead, LineLeadLength) == 0) {
            const char* rest = line + LineLeadLength;
            size_t restLength = length - LineLeadLength;
            add(LineLead, LineLeadLength);
            add(Named.Path, std::strlen(Named.Path));
            if (NamesConfig(rest, restLength)) {
                size_t bare = std::strlen(Named.Config);
                rest += bare;
                restLength -= bare;
            } else {
                add(": ", 2);
            }
            add(rest, restLength);
        } else {
            add(line, length);
        }
        line += length;
    }
    NamedText[used] = 0;
    return NamedText;
}
