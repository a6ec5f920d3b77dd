// SPDX-License-Identifier: MIT
// Records as scripts give them: values in UTF-8 with the PC's glyphs (the
// characters --json writes), and whole documents in the --json form. Each
// value goes into its field as the PC's characters, or is refused with a
// line on standard error: never cut, never corrected. The entry rules are
// checked apart (config_listing.h), so that the writers and --check share
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/config_store.h"

// The value, UTF-8 text of length bytes, into field of record: 0 when it
// went in, else 1 with a line on err, "configmaker: NAME: record N: FIELD
// ..." (a character the PC does not have, UTF-8 that is not, a value longer
// than the field). utf8: how the line shows the value, as --list does.
int TakeValue(const char* text,
              size_t length,
              ConfigRecord& record,
              int field,
              const char* name,
              int number,
              bool utf8,
              FILE* err);

// The records of a document in the --json form: {"records": [{six fields},
// ...]}, 0 to 3 records, every field a string and present; the "file" key
// --json writes is taken once, whatever its value, and ignored; any other
// key is refused.
struct RecordsDocument {
    uint8_t Count;
    ConfigRecord Records[MaxRecords];
    // Per record, the fields (bit 1 << field) that did not go in; the rules
    // are not checked on them.
    unsigned Refused[MaxRecords];
};

// Reads length bytes of text named name (for the lines on err). Returns the
// number of problems found, one line each; a document that is not JSON at
// all stops at its first fault, with its line and column.
int ReadRecordsDocument(const char* text, size_t length, const char* name, bool utf8, RecordsDocument& doc, FILE* err);
