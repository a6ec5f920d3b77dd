// SPDX-License-Identifier: MIT
// The current record's six values in the editor's form.
#include "app/editor/record_form.h"

#include "app/config_record.h"
#include "app/config_store.h"
#include "app/editor/editor_state.h"
#include "app/editor/form_layout.h"
#include "platform/console.h"

void ShowRecord()
{
    int templateSlot = CurrentRecord - 1;
    if (templateSlot == 0) templateSlot = 1;
    // Field by field: each is pre-filled, then shown, before the next.
    for (const FormLine& line : FormLines) {
        ConfigRecord& record = RecordTable[CurrentRecord];
        if (CurrentRecord > RecordCount)
            CopyField(FieldOf(record, line.Field), ValueOf(RecordTable[templateSlot], line.Field));
        LoadEditBuffer(ValueOf(record, line.Field));
        if (line.ShownPadded) PadWithSpaces(EditBuffer, RecordFields[line.Field].Capacity);
        MoveCursor(ValueColumn, line.Row);
        WriteText(EditBuffer);
    }
}
