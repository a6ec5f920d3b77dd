// SPDX-License-Identifier: MIT
// The state the parts of the record editor share: the editor window's
// place, the commands' numbers, the edit buffer, the editor's flags and the
// few rules every part applies the same way. It calls none of the parts.
#pragma once

#include <cstdint>

#include "app/config_record.h"
#include "app/entry_rules.h"
#include "app/record_codec.h"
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

// The records the editor works on, slots 1 to MaxRecords (slot 0 is never
// used): RunEditor takes them from the loaded configuration and gives back
// the counted ones. CurrentRecord is the slot shown and worked on.
extern ConfigRecord RecordTable[MaxRecords + 1];
extern uint8_t RecordCount;
extern uint8_t CurrentRecord;

// Every value passes through this buffer on its way to EditField and back;
// whoever uses it loads it afresh first.
extern EditText EditBuffer;

// The command lit in the command bar. RedrawEditor sets it to cmdEdit on
// every pass; ChooseCommand moves it with the keys.
extern EditorCommand SelectedCommand;

// One slot on, at most to the slot for a new record and never past the
// last slot. RunEditor calls it at every outer pass, cmdNext as its effect.
void AdvanceRecord();

// The editor's ordinary text, and its highlight (inverse video in
// monochrome).
void NormalColours();
void HighlightColours();
