// SPDX-License-Identifier: MIT
// One configuration record, the same 93 bytes in memory and in the file:
// its six fields, and for each where it lies, how much it holds, what the
// operator may type into it, its line in the form and the rule applied as
// the field is left. The file's codec, the editor, the listings and the
// scripts all walk the one table, RecordFields.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/short_text.h"
#include "toolkit/toolkit.h"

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

// In file order, which is also the form's order, top to bottom.
enum RecordField : uint8_t {
    fieldMasterPath,
    fieldMasterName,
    fieldSwapPath,
    fieldSwapName,
    fieldFilesToSwap,
    fieldTieToLast,
    fieldCount,
};

// The product swaps at most five files at a time.
constexpr int MostFilesToSwap = 5;

// What happens to a value as its field is left.
enum FieldRule : uint8_t {
    ruleEndsEntryWhenEmpty,  // left empty, the entry ends at once
    ruleMarksEmpty,          // left empty, FieldLeftEmpty is set
    ruleAtMostFiveFiles,     // as ruleMarksEmpty; above MostFilesToSwap it becomes MostFilesToSwap
    ruleYesOrNo,             // "y" or "Y" becomes "y", anything else "n"; record 1 is never tied
};

struct FieldDefinition {
    const char* Name;    // as scripts and the listings name it
    uint8_t Offset;      // of its length byte in the record; its characters follow
    uint8_t Capacity;    // characters; also its width in the form
    CharClass Class;     // what the operator may type into it
    const char* Prompt;  // its line in the form, before the bracket
    FieldRule Rule;      // applied as the field is left
};

template <int N>
constexpr uint8_t CapacityOf(ShortText<N> ConfigRecord::*)
{
    return uint8_t(N);
}

inline constexpr FieldDefinition RecordFields[fieldCount] = {
    {"MasterPath",
     offsetof(ConfigRecord, MasterPath),
     CapacityOf(&ConfigRecord::MasterPath),
     ClassPath,
     "BBS MASTER FILE PATH? ========> ",
     ruleEndsEntryWhenEmpty},
    {"MasterName",
     offsetof(ConfigRecord, MasterName),
     CapacityOf(&ConfigRecord::MasterName),
     ClassDosName,
     "BBS MASTER FILE NAME? ========> ",
     ruleMarksEmpty},
    {"SwapPath",
     offsetof(ConfigRecord, SwapPath),
     CapacityOf(&ConfigRecord::SwapPath),
     ClassPath,
     "BBS SWAP FILE PATH? ==========> ",
     ruleMarksEmpty},
    {"SwapName",
     offsetof(ConfigRecord, SwapName),
     CapacityOf(&ConfigRecord::SwapName),
     ClassDosName,
     "BBS SWAP FILE NAME? ==========> ",
     ruleMarksEmpty},
    {"FilesToSwap",
     offsetof(ConfigRecord, FilesToSwap),
     CapacityOf(&ConfigRecord::FilesToSwap),
     ClassDigits,
     "NUMBER OF FILES TO SWAP? =====> ",
     ruleAtMostFiveFiles},
    {"TieToLast",
     offsetof(ConfigRecord, TieToLast),
     CapacityOf(&ConfigRecord::TieToLast),
     ClassYesNo,
     "TIE CURRENT FILE TO LAST? ====> ",
     ruleYesOrNo},
};

// The rows follow each other in the record without a gap or an overlap and
// cover it whole: none is missing, none out of file order.
constexpr bool FieldsCoverTheRecord()
{
    int next = 0;
    for (const FieldDefinition& field : RecordFields) {
        if (field.Offset != next) return false;
        next += 1 + field.Capacity;
    }
    return next == RecordSize;
}
static_assert(FieldsCoverTheRecord(), "the six fields, in file order, make up the 93 bytes");

// One field of a record, whatever its capacity: its length byte and its
// characters where they lie in the record.
struct FieldText {
    uint8_t* Len;
    uint8_t* Chars;
    int Capacity;
};
FieldText FieldOf(ConfigRecord& record, RecordField field);

// A field's significant characters, to read: a length beyond the field's
// capacity counts as the capacity.
struct FieldValue {
    uint8_t Length;
    const uint8_t* Chars;
};
FieldValue ValueOf(const ConfigRecord& record, int field);

// Like Assign: the value is cut to the capacity it goes into. To and from
// may be the same field.
void CopyField(FieldText to, FieldValue from);

// Every field's length clamped to its capacity: a file the program did not
// write may carry longer ones, which would reach into the next field.
void ClampLengths(ConfigRecord& record);

// The length bytes of all six fields set to 0; the characters stay.
void EmptyRecord(ConfigRecord& record);

// Slot to := slot from, field by field, as CopyField copies.
void CopyRecord(ConfigRecord& to, const ConfigRecord& from);

// The field's number by the name scripts use (MasterPath ... TieToLast),
// or -1 for a name that is none of them.
int FieldByName(const char* name, size_t length);
const char* FieldName(int field);
