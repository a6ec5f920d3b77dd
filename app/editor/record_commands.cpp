// SPDX-License-Identifier: MIT
// The seven commands of the command bar.
#include "app/editor/record_commands.h"

#include "app/config_record.h"
#include "app/config_store.h"
#include "app/editor/editor.h"
#include "app/editor/form_layout.h"
#include "platform/console.h"
#include "toolkit/toolkit.h"

namespace {

// The save-and-quit question: its text where the form's prompts start, and
// a one-cell answer field in brackets where the form's values stand.
constexpr const char* QuitQuestion = "are you shure you want to quit?";
constexpr const char* QuitAnswerBrackets = "[ ]";
// The answer stands just inside the brackets.
constexpr uint8_t QuitBracketColumn = ValueColumn - 1;
// Blanking the question takes its brackets with it.
constexpr int QuitLineWidth = QuitBracketColumn + TextLength(QuitAnswerBrackets) - FormColumn;

// Asked after a yes to the save-and-quit question when the configuration on
// disk is no longer the one loaded: the configuration's name, these words,
// and a one-cell answer field in brackets one blank behind them.
constexpr const char* SaveOverQuestion = " changed on disk since it was loaded; save over it?";

// The goto question: "edit record * 1 - n *", n the highest slot that may be
// chosen, then a two-digit answer field in brackets.
constexpr const char* GotoQuestionStart = "edit record * 1 - ";
constexpr const char* GotoQuestionEnd = " *";
constexpr const char* GotoAnswerBrackets = "[  ]";
constexpr int GotoAnswerWidth = 2;
constexpr uint8_t GotoBracketColumn = EditorX + 30;
constexpr uint8_t GotoAnswerColumn = GotoBracketColumn + 1;
// Blanking the question reaches two columns past its closing bracket.
constexpr int GotoLineWidth = 31;

void CopySlot(int to, int from) { CopyRecord(RecordTable[to], RecordTable[from]); }

void WriteSpaces(uint8_t column, uint8_t row, int count)
{
    MoveCursor(column, row);
    for (int i = 0; i < count; ++i) WriteCharPadded(' ', 0);
}

// A yes-or-no question on the question line, its one-cell answer in
// brackets at bracketColumn; blanking the question takes lineWidth cells.
// Enter and Esc both keep the answer typed; only "y" or "Y" is a yes.
template <typename Text>
bool AskYesNo(const Text& question, uint8_t bracketColumn, int lineWidth)
{
    NormalColours();
    MoveCursor(FormColumn, QuitQuestionRow);
    WriteText(question);
    MoveCursor(bracketColumn, QuitQuestionRow);
    WriteText(QuitAnswerBrackets);
    HighlightColours();
    Assign(EditBuffer, " ");
    InputClass = ClassYesNo;
    MoveCursor(uint8_t(bracketColumn + 1), QuitQuestionRow);
    EditField(EditBuffer, true);
    NormalColours();
    WriteSpaces(FormColumn, QuitQuestionRow, lineWidth);
    return Equals(EditBuffer, "y") || Equals(EditBuffer, "Y");
}

// Saving would put another writer's version in the backup's place, and
// the backup from before the edit would be gone: the operator says first.
bool SaveOverConfirmed()
{
    ShortText<ScreenColumns> question;
    Assign(question, ConfigFileName);
    for (const char* c = SaveOverQuestion; *c != 0; ++c) Append(question, uint8_t(*c));
    const int bracketColumn = FormColumn + question.Len + 1;
    return AskYesNo(question, uint8_t(bracketColumn), bracketColumn + TextLength(QuitAnswerBrackets) - FormColumn);
}

}  // namespace

CommandOutcome RunCommand(EditorCommand command)
{
    switch (command) {
    case cmdPrior:
        PriorRecord();
        break;
    case cmdEdit:
        return EditRecord();
    case cmdNext:
        NextRecord();
        break;
    case cmdSaveQuit:
        return SaveAndQuit();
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
    return coNextCommand;
}

void PriorRecord()
{
    if (CurrentRecord > 1) --CurrentRecord;
}

CommandOutcome EditRecord() { return coEnterRecord; }

void NextRecord() { AdvanceRecord(); }

CommandOutcome SaveAndQuit()
{
    if (!AskYesNo(QuitQuestion, QuitBracketColumn, QuitLineWidth)) return coNextCommand;
    if (ConfigChangedOnDisk() && !SaveOverConfirmed()) return coNextCommand;
    return coSave;
}

void WaitForSaveLock()
{
    // Tried in short steps, so that a Ctrl+Break between them ends the run.
    constexpr int StepMs = 50;
    constexpr int NoticeAfterSteps = 1000 / StepMs;
    constexpr const char* Notice = "another save is under way; waiting for it to end";
    uint8_t column = CursorColumn(), row = CursorRow();
    int steps = 0;
    while (!TrySaveLock(StepMs)) {
        if (++steps == NoticeAfterSteps) {
            NormalColours();
            MoveCursor(FormColumn, QuitQuestionRow);
            WriteText(Notice);
            // The screen is drawn before every wait: a wait of nothing
            // shows the line now, not at the next key.
            WaitMs(0);
        }
        // An output of nothing, where a Ctrl+Break acts as at any other.
        WriteText("");
    }
    if (steps < NoticeAfterSteps) return;
    WriteSpaces(FormColumn, QuitQuestionRow, TextLength(Notice));
    MoveCursor(column, row);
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
    MoveCursor(FormColumn, GotoQuestionRow);
    WriteText(GotoQuestionStart);
    WriteNumberPadded(highest, GotoAnswerWidth);
    WriteText(GotoQuestionEnd);
    MoveCursor(GotoBracketColumn, GotoQuestionRow);
    WriteText(GotoAnswerBrackets);
    int k;
    do {
        HighlightColours();
        EditBuffer.Len = 0;
        PadWithSpaces(EditBuffer, GotoAnswerWidth);
        InputClass = ClassDigits;
        MoveCursor(GotoAnswerColumn, GotoQuestionRow);
        EditField(EditBuffer, true);
        NormalColours();
        k = DecimalValue(EditBuffer);
    } while (k < 1 || k > highest);
    WriteSpaces(FormColumn, GotoQuestionRow, GotoLineWidth);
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
