// SPDX-License-Identifier: MIT
// The configuration file read without write access, for the modes that
// only look at it (the listings, the checks, --diff) and the fuzzers: what
// the editor's load would make of it, without changing anything.
#pragma once

#include <cstdint>
#include <cstdio>

#include "app/config_record.h"
#include "app/io_report.h"
#include "app/record_codec.h"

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

// A configuration file read as the listings read it: no file, or an empty
// one, is no records; a file the editor cannot load gives its DOS number,
// with the reason on err.
struct ListedRecords {
    bool Found;  // an ordinary file of that name was there
    uint8_t Count;
    ConfigRecord Records[MaxRecords];
};
uint16_t ReadListed(const char* name, ListedRecords& listed, FILE* err);

// The records as the editor would load them, or the reason it would not,
// reported on err. A directory or another entry that is not an ordinary file
// is no configuration to the load, but the save could not replace it: it is
// reported with the save's number rather than listed as no records.
struct Reading {
    ConfigFileBytes File;
    DecodedRecords Decoded;
};
uint16_t ReadConfigRecords(const char* name, Reading& reading, FILE* err);
