// SPDX-License-Identifier: MIT
// The configuration file: look for it and its backup, load the records,
// and write them back at the end, keeping the old file as the backup.
#include "app/config_file.h"

#include <cstdio>
#include <cstring>

#include "app/dos_files.h"
#include "platform/console.h"

ConfigRecord RecordTable[MaxRecords + 1];
uint8_t RecordCount = 0;
uint8_t CurrentRecord = 0;
bool ConfigExists = false;
bool BackupExists = false;
ShortText<255> ConfigFileName;
ShortText<255> BackupFileName;

namespace {

struct CodeLocation {
    uint16_t Segment;
    uint16_t Offset;
};

// Fixed, so that a report reads the same in every build and names the
// operation that failed.
constexpr CodeLocation IoSiteTable[IoSiteCount] = {
    {0x0000, 0x0115},  // ioOpenConfig
    {0x0000, 0x0132},  // ioLoadAtEnd
    {0x0000, 0x0158},  // ioLoadRead
    {0x0000, 0x0167},  // ioTooManyRecords
    {0x0000, 0x0181},  // ioLoadClose
    {0x0000, 0x01B6},  // ioDeleteBackup
    {0x0000, 0x01E9},  // ioCreateConfig
    {0x0000, 0x0224},  // ioSaveWrite
    {0x0000, 0x0239},  // ioSaveFlush
    {0x0000, 0x024E},  // ioSaveClose
    {0x0000, 0x0273},  // ioRenameConfig
    {0x0000, 0x0294},  // ioRenameNew
    {0x0000, 0x02B3},  // ioFlushDirectory
};

using ZeroName = char[256];

// DOS takes its file names zero-terminated.
void ZeroTerminated(const ShortText<255>& name, ZeroName& out)
{
    std::memcpy(out, name.Chars, name.Len);
    out[name.Len] = 0;
}

template <int N>
void ClampLength(ShortText<N>& field)
{
    if (field.Len > N) field.Len = N;
}

// A file the program did not write may carry lengths beyond a field's
// capacity; they would reach into the next field.
void ClampLengths(ConfigRecord& record)
{
    ClampLength(record.MasterPath);
    ClampLength(record.MasterName);
    ClampLength(record.SwapPath);
    ClampLength(record.SwapName);
    ClampLength(record.FilesToSwap);
    ClampLength(record.TieToLast);
}

template <int N>
void ZeroTail(ShortText<N>& field)
{
    std::memset(field.Chars + field.Len, 0, size_t(N - field.Len));
}

// The bytes behind a length are not significant; writing them as zeros
// makes the same records always give the same file.
ConfigRecord Normalised(const ConfigRecord& record)
{
    ConfigRecord copy = record;
    ClampLengths(copy);
    ZeroTail(copy.MasterPath);
    ZeroTail(copy.MasterName);
    ZeroTail(copy.SwapPath);
    ZeroTail(copy.SwapName);
    ZeroTail(copy.FilesToSwap);
    ZeroTail(copy.TieToLast);
    return copy;
}

// A failed save step: the half-written new file goes, the error stays.
void CheckSave(DosFile& file, IoSite site)
{
    if (IoResult == 0) return;
    uint16_t code = IoResult;
    if (file != NoDosFile) DosClose(file);
    DosDelete(SaveFileName);
    IoResult = code;
    CheckIo(site);
}

// The new file could not take its place: the configuration is the old one
// again, under its own name, and the backup made for the save goes.
void CheckPutInPlace(const ZeroName& config, const ZeroName& backup, bool moved)
{
    if (IoResult == 0) return;
    uint16_t code = IoResult;
    if (moved)
        DosRename(backup, config);
    else if (ConfigExists)
        DosDelete(backup);
    DosDelete(SaveFileName);
    IoResult = code;
    CheckIo(ioRenameNew);
}

void WriteRecords(DosFile& file)
{
    for (int slot = 1; slot <= CurrentRecord; ++slot) {
        ConfigRecord block = Normalised(RecordTable[slot]);
        DosWriteBlock(file, &block, RecordSize);
        CheckSave(file, ioSaveWrite);
    }
}

// The new records go to a file of their own first; the configuration is
// touched only once they are all on the disk. When there is no
// configuration to rename, its name must be free for an ordinary file.
void WriteSaveFile(const ZeroName& config)
{
    DosFile file = NoDosFile;
    if (ConfigExists || DosCanCreate(config) == 0) DosCreate(SaveFileName, file);
    CheckIo(ioCreateConfig);
    WriteRecords(file);
    DosFlush(file);
    CheckSave(file, ioSaveFlush);
    DosClose(file);
    CheckSave(file, ioSaveClose);
}

// The old configuration becomes the backup by a second name, and the new
// file then replaces it in one step, so that "TOVALINE.CFG" is the old or
// the new file at every moment, even across a crash. Without links the
// configuration is renamed, as DOS does it.
void PutInPlace(const ZeroName& config, const ZeroName& backup)
{
    DosFile none = NoDosFile;
    bool moved = false;
    if (ConfigExists) {
        bool noLinks;
        DosLink(config, backup, noLinks);
        if (noLinks) {
            DosRename(config, backup);
            moved = true;
        }
        CheckSave(none, ioRenameConfig);
    }
    if (ConfigExists && !moved)
        DosReplace(SaveFileName, config);
    else
        DosRename(SaveFileName, config);
    CheckPutInPlace(config, backup, moved);
}

}  // namespace

