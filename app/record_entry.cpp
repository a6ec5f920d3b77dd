// SPDX-License-Identifier: MIT
// "edit record": the current record's six fields, top to bottom, and the
// closing question. Each value is stored as soon as its field is left.
#include "app/config_file.h"
#include "app/record_editor.h"
#include "platform/console.h"
#include "toolkit/toolkit.h"

namespace {

constexpr uint8_t ValueColumn = EditorX + 38;
constexpr uint8_t MasterPathRow = EditorY + 9;
constexpr uint8_t MasterNameRow = EditorY + 10;
constexpr uint8_t SwapPathRow = EditorY + 11;
constexpr uint8_t SwapNameRow = EditorY + 12;
constexpr uint8_t FilesToSwapRow = EditorY + 13;
constexpr uint8_t TieToLastRow = EditorY + 14;
constexpr uint8_t QuestionRow = EditorY + 16;

// The product swaps at most five files at a time.
constexpr int MostFilesToSwap = 5;

enum FieldRule : uint8_t { ruleNone, ruleMarkEmpty, ruleFilesToSwap };

// Edits one field at its place in the form and stores what was typed.
template <int N>
void EnterField(ShortText<N>& value, uint8_t row, uint8_t charClass, FieldRule rule)
{
    MoveCursor(ValueColumn, row);
    SetColours(HiFg, HiBg);
    Assign(EditBuffer, value);
    PadWithSpaces(EditBuffer, N);
    InputClass = charClass;
    EditField(EditBuffer, true);
    SetColours(TextFg, TextBg);
    MoveCursor(ValueColumn, row);
    if (rule != ruleNone && EditBuffer.Len == 0) FieldLeftEmpty = true;
    if (rule == ruleFilesToSwap && DecimalValue(EditBuffer) > MostFilesToSwap) Assign(EditBuffer, "5");
    Assign(value, EditBuffer);
    PadWithSpaces(EditBuffer, N);
    WriteText(EditBuffer);
}

// Record 1 has no record before it to be tied to.
void EnterTieToLast(ConfigRecord& record)
{
    MoveCursor(ValueColumn, TieToLastRow);
    SetColours(HiFg, HiBg);
    Assign(EditBuffer, record.TieToLast);
    PadWithSpaces(EditBuffer, 1);
    if (CurrentRecord == 1) {
        Assign(EditBuffer, "n");
    } else {
        InputClass = ClassYesNo;
        EditField(EditBuffer, true);
    }
    SetColours(TextFg, TextBg);
    MoveCursor(ValueColumn, TieToLastRow);
    // Only "y" ties; a value kept from a file the program did not write
    // becomes "n" like an empty one.
    if (Equals(EditBuffer, "Y") || Equals(EditBuffer, "y"))
        Assign(EditBuffer, "y");
    else
        Assign(EditBuffer, "n");
    Assign(record.TieToLast, EditBuffer);
    WriteText(EditBuffer);
}

// A no (or a field left empty) steps back so that the editor's next
// AdvanceRecord shows the same slot again.
void AskRecordCorrect()
{
    MoveCursor(ValueColumn, QuestionRow);
    SetColours(HiFg, HiBg);
    Assign(EditBuffer, "y");
    InputClass = ClassYesNo;
    EditField(EditBuffer, true);
    SetColours(TextFg, TextBg);
    MoveCursor(ValueColumn, QuestionRow);
    WriteText(EditBuffer);
    if (FieldLeftEmpty) Assign(EditBuffer, "n");
    if (Equals(EditBuffer, "n") || Equals(EditBuffer, "N")) --CurrentRecord;
}

}  // namespace

void EnterRecord()
{
    ConfigRecord& record = RecordTable[CurrentRecord];
    EnterField(record.MasterPath, MasterPathRow, ClassPath, ruleNone);
    if (record.MasterPath.Len == 0) return;
    EnterField(record.MasterName, MasterNameRow, ClassDosName, ruleMarkEmpty);
    EnterField(record.SwapPath, SwapPathRow, ClassPath, ruleMarkEmpty);
    EnterField(record.SwapName, SwapNameRow, ClassDosName, ruleMarkEmpty);
    EnterField(record.FilesToSwap, FilesToSwapRow, ClassDigits, ruleFilesToSwap);
    EnterTieToLast(record);
    AskRecordCorrect();
}
