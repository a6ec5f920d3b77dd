// SPDX-License-Identifier: MIT
// The entry's rules for one field's value, and the verdict on a value
// against them, for every part that judges a value: the editor as a field
// is left, and the checks of --check, --set and --apply.
#pragma once

#include <cstdint>

#include "app/config_record.h"
#include "platform/short_text.h"

// The rule a field breaks, the first the editor would meet: its
// characters, then its number or its word.
enum RuleBroken : uint8_t {
    rbNone,
    rbCharacters,  // a character outside the field's class, at Bad
    rbAtMostFive,  // FilesToSwap above MostFilesToSwap
    rbYesOrNo,     // TieToLast neither "y" nor "n"
    rbFirstTied,   // TieToLast "y" in record 1
    rbCapacity,    // a length byte beyond the capacity (only the file's bytes show it)
};

struct FieldProblem {
    RuleBroken Broken;
    int Bad;  // rbCharacters: the index of the first character outside the class
};

// The value as the entry leaves field f of record number (1 to 3), once
// its rule is applied: FilesToSwap above MostFilesToSwap becomes
// MostFilesToSwap; TieToLast "y" or "Y" becomes "y" and anything else "n",
// and in record 1, which is never tied, always "n". The other fields keep
// what they hold.
void ApplyEntryRule(int number, int f, EditText& value);

// The first rule that field f of record number (1 to 3) breaks: a
// character outside the field's class, then a value that ApplyEntryRule
// would change, so that what the checks refuse is what the entry corrects.
FieldProblem JudgeField(int number, const ConfigRecord& record, int f);

// The decimal value of a whole number, leading blanks skipped; any other
// text, the empty one included, gives 0.
int DecimalValue(const EditText& text);
