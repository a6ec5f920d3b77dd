// SPDX-License-Identifier: MIT
// "edit record": the field-by-field entry of the current record.
#pragma once

// Takes the operator through the current record's six fields, top to
// bottom, storing each value as its field is left, then asks "Is the above
// record correct?". A no (or a field left empty) lowers CurrentRecord by
// one, so the editor's next AdvanceRecord shows the same slot again.
void EnterRecord();
