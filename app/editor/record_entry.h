// SPDX-License-Identifier: MIT
// "edit record": the field-by-field entry of the current record.
#pragma once

#include <cstdint>

#include "app/config_record.h"

// How the entry ended.
enum EntryOutcome : uint8_t {
    eoEndedEarly,  // MasterPath was left empty: the entry ended there
    eoCorrect,     // a yes to "Is the above record correct?"
    eoNotCorrect,  // a no, or any field but MasterPath and TieToLast left empty
};

// Takes the operator through the six fields of record number (the current
// record), top to bottom, storing each value as its field is left, then
// asks "Is the above record correct?". On eoNotCorrect the editor steps back
// one slot, so that its next AdvanceRecord shows the same slot again.
EntryOutcome EnterRecord(ConfigRecord& record, int number);
