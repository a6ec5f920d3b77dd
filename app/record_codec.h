// SPDX-License-Identifier: MIT
// The configuration file's bytes: one decoding and one encoding, shared by
// the load, the save and every reader that only looks (listings, checks,
// fuzzers), and the judgement of a file by its length.
#pragma once

#include <cstdint>

#include "app/config_record.h"
#include "app/io_report.h"

// A file the program writes holds at most three records, and the table in
// memory has room for as many.
constexpr uint8_t MaxRecords = 3;

// The configuration as a value: the records in slots 1 to Count, in file
// order. Slots are numbered 1 to MaxRecords; slot 0 is never used. The
// slots behind Count are the load's empty records (or what an editor left
// there) and are never saved.
struct ConfigRecords {
    uint8_t Count;
    ConfigRecord Slots[MaxRecords + 1];
};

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
