// SPDX-License-Identifier: MIT
// The seven commands of the command bar. They work on the table in memory;
// nothing reaches the disk before the save at the end.
#include "app/config_file.h"
#include "app/record_editor.h"
#include "platform/console.h"
#include "toolkit/toolkit.h"

namespace {

// The row between the command bar and the form where both questions go.
constexpr uint8_t QuestionRow = EditorY + 8;

void CopySlot(int to, int from)
{
    ConfigRecord& dst = RecordTable[to];
    const ConfigRecord& src = RecordTable[from];
    Assign(dst.MasterPath, src.MasterPath);
    Assign(dst.MasterName, src.MasterName);
    Assign(dst.SwapPath, src.SwapPath);
    Assign(dst.SwapName, src.SwapName);
    Assign(dst.FilesToSwap, src.FilesToSwap);
    Assign(dst.TieToLast, src.TieToLast);
}

void WriteSpaces(uint8_t column, uint8_t row, int count)
{
    MoveCursor(column, row);
    for (int i = 0; i < count; ++i) WriteCharPadded(' ', 0);
}

}  // namespace

void RunCommand(EditorCommand command)
{
    switch (command) {
    case cmdPrior:
        PriorRecord();
        break;
    case cmdEdit:
        EditRecord();
        break;
    case cmdNext:
        NextRecord();
        break;
    case cmdSaveQuit:
        SaveAndQuit();
        break;
    case cmdDelete:
        DeleteRecord();
        break;
    case cmdGoto:
        GotoRecord();
        break;
    case cmdInsert:
        InsertRecord();
        break;
    }
}

void PriorRecord()
{
    if (CurrentRecord > 1) --CurrentRecord;
}

void EditRecord()
{
    EditRequested = true;
    LeaveCommandLoop = true;
}

void NextRecord() { AdvanceRecord(); }

void SaveAndQuit()
{
    NormalColours();
    MoveCursor(EditorX + 5, QuestionRow);
    WriteText("are you shure you want to quit?");
    MoveCursor(EditorX + 37, QuestionRow);
    WriteText("[ ]");
    HighlightColours();
    Assign(EditBuffer, " ");
    InputClass = ClassYesNo;
    MoveCursor(EditorX + 38, QuestionRow);
    EditField(EditBuffer, true);
    NormalColours();
    WriteSpaces(EditorX + 5, QuestionRow, 35);
    if (Equals(EditBuffer, "y") || Equals(EditBuffer, "Y")) {
        QuitConfirmed = true;
        LeaveCommandLoop = true;
    }
}

void DeleteRecord()
{
    int c = CurrentRecord;
    // A slot behind the counted records (always so while none is counted)
    // leaves the count alone, so every record before it is still saved.
    if (c <= RecordCount) --RecordCount;
    for (int i = c; i < MaxRecords; ++i) CopySlot(i, i + 1);
    EmptyRecord(RecordTable[MaxRecords]);
    if (c == 1) Assign(RecordTable[1].TieToLast, "n");
}

void GotoRecord()
{
    NormalColours();
    int highest = RecordCount + 1 < MaxRecords ? RecordCount + 1 : MaxRecords;
    MoveCursor(EditorX + 5, QuestionRow);
    WriteText("edit record * 1 - ");
    WriteNumberPadded(highest, 2);
    WriteText(" *");
    MoveCursor(EditorX + 30, QuestionRow);
    WriteText("[  ]");
    int k;
    do {
        HighlightColours();
        EditBuffer.Len = 0;
        PadWithSpaces(EditBuffer, 2);
        InputClass = ClassDigits;
        MoveCursor(EditorX + 31, QuestionRow);
        EditField(EditBuffer, true);
        NormalColours();
        k = DecimalValue(EditBuffer);
    } while (k < 1 || k > highest);
    WriteSpaces(EditorX + 5, QuestionRow, 31);
    CurrentRecord = uint8_t(k);
}

void InsertRecord()
{
    if (RecordCount >= MaxRecords) return;
    ++RecordCount;
    int c = CurrentRecord;
    for (int i = MaxRecords; i > c; --i) CopySlot(i, i - 1);
    if (c > 1) {
        CopySlot(c, c - 1);
    } else {
        EmptyRecord(RecordTable[1]);
        Assign(RecordTable[1].TieToLast, "n");
    }
}
