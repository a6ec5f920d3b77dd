// SPDX-License-Identifier: MIT
// The configuration without the editor, as config_reader reads it: shown
// as text, as one JSON object, or checked against the entry rules. Nothing
// here needs a console, and no file is ever changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/config_record.h"
#include "app/io_report.h"
#include "app/record_codec.h"

// A missing or empty file lists as no records. Each returns the exit code: 0,
// the DOS number the editor would end with for a file it cannot load (with
// the reason on err), or for CheckConfig 65 when a record breaks
// an entry rule (one line per problem on err). CheckConfigJson finds the
// same problems and writes them to out as one object, {"file": NAME,
// "problems": [{"record": N, "field": F, "rule": R, "value": V}, ...]}, the
// rule's name one of "characters" (then with "character", the first the
// field does not take), "at-most-5", "y-or-n", "record-1-not-tied" and
// "capacity" (then with "length", the length byte the file holds). utf8: the values go out as the
// PC's glyphs in UTF-8; otherwise printable ASCII stays and every other byte
// is written as \xNN.
int ListConfig(const char* name, bool utf8, FILE* out, FILE* err);
int ListConfigJson(const char* name, FILE* out, FILE* err);
int CheckConfig(const char* name, bool utf8, FILE* err);
int CheckConfigJson(const char* name, FILE* out, FILE* err);

// What --check exits with when a record breaks an entry rule (EX_DATAERR).
constexpr int RuleProblemExitCode = 65;

// A JSON string whose characters are the PC's glyphs for the bytes, so that
// it maps back to exactly these bytes: 0x00, which the PC shows as a blank
// like 0x20, is written as \u0000.
void WriteJsonString(FILE* out, const uint8_t* chars, int length);

// --- Shared with the writing modes ---------------------------------------------

// The value in double quotes, shown as --list shows it.
void WriteShownValue(FILE* out, const ConfigRecord& record, int field, bool utf8);
// Characters shown as --list shows them, without quotes.
void WriteShownChars(FILE* out, const uint8_t* chars, int length, bool utf8);

// The editor's entry rules for one field of record number (1 to 3), whose
// length is within the field's capacity: at most one line on err,
// "configmaker: NAME: record N: FIELD ...", and the number of problems (0
// or 1). CheckRecordRules does the six fields but those whose bit (1 <<
// field) is set in skip.
int CheckFieldRules(const char* name, int number, const ConfigRecord& record, int field, bool utf8, FILE* err);
int CheckRecordRules(const char* name, int number, const ConfigRecord& record, unsigned skip, bool utf8, FILE* err);

// The records as the JSON array --json writes under "records".
void WriteJsonRecords(FILE* out, const ConfigRecord* records, int count);
