// SPDX-License-Identifier: MIT
// The seven commands behind the command bar. They work on the table in
// memory; nothing reaches the disk before the save at the end.
#pragma once

#include "app/editor/editor_state.h"

// Runs the chosen command.
void RunCommand(EditorCommand command);
void PriorRecord();
void EditRecord();
void NextRecord();
void SaveAndQuit();
void DeleteRecord();
void GotoRecord();
void InsertRecord();
