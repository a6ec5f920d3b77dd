// SPDX-License-Identifier: MIT
// The current record's six values in the editor's form.
#include "app/editor/record_form.h"

#include "app/config_file.h"
#include "app/editor/editor_state.h"
#include "app/editor/form_layout.h"
#include "platform/console.h"

void ShowRecord()
{
    int templateSlot = CurrentRecord - 1;
    if (templateSlot == 0) templateSlot = 1;
    // Field by field: each is pre-filled, then shown, before the next.
    for (const FormLine& line : FormLines) {
        FieldText value = FieldOf(RecordTable[CurrentRecord], line.Field);
        if (CurrentRecord > RecordCount) CopyField(value, FieldOf(RecordTable[templateSlot], line.Field));
        LoadEditBuffer(value);
        if (line.ShownPadded) PadWithSpaces(EditBuffer, line.Width);
        MoveCursor(ValueColumn, line.Row);
        WriteText(EditBuffer);
    }
}
