// SPDX-License-Identifier: MIT
// The record editor: the editor window with its command bar, the seven
// record commands, the record form and the field-by-field entry.
#pragma once

#include <cstdint>

#include "platform/short_text.h"

// The editor window; every editor position is an offset from its origin.
constexpr uint8_t EditorX = 1;
constexpr uint8_t EditorY = 6;
constexpr uint8_t EditorRight = 79;
constexpr uint8_t EditorBottom = 24;

enum EditorCommand : uint8_t {
    cmdPrior = 1,
    cmdEdit = 2,
    cmdNext = 3,
    cmdSaveQuit = 4,
    cmdDelete = 5,
    cmdGoto = 6,
    cmdInsert = 7,
};

// Every value passes through this buffer on its way to EditField and back.
extern EditText EditBuffer;
extern EditorCommand SelectedCommand;
extern bool EditRequested;
extern bool QuitConfirmed;
extern bool FieldLeftEmpty;
extern bool LeaveCommandLoop;

// The whole interactive part; returns after a confirmed save & quit with
// CurrentRecord equal to RecordCount.
void RunEditor();
// One slot on, at most to the slot for a new record and never past slot 3.
void AdvanceRecord();
void RedrawEditor();
EditorCommand ChooseCommand();

// The commands behind the command bar.
void RunCommand(EditorCommand command);
void PriorRecord();
void EditRecord();
void NextRecord();
void SaveAndQuit();
void DeleteRecord();
void GotoRecord();
void InsertRecord();

// The current record's values in the form; a slot behind the stored
// records is first filled from the record before it.
void ShowRecord();
// The six fields of the current record and the closing question.
void EnterRecord();

// The editor's ordinary text, and its highlight (inverse video in
// monochrome).
void NormalColours();
void HighlightColours();

// The decimal value of a whole number, leading blanks skipped; any other
// text, the empty one included, gives 0.
int DecimalValue(const EditText& text);
