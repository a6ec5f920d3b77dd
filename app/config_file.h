// SPDX-License-Identifier: MIT
// The configuration records in memory and the configuration file on disk
// with its backup. A record is laid out in memory exactly as in the file.
#pragma once

#include <cstdint>

#include "platform/short_text.h"

struct ConfigRecord {
    ShortText<32> MasterPath;
    ShortText<12> MasterName;
    ShortText<32> SwapPath;
    ShortText<8> SwapName;
    ShortText<2> FilesToSwap;
    ShortText<1> TieToLast;
};

constexpr int RecordSize = 93;
static_assert(sizeof(ConfigRecord) == RecordSize, "a record is 93 bytes, without gaps");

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

void ProbeFiles();
void LoadRecords();
void ClearUnusedSlots();
void SaveRecords();

// The places where a file operation's result is tested. Each has its own
// code location in the report, so the report names the operation.
enum IoSite : uint8_t {
    ioOpenConfig,
    ioLoadAtEnd,
    ioLoadRead,
    ioTooManyRecords,
    ioLoadClose,
    ioDeleteBackup,
    ioCreateConfig,
    ioSaveWrite,
    ioSaveFlush,
    ioSaveClose,
    ioRenameConfig,
    ioRenameNew,
    ioFlushDirectory,
    IoSiteCount,
};

// Ends the program with the run-time error report when IoResult is not 0.
void CheckIo(IoSite site);

// "Runtime error NNN at XXXX:XXXX." with CR LF, for code at site.
void FormatIoReport(char (&line)[40], uint16_t code, IoSite site);

// The length bytes of all six fields set to 0; the characters stay.
void EmptyRecord(ConfigRecord& record);
