// SPDX-License-Identifier: MIT
// The editor's shared state and the rules its parts share.
#include "app/editor/editor_state.h"

#include "app/config_file.h"
#include "toolkit/toolkit.h"

ConfigRecord RecordTable[MaxRecords + 1];
uint8_t RecordCount = 0;
uint8_t CurrentRecord = 0;
EditText EditBuffer;
EditorCommand SelectedCommand = cmdEdit;
bool EditRequested = false;
bool QuitConfirmed = false;
bool FieldLeftEmpty = false;
bool LeaveCommandLoop = false;

void AdvanceRecord()
{
    int limit = CurrentRecord + 1;
    if (limit > MaxRecords) limit = MaxRecords;
    if (limit > RecordCount + 1) limit = RecordCount + 1;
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

int DecimalValue(const EditText& text)
{
    int i = 0;
    while (i < text.Len && text.Chars[i] == ' ') ++i;
    bool negative = false;
    if (i < text.Len && (text.Chars[i] == '+' || text.Chars[i] == '-')) negative = text.Chars[i++] == '-';
    if (i == text.Len) return 0;
    int value = 0;
    for (; i < text.Len; ++i) {
        uint8_t ch = text.Chars[i];
        if (ch < '0' || ch > '9') return 0;
        if (value < 100000) value = value * 10 + (ch - '0');
    }
    return negative ? -value : value;
}
