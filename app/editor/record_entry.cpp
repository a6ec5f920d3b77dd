// SPDX-License-Identifier: MIT
// "edit record": the current record's six fields, top to bottom, and the
// closing question. Each value is stored as soon as its field is left.
#include "app/editor/record_entry.h"

#include "app/config_file.h"
#include "app/config_record.h"
#include "app/editor/editor_state.h"
#include "app/editor/form_layout.h"
#include "platform/console.h"
#include "toolkit/toolkit.h"

namespace {

static_assert(MostFilesToSwap >= 0 && MostFilesToSwap <= 9, "the highest count is written as one digit");

// The field's rule, applied to what EditField left in the buffer.
void ApplyFieldRule(FieldRule rule)
{
    switch (rule) {
    case ruleEndsEntryWhenEmpty:
        break;
    case ruleMarksEmpty:
    case ruleAtMostFiveFiles:
        if (EditBuffer.Len == 0) FieldLeftEmpty = true;
        if (rule == ruleAtMostFiveFiles && DecimalValue(EditBuffer) > MostFilesToSwap) {
            EditBuffer.Len = 0;
            Append(EditBuffer, uint8_t('0' + MostFilesToSwap));
        }
        break;
    case ruleYesOrNo:
        // Only "y" ties; a value kept from a file the program did not write
        // becomes "n" like an empty one.
        Assign(EditBuffer, Equals(EditBuffer, "Y") || Equals(EditBuffer, "y") ? "y" : "n");
        break;
    }
}

// Edits one field at its place in the form and stores what was left there;
// false when this field ends the entry. The whole entry keeps the Highlight
// flag on, as the command bar left it, so on a monochrome display the field
// being edited and every value left are inverse video alike.
bool EnterField(ConfigRecord& record, const FormLine& line)
{
    const FieldDefinition& field = RecordFields[line.Field];
    FieldText value = FieldOf(record, line.Field);
    MoveCursor(ValueColumn, line.Row);
    SetColours(HiFg, HiBg);
    LoadEditBuffer(ValueOf(record, line.Field));
    PadWithSpaces(EditBuffer, field.Capacity);
    if (field.Rule == ruleYesOrNo && CurrentRecord == 1) {
        // Record 1 has no record before it to be tied to: not offered.
        Assign(EditBuffer, "n");
    } else {
        InputClass = field.Class;
        EditField(EditBuffer, true);
    }
    SetColours(TextFg, TextBg);
    MoveCursor(ValueColumn, line.Row);
    ApplyFieldRule(field.Rule);
    StoreEditBuffer(value);
    PadWithSpaces(EditBuffer, field.Capacity);
    WriteText(EditBuffer);
    return !(field.Rule == ruleEndsEntryWhenEmpty && *value.Len == 0);
}

// A no (or a field left empty) steps back so that the editor's next
// AdvanceRecord shows the same slot again.
void AskRecordCorrect()
{
    MoveCursor(ValueColumn, RecordCorrectRow);
    SetColours(HiFg, HiBg);
    Assign(EditBuffer, "y");
    PadWithSpaces(EditBuffer, RecordCorrectWidth);
    InputClass = ClassYesNo;
    EditField(EditBuffer, true);
    SetColours(TextFg, TextBg);
    MoveCursor(ValueColumn, RecordCorrectRow);
    WriteText(EditBuffer);
    if (FieldLeftEmpty) Assign(EditBuffer, "n");
    if (Equals(EditBuffer, "n") || Equals(EditBuffer, "N")) --CurrentRecord;
}

}  // namespace

void EnterRecord()
{
    ConfigRecord& record = RecordTable[CurrentRecord];
    for (const FormLine& line : FormLines)
        if (!EnterField(record, line)) return;
    AskRecordCorrect();
}
