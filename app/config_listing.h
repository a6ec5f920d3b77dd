// SPDX-License-Identifier: MIT
// The configuration without the editor: read without write access, and
// shown as text, as one JSON object, or checked against the entry rules.
// Nothing here needs a console, and no file is ever changed.
#pragma once

#include <cstdint>
#include <cstdio>

#include "app/config_file.h"

// A missing or empty file lists as no records. Each returns the exit code: 0,
// the DOS number the editor would end with for a file it cannot load (with
// the reason on err), or for CheckConfig 65 when a record breaks
// an entry rule (one line per problem on err). utf8: the values go out as the
// PC's glyphs in UTF-8; otherwise printable ASCII stays and every other byte
// is written as \xNN.
int ListConfig(const char* name, bool utf8, FILE* out, FILE* err);
int ListConfigJson(const char* name, FILE* out, FILE* err);
int CheckConfig(const char* name, bool utf8, FILE* err);

// What --check exits with when a record breaks an entry rule (EX_DATAERR).
constexpr int RuleProblemExitCode = 65;

// A JSON string whose characters are the PC's glyphs for the bytes, so that
// it maps back to exactly these bytes: 0x00, which the PC shows as a blank
// like 0x20, is written as \u0000.
void WriteJsonString(FILE* out, const uint8_t* chars, int length);
