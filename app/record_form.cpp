// SPDX-License-Identifier: MIT
// The current record's six values in the editor's form.
#include "app/config_file.h"
#include "app/record_editor.h"
#include "platform/console.h"

namespace {

// Values start just inside each form line's bracket.
constexpr uint8_t ValueColumn = EditorX + 38;

// Pre-fills the field from the template slot when the current slot is
// behind the stored records, then shows it over the field's whole width
// (TieToLast bare: its bracket's own blank stays when it is empty).
template <int N>
void ShowField(ShortText<N> ConfigRecord::*field, int templateSlot, uint8_t dy, bool pad)
{
    ShortText<N>& value = RecordTable[CurrentRecord].*field;
    if (CurrentRecord > RecordCount) Assign(value, RecordTable[templateSlot].*field);
    Assign(EditBuffer, value);
    if (pad) PadWithSpaces(EditBuffer, N);
    MoveCursor(ValueColumn, uint8_t(EditorY + dy));
    WriteText(EditBuffer);
}

}  // namespace

void ShowRecord()
{
    int templateSlot = CurrentRecord - 1;
    if (templateSlot == 0) templateSlot = 1;
    ShowField(&ConfigRecord::MasterPath, templateSlot, 9, true);
    ShowField(&ConfigRecord::MasterName, templateSlot, 10, true);
    ShowField(&ConfigRecord::SwapPath, templateSlot, 11, true);
    ShowField(&ConfigRecord::SwapName, templateSlot, 12, true);
    ShowField(&ConfigRecord::FilesToSwap, templateSlot, 13, true);
    ShowField(&ConfigRecord::TieToLast, templateSlot, 14, false);
}
