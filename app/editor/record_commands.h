// SPDX-License-Identifier: MIT
// The seven commands behind the command bar. They work on the table in
// memory; nothing reaches the disk before the save at the end.
#pragma once

#include "app/editor/editor_state.h"

// What a command did, as far as the editor's loops are concerned: the
// command bar comes back for the next command, or the command loop ends for
// the field entry, or the editor ends for the save.
enum CommandOutcome : uint8_t {
    coNextCommand,
    coEnterRecord,  // cmdEdit
    coSave,         // cmdSaveQuit on a yes
};

// Runs the chosen command.
CommandOutcome RunCommand(EditorCommand command);
void PriorRecord();
CommandOutcome EditRecord();
void NextRecord();
CommandOutcome SaveAndQuit();
void DeleteRecord();
void GotoRecord();
void InsertRecord();
