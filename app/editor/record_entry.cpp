// SPDX-License-Identifier: MIT
// "edit record": the current record's six fields, top to bottom, and the
// closing question. Each value is stored as soon as its field is left.
#include "app/editor/record_entry.h"

#include "app/config_record.h"
#include "app/config_store.h"
#include "app/editor/editor_state.h"
#include "app/editor/form_layout.h"
#include "platform/console.h"
#include "toolkit/toolkit.h"

namespace {

// One entry of a record: the record's number, and whether MasterName,
// SwapPath, SwapName or FilesToSwap was left empty, which makes the closing
// question count as no.
struct Entry {
    int Number;
    bool FieldLeftEmpty;
};

// What the editor does as a field is left: it notes a field left empty,
// then applies the field's rule to what EditField left in the buffer.
void LeaveField(Entry& entry, RecordField f)
{
    FieldRule rule = RecordFields[f].Rule;
    if ((rule == ruleMarksEmpty || rule == ruleAtMostFiveFiles) && EditBuffer.Len == 0) entry.FieldLeftEmpty = true;
    ApplyEntryRule(entry.Number, f, EditBuffer);
}

// Edits one field at its place in the form and stores what was left there;
// false when this field ends the entry. The whole entry keeps the Highlight
// flag on, as the command bar left it, so on a monochrome display the field
// being edited and every value left are inverse video alike.
bool EnterField(Entry& entry, ConfigRecord& record, const FormLine& line)
{
    const FieldDefinition& field = RecordFields[line.Field];
    FieldText value = FieldOf(record, line.Field);
    MoveCursor(ValueColumn, line.Row);
    SetColours(HiFg, HiBg);
    LoadEditBuffer(ValueOf(record, line.Field));
    PadWithSpaces(EditBuffer, field.Capacity);
    if (field.Rule == ruleYesOrNo && entry.Number == 1) {
        // Record 1 has no record before it to be tied to: not offered.
        Assign(EditBuffer, "n");
    } else {
        InputClass = field.Class;
        EditField(EditBuffer, true);
    }
    SetColours(TextFg, TextBg);
    MoveCursor(ValueColumn, line.Row);
    LeaveField(entry, line.Field);
    StoreEditBuffer(value);
    PadWithSpaces(EditBuffer, field.Capacity);
    WriteText(EditBuffer);
    return !(field.Rule == ruleEndsEntryWhenEmpty && *value.Len == 0);
}

// A no, or a field left empty, is eoNotCorrect.
EntryOutcome AskRecordCorrect(const Entry& entry)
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
    if (entry.FieldLeftEmpty) Assign(EditBuffer, "n");
    return Equals(EditBuffer, "n") || Equals(EditBuffer, "N") ? eoNotCorrect : eoCorrect;
}

}  // namespace

EntryOutcome EnterRecord(ConfigRecord& record, int number)
{
    Entry entry{number, false};
    for (const FormLine& line : FormLines)
        if (!EnterField(entry, record, line)) return eoEndedEarly;
    return AskRecordCorrect(entry);
}
