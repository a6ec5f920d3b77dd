// SPDX-License-Identifier: MIT
// The configuration records in memory and the configuration file on disk
// with its backup. A record is laid out in memory exactly as in the file.
#pragma once

#include <cstdint>

#include "app/config_record.h"
#include "app/record_codec.h"
#include "platform/short_text.h"

extern bool ConfigExists;
extern bool BackupExists;
extern ShortText<255> ConfigFileName;
extern ShortText<255> BackupFileName;

// The configuration and its backup, in the current directory: the names
// the editor and the scripts load and save (ConfigFileName and
// BackupFileName hold them during a run).
constexpr const char* ConfigName = "TOVALINE.CFG";
constexpr const char* BackupName = "TL_CFG.BAK";

// Where the new configuration is written before it takes the old one's
// place, so that a failed save never leaves a shortened configuration.
constexpr const char* SaveFileName = "TOVALINE.$$$";
// Where the previous backup waits while the new configuration takes its
// place, so that a save that fails can put it back as it was.
constexpr const char* BackupAsideName = "TL_CFG.$$$";
// Where the new backup is made before it takes the backup's name in one
// step, so that the backup's name is never missing.
constexpr const char* NewBackupName = "TL_BAK.$$$";

// The exit code of a save whose records are in place, but whose last steps
// did not all succeed: the directory flush that makes the save last through
// a power loss, or the removal of the previous backup set aside.
constexpr int SaveUnconfirmedExitCode = 75;

// What a save that put the records in place has to report, once the
// screen is handed back.
struct SaveOutcome {
    // 0, or SaveUnconfirmedExitCode with a line in Note saying in plain
    // words what is not confirmed.
    int ExitCode;
    // "" or lines in plain words for standard error, each but the last
    // ending in a line break, about what the save found on disk (a
    // configuration that changed during the edit, and what became of it)
    // and what it could not confirm.
    char Note[1024];
};

// A file whose length the load refuses (not whole records, or more than
// MaxRecords): what a run asks the load to do with it, and what it found.
// Without Repair the load ends the run with report 100, its line adding
// Also; with it the file loads as no records, for the save to replace and
// keep as the backup, as it keeps any configuration.
struct DamagedFile {
    bool Repair;           // set before LoadRecords
    const char* Also;      // set before LoadRecords: "" or "; ..." after the refusal's cause
    RecordsVerdict Found;  // after LoadRecords: rvWhole, or why the file loaded as no records
    uint64_t Size;         // its length, when Found is not rvWhole
};
extern DamagedFile Damaged;

void ProbeFiles();
// The configuration file's records into slots 1 to Count of records (none
// when there is no configuration, or a damaged one loaded for repair).
void LoadRecords(ConfigRecords& records);
// Every slot behind Count made an empty record.
void ClearUnusedSlots(ConfigRecords& records);
// Writes slots 1 to Count of records as the new configuration, keeping the
// one on disk as the backup.
SaveOutcome SaveRecords(const ConfigRecords& records);

// Whether the save would now write over a version of the configuration
// other than the one loaded (another writer's save during the edit), so
// that the operator can be asked first. It looks without the save's lock,
// which no question to the operator may hold; the save looks again under
// it. A failure to look ends the program as the save's own look would.
bool ConfigChangedOnDisk();

// The save's lock: every writer of the configuration (the editor's save,
// --set, --apply) holds it in the directory of the file the save replaces,
// the link's target's directory when the configuration is a link, so that
// two writers through two links to one file save one after the other and
// never touch each other's files there. The lock itself is the file
// services' (DosLockDirectory).

// How long HoldSaveLock waits for another writer, in milliseconds (the
// scripts' --wait).
extern int SaveLockWaitMs;

// Takes the save lock and holds it to the end of the run; another writer is
// waited for up to SaveLockWaitMs. A failure ends the program as CheckIo
// does, with DOS "access denied" (5) and a plain-words line.
void HoldSaveLock();

// One try at the save lock that waits up to waitMs for another writer:
// false when that writer still holds it. Any other failure ends the program
// as HoldSaveLock's does.
bool TrySaveLock(int waitMs);