void EmptyRecord(ConfigRecord& record)
{
    record.MasterPath.Len = 0;
    record.MasterName.Len = 0;
    record.SwapPath.Len = 0;
    record.SwapName.Len = 0;
    record.FilesToSwap.Len = 0;
    record.TieToLast.Len = 0;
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

void CheckIo(IoSite site)
{
    if (IoResult == 0) return;
    uint16_t code = IoResult;
    IoResult = 0;
    char line[40];
    FormatIoReport(line, code, site);
    DosCloseAll();
    EndWithReport(line, code & 0xFF);
}

void ProbeFiles()
{
    ZeroName name;
    ZeroTerminated(ConfigFileName, name);
    ConfigExists = DosFindFirst(name) == 0;
    ZeroTerminated(BackupFileName, name);
    BackupExists = DosFindFirst(name) == 0;
    // Not finding a file is an answer, not a failure.
    IoResult = 0;
}

void LoadRecords()
{
    RecordCount = 0;
    CurrentRecord = 0;
    if (!ConfigExists) return;
    ZeroName name;
    ZeroTerminated(ConfigFileName, name);
    DosFile file;
    DosOpenReadWrite(name, file);
    CheckIo(ioOpenConfig);
    for (;;) {
        bool atEnd;
        DosAtEnd(file, atEnd);
        CheckIo(ioLoadAtEnd);
        if (atEnd) break;
        // A fourth whole record is refused like an incomplete one: the
        // table has no room for it and the program never writes one.
        if (CurrentRecord == MaxRecords) {
            ConfigRecord extra;
            DosReadBlock(file, &extra, RecordSize);
            CheckIo(ioLoadRead);
            IoResult = DosShortRead;
            CheckIo(ioTooManyRecords);
        }
        ++CurrentRecord;
        DosReadBlock(file, &RecordTable[CurrentRecord], RecordSize);
        CheckIo(ioLoadRead);
        ClampLengths(RecordTable[CurrentRecord]);
    }
    DosClose(file);
    CheckIo(ioLoadClose);
    RecordCount = CurrentRecord;
}

void ClearUnusedSlots()
{
    for (int slot = CurrentRecord + 1; slot <= MaxRecords; ++slot) EmptyRecord(RecordTable[slot]);
}

void SaveRecords()
{
    ZeroName config, backup;
    ZeroTerminated(ConfigFileName, config);
    ZeroTerminated(BackupFileName, backup);
    if (BackupExists) {
        DosDelete(backup);
        CheckIo(ioDeleteBackup);
    }
    WriteSaveFile(config);
    PutInPlace(config, backup);
    DosFlushDirectory();
    CheckIo(ioFlushDirectory);
}
