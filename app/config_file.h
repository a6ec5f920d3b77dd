// SPDX-License-Identifier: MIT
// The configuration records in memory and the configuration file on disk
// with its backup. A record is laid out in memory exactly as in the file.
#pragma once

#include <cstdint>

#include "app/config_record.h"
#include "platform/dos_files.h"
#include "platform/short_text.h"

constexpr uint8_t MaxRecords = 3;

// Slots are numbered 1 to MaxRecords; slot 0 is never used.
extern ConfigRecord RecordTable[MaxRecords + 1];
extern uint8_t RecordCount;
extern uint8_t CurrentRecord;
extern bool ConfigExists;
extern bool BackupExists;
extern ShortText<255> ConfigFileName;
extern ShortText<255> BackupFileName;

// Where the new configuration is written before it takes the old one's
// place, so that a failed save never leaves a shortened configuration.
constexpr const char* SaveFileName = "TOVALINE.$$$";
// Where the previous backup waits while the new configuration takes its
// place, so that a save that fails can put it back as it was.
constexpr const char* BackupAsideName = "TL_CFG.$$$";

// The exit code of a save whose records are in place, but whose last steps
// did not all succeed: the directory flush that makes the save last through
// a power loss, or the removal of the previous backup set aside.
constexpr int SaveUnconfirmedExitCode = 75;

// After SaveRecords: 0, or SaveUnconfirmedExitCode with a line in SaveNote
// saying in plain words what is not confirmed.
extern int SaveOutcome;

void ProbeFiles();
void LoadRecords();
void ClearUnusedSlots();
void SaveRecords();

// Takes the exclusive save lock on the configuration's directory and holds it to the end of the run; a second writer waits for it up to 10 seconds. A failure ends the program as CheckIo does, with DOS "access denied" (5) and a plain-words line.
void HoldSaveLock();

// How long HoldSaveLock waits for another writer, in milliseconds.
extern int SaveLockWaitMs;

// After SaveRecords: "" or lines in plain words for standard error, each
// but the last ending in a line break, about what the save found on disk
// (a configuration that changed during the edit, and what became of it)
// and what it could not confirm.
extern char SaveNote[1024];

// The places where a file operation's result is tested. Each has its own
// code location in the report, so the report names the operation.
enum IoSite : uint8_t {
    ioProbeConfig,
    ioProbeBackup,
    ioOpenConfig,
    ioLoadAtEnd,
    ioLoadRead,
    ioTooManyRecords,
    ioLoadClose,
    ioDeleteBackup,
    ioCreateConfig,
    ioKeepModes,
    ioSaveWrite,
    ioSaveFlush,
    ioSaveClose,
    ioRenameConfig,
    ioRenameNew,
    ioFlushDirectory,
    ioSaveLock,
    ioLookAgain,
    IoSiteCount,
};

// Ends the program with the run-time error report when IoResult is not 0.
void CheckIo(IoSite site);

// "Runtime error NNN at XXXX:XXXX." with CR LF, for code at site.
void FormatIoReport(char (&line)[40], uint16_t code, IoSite site);

// --- Record bytes ---------------------------------------------------------------
// One decoding and one encoding of the file's bytes, shared by the load, the
// save and every reader that only looks (listings, checks, fuzzers).

// What a file of a given length holds, as the load judges it.
enum RecordsVerdict : uint8_t {
    rvWhole,           // 0 to 3 whole records: the load takes them
    rvPartialRecord,   // the last record is incomplete: report 100 at the read
    rvTooManyRecords,  // a fourth whole record: report 100, no room for it
};

// The most bytes a reader needs to see: from a fourth whole record on, a
// file is refused whatever follows.
constexpr int ConfigReadLimit = (MaxRecords + 1) * RecordSize;

// The verdict on a file of size bytes (the bytes themselves never matter).
RecordsVerdict JudgeFileSize(uint64_t size);

// The DOS number and the report's site the load gives for a verdict; code 0
// for rvWhole.
uint16_t RefusalCode(RecordsVerdict verdict);
IoSite RefusalSite(RecordsVerdict verdict);

// A refusal in plain words, without the file's name: "50 bytes is not a
// whole number of 93-byte records". Empty for rvWhole.
void DescribeRefusal(char (&text)[80], RecordsVerdict verdict, uint64_t size);

// One record from its 93 bytes in a file: each field's length clamped to its
// capacity, so no field reaches into the next; the characters as they are.
void DecodeRecord(const uint8_t (&bytes)[RecordSize], ConfigRecord& record);

// One record's 93 bytes as the save writes them: lengths clamped, the
// characters behind each length zero, so equal records give equal bytes.
void EncodeRecord(const ConfigRecord& record, uint8_t (&bytes)[RecordSize]);

// A whole file's bytes decoded as the load decodes them.
struct DecodedRecords {
    RecordsVerdict Verdict;
    uint8_t Count;                     // records decoded; 0 when refused
    ConfigRecord Records[MaxRecords];  // records 1 to Count at index 0 to Count - 1
};

// Decodes size bytes; refused exactly when the load refuses a file of these
// bytes (then nothing is decoded).
void DecodeRecords(const uint8_t* bytes, uint64_t size, DecodedRecords& out);

// The bytes the save writes for count records (count * RecordSize of them):
// the normalised form of what DecodeRecords gave.
void EncodeRecords(const ConfigRecord* records, uint8_t count, uint8_t* bytes);

// The configuration file read without changing it: opened for reading only
// (without waiting on whatever is found under the name), judged by what was
// opened as the start-up search would judge it, its bytes up to
// ConfigReadLimit.
struct ConfigFileBytes {
    bool Found;     // an ordinary file of that name was there
    IoCause Other;  // icDirectory or icNotAFile: the name is there, but no ordinary file
    uint16_t Code;  // 0, or the DOS number the editor would report
    IoSite Site;    // where the editor would report it, when Code is not 0
    uint64_t Size;  // the file's length in bytes
    int Held;       // bytes in Bytes: the first min(Size, ConfigReadLimit)
    uint8_t Bytes[ConfigReadLimit];
    char Reason[160];  // when Code is not 0: "NAME: cause" in plain words
};

// Reads name as above. A failure gets the code and site the editor's
// start-up search or load would give (a link to nothing: 2 at the search).
// A file the load would refuse for its length gets that refusal's code,
// site and reason; its bytes are still held.
void ReadConfigFile(const char* name, ConfigFileBytes& file);
