// SPDX-License-Identifier: MIT
// The editor window, its two loops and the command bar.
#include "app/config_store.h"
#include "app/editor/editor.h"
#include "app/editor/form_layout.h"
#include "app/editor/record_commands.h"
#include "app/editor/record_entry.h"
#include "app/editor/record_form.h"
#include "platform/console.h"
#include "toolkit/toolkit.h"

namespace {

// Draws the window once, then runs two nested loops over it: each outer pass steps to a record,
// and each inner pass redraws, waits for a choice and runs it. Commands answer through the shared
// flags, which end the inner loop, start the field entry or end the editor. A redraw leaves the
// edit command lit both on screen and in SelectedCommand, so ChooseCommand can move the highlight
// by repainting two labels.
struct CommandLabel {
    const char* Label;
    const char* HighlightedLabel;
    uint8_t Dx, Dy;
};

// Indexed by EditorCommand. The save command reads differently while
// highlighted; users know the bar by it.
constexpr CommandLabel CommandBar[] = {
    {"", "", 0, 0},
    {"[ prior record ]", "[ prior record ]", 5, 6},
    {"[ edit record ]", "[ edit record ]", 23, 6},
    {"[ next record ]", "[ next record ]", 41, 6},
    {"[ save & quit ]", "[ quit & save ]", 59, 6},
    {"[ delete record ]", "[ delete record ]", 5, 7},
    {"[ goto record # ]", "[ goto record # ]", 23, 7},
    {"[ insert record ]", "[ insert record ]", 41, 7},
};

// The values are column indices into NavigationTable, so their order must match the entries in its
// rows. From prior record, dirLeft gives save & quit, dirRight gives edit, and both vertical keys
// give delete.
enum Direction : uint8_t { dirLeft, dirRight, dirUp, dirDown };

// Left and Right cycle within a row; Up and Down switch rows in the same
// column, and save & quit, with nothing below it, stays.
constexpr EditorCommand NavigationTable[][4] = {
    {cmdEdit, cmdEdit, cmdEdit, cmdEdit},
    {cmdSaveQuit, cmdEdit, cmdDelete, cmdDelete},
    {cmdPrior, cmdNext, cmdGoto, cmdGoto},
    {cmdEdit, cmdSaveQuit, cmdInsert, cmdInsert},
    {cmdNext, cmdPrior, cmdSaveQuit, cmdSaveQuit},
    {cmdInsert, cmdGoto, cmdPrior, cmdPrior},
    {cmdDelete, cmdInsert, cmdEdit, cmdEdit},
    {cmdGoto, cmdDelete, cmdNext, cmdNext},
};

// The two help lines, written once, and the two counters, on every pass.
constexpr uint8_t HelpRow = EditorY + 1;
constexpr uint8_t CounterRow = EditorY + 4;
constexpr uint8_t RecordCounterColumn = FormColumn;
constexpr uint8_t TotalCounterColumn = EditorX + 30;
constexpr int CounterWidth = 2;

void WriteAt(uint8_t column, uint8_t row, const char* text)
{
    MoveCursor(column, row);
    WriteText(text);
}

// Picks the wording only; the caller sets the colours first. Both wordings of a command have the
// same length, so one fully covers the other.
void WriteLabel(EditorCommand command, bool highlighted)
{
    const CommandLabel& label = CommandBar[command];
    WriteAt(
        uint8_t(EditorX + label.Dx), uint8_t(EditorY + label.Dy), highlighted ? label.HighlightedLabel : label.Label);
}

// The command bar waits with the cursor hidden, so where it rests shows
// nothing; resting it on the first letter of the lit command, past "[ ",
// lets a screen reader or a braille display, which follow the cursor,
// follow the highlight.
void RestCursorOn(EditorCommand command)
{
    const CommandLabel& label = CommandBar[command];
    MoveCursor(uint8_t(EditorX + label.Dx + 2), uint8_t(EditorY + label.Dy));
}

// A prompt and its field's brackets, in one write.
void WriteFormLine(uint8_t row, const char* prompt, int width)
{
    ShortText<ScreenColumns> line;
    Assign(line, prompt);
    Append(line, '[');
    // The width passed is the total line length, not the number of blanks. For the closing
    // question, 32 prompt characters and the bracket make 33, padded to 34, and the closing
    // bracket makes 35.
    PadWithSpaces(line, line.Len + width);
    Append(line, ']');
    MoveCursor(FormColumn, row);
    WriteText(line);
}

void DrawEditorWindow()
{
    // The bounds must be set before DrawWindow, which is given only the colour flag.
    WinLeft = EditorX;
    WinTop = EditorY;
    WinRight = EditorRight;
    WinBottom = EditorBottom;
    NormalColours();
    DrawWindow(ColourDisplay);
    WriteAt(FormColumn, HelpRow, "You must enter the FULL path on both path lines.");
    WriteAt(FormColumn, HelpRow + 1, "You must enter the FULL FileName.ext for BBS master file.");
}

// On the slot for a new record the first number is one above the second: with 3 records counted,
// it shows 4 against 3.
void WriteCounters()
{
    WriteAt(RecordCounterColumn, CounterRow, "Record Number = ");
    WriteNumberPadded(CurrentRecord, CounterWidth);
    WriteAt(TotalCounterColumn, CounterRow, "Total Number of Records = ");
    WriteNumberPadded(RecordCount, CounterWidth);
}

// Normal colours are set again before the remaining labels and stay in force for the form drawn
// next.
void WriteCommandBar()
{
    WriteLabel(cmdPrior, false);
    HighlightColours();
    WriteLabel(cmdEdit, true);
    NormalColours();
    constexpr EditorCommand rest[] = {cmdNext, cmdSaveQuit, cmdDelete, cmdGoto, cmdInsert};
    for (EditorCommand command : rest) WriteLabel(command, false);
}

// Rewriting the form lines blanks whatever stood in the fields before.
void WriteForm()
{
    for (const FormLine& line : FormLines)
        WriteFormLine(line.Row, RecordFields[line.Field].Prompt, RecordFields[line.Field].Capacity);
    WriteFormLine(RecordCorrectRow, RecordCorrectPrompt, RecordCorrectWidth);
}

// The target of a key, or SelectedCommand when the key moves nothing;
// beeps for every key without a meaning here.
EditorCommand TargetOf(const KeyEvent& key, bool& chosen)
{
    // Enter needs its own flag because the returned command is also SelectedCommand when a key
    // moves nothing.
    chosen = false;
    if (key.Extended) {
        switch (key.Code) {
        case kcLeft:
            return NavigationTable[SelectedCommand][dirLeft];
        case kcRight:
            return NavigationTable[SelectedCommand][dirRight];
        case kcUp:
            return NavigationTable[SelectedCommand][dirUp];
        case kcDown:
            return NavigationTable[SelectedCommand][dirDown];
        default:
            Beep();
            return SelectedCommand;
        }
    }
    if (key.Code == kcEnter) {
        chosen = true;
        return SelectedCommand;
    }
    // Esc only moves the highlight to save & quit; Enter must still choose it.
    if (key.Code == kcEsc) return cmdSaveQuit;
    Beep();
    return SelectedCommand;
}

}  // namespace

