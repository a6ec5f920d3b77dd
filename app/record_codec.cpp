// SPDX-License-Identifier: MIT
// A record's 93 bytes to the record and back, and a file judged by its
// length, as the load judges it.
#include "app/record_codec.h"

#include <cstdio>
#include <cstring>

// The fourth-record test comes first, so 400 bytes (4 * 93 = 372, and 28 over) is too many rather
// than partial, while 371 is partial. An empty file is whole, with zero records.
RecordsVerdict JudgeFileSize(uint64_t size)
{
    // The load reads record by record: a fourth whole record is refused
    // before anything behind it is looked at.
    if (size >= uint64_t(MaxRecords + 1) * RecordSize) return rvTooManyRecords;
    if (size % RecordSize != 0) return rvPartialRecord;
    return rvWhole;
}

uint16_t RefusalCode(RecordsVerdict verdict) { return verdict == rvWhole ? 0 : DosShortRead; }

IoSite RefusalSite(RecordsVerdict verdict) { return verdict == rvTooManyRecords ? ioTooManyRecords : ioLoadRead; }

void DescribeRefusal(char (&text)[80], RecordsVerdict verdict, uint64_t size)
{
    text[0] = 0;
    if (verdict == rvPartialRecord)
        std::snprintf(text,
                      sizeof text,
                      "%llu bytes is not a whole number of %d-byte records",
                      static_cast<unsigned long long>(size),
                      RecordSize);
    else if (verdict == rvTooManyRecords)
        std::snprintf(text,
                      sizeof text,
                      "%llu bytes is more than %d records of %d bytes",
                      static_cast<unsigned long long>(size),
                      int(MaxRecords),
                      RecordSize);
}

void DecodeRecord(const uint8_t (&bytes)[RecordSize], ConfigRecord& record)
{
    // A straight copy onto the struct, so ConfigRecord's layout must stay the file's byte layout.
    std::memcpy(&record, bytes, RecordSize);
    ClampLengths(record);
}

void EncodeRecord(const ConfigRecord& record, uint8_t (&bytes)[RecordSize])
{
    // The caller's record must not change, so a copy is clamped. Clamping comes before the memset,
    // whose size would wrap to a huge number if a length exceeded its capacity.
    ConfigRecord copy = record;
    ClampLengths(copy);
    for (int f = 0; f < fieldCount; ++f) {
        FieldText field = FieldOf(copy, RecordField(f));
        // A 12-character field holding 8 characters gets its last 4 zeroed.
        std::memset(field.Chars + *field.Len, 0, size_t(field.Capacity - *field.Len));
    }
    std::memcpy(bytes, &copy, RecordSize);
}

void DecodeRecords(const uint8_t* bytes, uint64_t size, DecodedRecords& out)
{
    out.Verdict = JudgeFileSize(size);
    out.Count = 0;
    if (out.Verdict != rvWhole) return;
    // The verdict has already held the quotient to 3, so the index stays inside Records: 186 bytes
    // fills index 0 and 1.
    for (; out.Count < size / RecordSize; ++out.Count) {
        uint8_t block[RecordSize];
        std::memcpy(block, bytes + out.Count * RecordSize, RecordSize);
        DecodeRecord(block, out.Records[out.Count]);
    }
}

// The caller provides room for count * 93 bytes; the record at index 2 starts at offset 186.
void EncodeRecords(const ConfigRecord* records, uint8_t count, uint8_t* bytes)
{
    for (int i = 0; i < count; ++i) {
        uint8_t block[RecordSize];
        EncodeRecord(records[i], block);
        std::memcpy(bytes + i * RecordSize, block, RecordSize);
    }
}
