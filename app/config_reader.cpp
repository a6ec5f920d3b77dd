// SPDX-License-Identifier: MIT
// Reading the configuration read-only.
#include "app/config_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos_files.h"
#include "platform/visible_text.h"

namespace {

// Ends a read that only looks: the code and site the editor would report.
void ReadFailed(ConfigFileBytes& out, const char* name, IoSite site, const IoStatus& failed)
{
    out.Code = failed.Code;
    out.Site = site;
    DescribeIoFailure(out.Reason, failed, name, "load", name);
}

// The open failed: the answer the editor's start-up search and load give
// for that name. No such file, or none that is ordinary, is not found; a
// link that leads nowhere, and a failure the search would meet as well, are
// the search's; anything else is the open's.
void NotOpened(ConfigFileBytes& out, const char* name, const IoStatus& opening)
{
    if (opening.Cause == icDirectory || opening.Cause == icNotAFile) {
        out.Other = opening.Cause;
        return;
    }
    if (opening.Cause == icHost && opening.HostError == ENOENT) {
        DosRefuseDanglingLink(name);
        if (IoResult != 0) ReadFailed(out, name, ioProbeConfig, LastIoStatus());
        return;
    }
    bool found;
    DosFindFirst(name, found);
    if (IoResult != 0) return ReadFailed(out, name, ioProbeConfig, LastIoStatus());
    ReadFailed(out, name, ioOpenConfig, opening);
}

}  // namespace

void ReadConfigFile(const char* name, ConfigFileBytes& out)
{
    out.Found = false;
    out.Other = icNone;
    out.Code = 0;
    out.Site = ioOpenConfig;
    out.Size = 0;
    out.Held = 0;
    out.Reason[0] = 0;
    // Opened first, then judged by what was opened: nothing swapped in
    // under the name can make the read wait.
    DosFile file;
    DosOpenRead(name, file);
    if (IoResult != 0) return NotOpened(out, name, LastIoStatus());
    out.Found = true;
    DosFileSize(file, out.Size);
    if (IoResult == 0) {
        out.Held = out.Size < uint64_t(ConfigReadLimit) ? int(out.Size) : ConfigReadLimit;
        if (out.Held > 0) DosReadBlock(file, out.Bytes, out.Held);
        if (IoResult != 0) ReadFailed(out, name, ioLoadRead, LastIoStatus());
    } else {
        ReadFailed(out, name, ioLoadAtEnd, LastIoStatus());
    }
    uint16_t failed = out.Code;
    DosClose(file);
    if (failed != 0) return;
    if (IoResult != 0) return ReadFailed(out, name, ioLoadClose, LastIoStatus());
    RecordsVerdict verdict = JudgeFileSize(out.Size);
    if (verdict == rvWhole) return;
    out.Code = RefusalCode(verdict);
    out.Site = RefusalSite(verdict);
    char words[80];
    DescribeRefusal(words, verdict, out.Size);
    std::snprintf(out.Reason, sizeof out.Reason, "%s: %s", name, words);
}

uint16_t ReadConfigRecords(const char* name, Reading& reading, FILE* err)
{
    ReadConfigFile(name, reading.File);
    const ConfigFileBytes& file = reading.File;
    if (file.Code != 0) {
        // The reason names the file as it was given, control bytes and all.
        char line[sizeof file.Reason * 4 + 16] = "configmaker: ";
        size_t lead = std::strlen(line);
        Visible(file.Reason, line + lead, sizeof line - lead);
        std::fprintf(err, "%s\n", NamedLines(line));
        return file.Code;
    }
    if (file.Other != icNone) {
        char shown[4 * DosPathSize];
        WriteLineStart(err, Visible(name, shown, sizeof shown));
        WriteVisible(err, name);
        std::fprintf(err, " is %s\n", file.Other == icDirectory ? "a directory" : "not an ordinary file");
        return DosAccessDenied;
    }
    DecodeRecords(file.Bytes, file.Found ? file.Size : 0, reading.Decoded);
    return 0;
}

uint16_t ReadListed(const char* name, ListedRecords& listed, FILE* err)
{
    Reading reading;
    uint16_t code = ReadConfigRecords(name, reading, err);
    listed.Found = reading.File.Found;
    listed.Count = code == 0 ? reading.Decoded.Count : 0;
    for (int r = 0; r < listed.Count; ++r) listed.Records[r] = reading.Decoded.Records[r];
    return code;
}
