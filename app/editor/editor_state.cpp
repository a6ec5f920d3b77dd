// SPDX-License-Identifier: MIT
// The editor's shared state and the rules its parts share.
#include "app/editor/editor_state.h"

#include "app/config_store.h"
#include "toolkit/toolkit.h"

// Holds the state the editor's parts share, and sets the Highlight flag together with the matching
// colours.
ConfigRecord RecordTable[MaxRecords + 1];
uint8_t RecordCount = 0;
uint8_t CurrentRecord = 0;
EditText EditBuffer;
EditorCommand SelectedCommand = cmdEdit;

void AdvanceRecord()
{
    int limit = CurrentRecord + 1;
    if (limit > MaxRecords) limit = MaxRecords;
    if (limit > RecordCount + 1) limit = RecordCount + 1;
    // A limit at or below CurrentRecord leaves it unchanged: with one record counted, slot 2 stays
    // slot 2.
    if (CurrentRecord < limit) ++CurrentRecord;
}

void NormalColours()
{
    Highlight = false;
    SetColours(TextFg, TextBg);
}

void HighlightColours()
{
    Highlight = true;
    SetColours(HiFg, HiBg);
}
