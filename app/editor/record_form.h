// SPDX-License-Identifier: MIT
// The current record's values in the editor's form.
#pragma once

// Shows the six values of the current record in the form just drawn. When
// the current record is the slot for a new record, each field is first
// filled from the template.
void ShowRecord();
