// SPDX-License-Identifier: MIT
// The record form's layout, written once: the six field lines, the closing
// question of "edit record" and the question line of goto and save & quit.
// The editor screen draws the form from it, ShowRecord shows a record in it
// and EnterRecord takes the operator through it.
#pragma once

#include <cstdint>
#include <string>

#include "app/config_file.h"
#include "app/editor/editor_state.h"
#include "toolkit/toolkit.h"

constexpr int TextLength(const char* text) { return int(std::char_traits<char>::length(text)); }

// Every form line is a prompt of PromptLength characters, then the field in
// brackets, "[" and as many blanks as the field is wide and "]".
constexpr uint8_t FormColumn = EditorX + 5;
constexpr int PromptLength = 32;
// The values stand just inside the brackets.
constexpr uint8_t ValueColumn = FormColumn + PromptLength + 1;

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

struct FormLine {
    uint8_t Row;
    const char* Prompt;
    RecordField Field;
    uint8_t Width;  // the field's capacity
    CharClass Class;
    FieldRule Rule;
    bool ShownPadded;  // ShowRecord fills the field with blanks behind the value
};

// Top to bottom, the order in which they are shown and entered.
inline constexpr FormLine FormLines[fieldCount] = {
    {EditorY + 9, "BBS MASTER FILE PATH? ========> ", fieldMasterPath, 32, ClassPath, ruleEndsEntryWhenEmpty, true},
    {EditorY + 10, "BBS MASTER FILE NAME? ========> ", fieldMasterName, 12, ClassDosName, ruleMarksEmpty, true},
    {EditorY + 11, "BBS SWAP FILE PATH? ==========> ", fieldSwapPath, 32, ClassPath, ruleMarksEmpty, true},
    {EditorY + 12, "BBS SWAP FILE NAME? ==========> ", fieldSwapName, 8, ClassDosName, ruleMarksEmpty, true},
    {EditorY + 13, "NUMBER OF FILES TO SWAP? =====> ", fieldFilesToSwap, 2, ClassDigits, ruleAtMostFiveFiles, true},
    // Shown bare: an empty value leaves the bracket's own blank.
    {EditorY + 14, "TIE CURRENT FILE TO LAST? ====> ", fieldTieToLast, 1, ClassYesNo, ruleYesOrNo, false},
};

// The closing question of "edit record", a form line of its own below the
// fields, with a one-cell answer.
constexpr uint8_t RecordCorrectRow = EditorY + 16;
constexpr const char* RecordCorrectPrompt = "Is the above record correct? => ";
constexpr uint8_t RecordCorrectWidth = 1;

// Goto and save & quit ask on the one free line between the command bar
// and the form.
constexpr uint8_t GotoQuestionRow = EditorY + 8;
constexpr uint8_t QuitQuestionRow = EditorY + 8;

// One field of a record, whatever its capacity: its length byte and its
// characters where they lie in the record.
struct FieldText {
    uint8_t* Len;
    uint8_t* Chars;
    int Capacity;
};

FieldText FieldOf(ConfigRecord& record, RecordField field);
// Like Assign: a length beyond a field's capacity counts as the capacity,
// and a value is cut to the capacity it goes into.
void CopyField(FieldText to, FieldText from);
void LoadEditBuffer(FieldText from);
void StoreEditBuffer(FieldText to);