void RedrawEditor()
{
    CursorHidden();
    NormalColours();
    WriteCounters();
    WriteCommandBar();
    WriteForm();
    ShowRecord();
    SelectedCommand = cmdEdit;
    RestCursorOn(SelectedCommand);
}

EditorCommand ChooseCommand()
{
    for (;;) {
        while (!KeyWaiting()) {}
        KeyEvent key = ReadKeyEvent();
        bool chosen;
        EditorCommand target = TargetOf(key, chosen);
        if (chosen) return SelectedCommand;
        if (target == SelectedCommand) continue;
        NormalColours();
        WriteLabel(SelectedCommand, false);
        HighlightColours();
        WriteLabel(target, true);
        SelectedCommand = target;
        RestCursorOn(SelectedCommand);
    }
}

ConfigRecords RunEditor(const ConfigRecords& loaded)
{
    RecordCount = loaded.Count;
    for (int slot = 1; slot <= MaxRecords; ++slot) RecordTable[slot] = loaded.Slots[slot];
    DrawEditorWindow();
    CurrentRecord = 0;
    CommandOutcome outcome;
    do {
        AdvanceRecord();
        do {
            RedrawEditor();
            EditorCommand command = ChooseCommand();
            CursorNormal();
            Highlight = true;
            SetColours(TextFg, TextBg);
            outcome = RunCommand(command);
        } while (outcome == coNextCommand);
        if (outcome == coEnterRecord) {
            // A record not correct is shown again: the step back is undone
            // by the next pass's AdvanceRecord.
            if (EnterRecord(RecordTable[CurrentRecord], CurrentRecord) == eoNotCorrect) --CurrentRecord;
            if (CurrentRecord > RecordCount) RecordCount = CurrentRecord;
        }
    } while (outcome != coSave);
    CurrentRecord = RecordCount;
    ConfigRecords edited{};
    edited.Count = RecordCount;
    for (int slot = 1; slot <= MaxRecords; ++slot) edited.Slots[slot] = RecordTable[slot];
    return edited;
}
