// SPDX-License-Identifier: MIT
// The record editor: the editor window with its command bar, the seven
// record commands, the record form and the field-by-field entry.
//
// Words used throughout the editor:
//   counted slot     a slot of RecordTable numbered at most RecordCount; the
//                    save writes the counted slots and no others.
//   slot for a new record
//                    slot RecordCount + 1 (while that is at most MaxRecords):
//                    the one uncounted slot the editor can reach. It becomes
//                    counted when "edit record" on it ends with a yes.
//   template         the record before the slot for a new record (slot 1 is
//                    its own template): the form fills the new slot from it
//                    on every redraw, so a new record starts as its copy.
//   current record   the slot CurrentRecord names, shown in the form and
//                    worked on by the commands and the field entry.
//
// Its files: editor_screen.cpp (this header: the window, its two loops and
// the command bar) calls the three others, which use only the shared state
// (editor_state.h) and the form's layout (form_layout.h):
//   record_commands.h  the seven commands
//   record_form.h      the current record shown in the form
//   record_entry.h     the field-by-field entry of "edit record"
#pragma once

#include "app/editor/editor_state.h"

// The whole interactive part on the records loaded (their slots behind
// Count cleared); returns after a confirmed save & quit, with CurrentRecord
// equal to RecordCount, the records to save.
ConfigRecords RunEditor(const ConfigRecords& loaded);
// After a confirmed save & quit: the save's lock, waited for as long as
// another writer holds it, so that the operator's edits are never thrown
// away because a wait ran long. After about a second a line on the question
// line says so, until the lock is free; Ctrl+Break still ends the run.
void WaitForSaveLock();
// The two halves of a command-loop pass: the counters, the command bar and
// the form redrawn with "[ edit record ]" lit, then the highlight moved by
// the keys until Enter chooses a command.
void RedrawEditor();
EditorCommand ChooseCommand();
