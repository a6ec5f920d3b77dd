// SPDX-License-Identifier: MIT
// The record form's layout, written once: where the six field lines stand
// (their prompts, widths and rules are the record's, config_record.h), the
// closing question of "edit record" and the question line of goto and save
// & quit.
// The editor screen draws the form from it, ShowRecord shows a record in it
// and EnterRecord takes the operator through it.
#pragma once

#include <cstdint>
#include <string>

#include "app/config_record.h"
#include "app/editor/editor_state.h"
#include "toolkit/toolkit.h"

constexpr int TextLength(const char* text) { return int(std::char_traits<char>::length(text)); }

// Every form line is a prompt of PromptLength characters, then the field in
// brackets, "[" and as many blanks as the field is wide and "]".
constexpr uint8_t FormColumn = EditorX + 5;
constexpr int PromptLength = 32;
// The values stand just inside the brackets.
constexpr uint8_t ValueColumn = FormColumn + PromptLength + 1;

// Where each field stands in the form; what it is and what it holds is
// the record's (RecordFields).
struct FormLine {
    RecordField Field;
    uint8_t Row;
    bool ShownPadded;  // ShowRecord fills the field with blanks behind the value
};

// Top to bottom, the order in which they are shown and entered.
inline constexpr FormLine FormLines[fieldCount] = {
    {fieldMasterPath, EditorY + 9, true},
    {fieldMasterName, EditorY + 10, true},
    {fieldSwapPath, EditorY + 11, true},
    {fieldSwapName, EditorY + 12, true},
    {fieldFilesToSwap, EditorY + 13, true},
    // Shown bare: an empty value leaves the bracket's own blank.
    {fieldTieToLast, EditorY + 14, false},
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

void LoadEditBuffer(FieldValue from);
void StoreEditBuffer(FieldText to);
