// SPDX-License-Identifier: MIT
// The editor window, its two loops and the command bar.
#include "app/record_editor.h"

#include "app/config_file.h"
#include "platform/console.h"
#include "toolkit/toolkit.h"

EditText EditBuffer;
EditorCommand SelectedCommand = cmdEdit;
// Tells RunEditor why the command loop ended: set by EditRecord, it leads to EnterRecord; a
// confirmed quit leaves it false.
bool EditRequested = false;
bool QuitConfirmed = false;
// Set by EnterField when a required field is left empty; AskRecordCorrect then takes the answer as
// "n", whatever was typed.
bool FieldLeftEmpty = false;
bool LeaveCommandLoop = false;

namespace {

// Dx and Dy are offsets from the window's origin. Both labels of a command need the same length,
// because highlighting simply writes one over the other.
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

// The order of these values is the column order of NavigationTable's rows.
enum Direction : uint8_t { goLeft, goRight, goUp, goDown };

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

struct FormLine {
    uint8_t Dy;
    const char* Text;
};

// The opening bracket is each line's 33rd character: the values start at
// EditorX + 38, and each bracket holds exactly its field's capacity.
constexpr FormLine FormLines[] = {
    {9, "BBS MASTER FILE PATH? ========> [                                ]"},
    {10, "BBS MASTER FILE NAME? ========> [            ]"},
    {11, "BBS SWAP FILE PATH? ==========> [                                ]"},
    {12, "BBS SWAP FILE NAME? ==========> [        ]"},
    {13, "NUMBER OF FILES TO SWAP? =====> [  ]"},
    {14, "TIE CURRENT FILE TO LAST? ====> [ ]"},
    {16, "Is the above record correct? => [ ]"},
};

void WriteAt(uint8_t dx, uint8_t dy, const char* text)
{
    MoveCursor(uint8_t(EditorX + dx), uint8_t(EditorY + dy));
    WriteText(text);
}

void WriteLabel(EditorCommand command, bool highlighted)
{
    const CommandLabel& label = CommandBar[command];
    WriteAt(label.Dx, label.Dy, highlighted ? label.HighlightedLabel : label.Label);
}

void DrawEditorWindow()
{
    WinLeft = EditorX;
    WinTop = EditorY;
    WinRight = EditorRight;
    WinBottom = EditorBottom;
    NormalColours();
    DrawWindow(ColourDisplay);
    WriteAt(5, 1, "You must enter the FULL path on both path lines.");
    WriteAt(5, 2, "You must enter the FULL FileName.ext for BBS master file.");
}

void WriteCounters()
{
    WriteAt(5, 4, "Record Number = ");
    WriteNumberPadded(CurrentRecord, 2);
    WriteAt(30, 4, "Total Number of Records = ");
    WriteNumberPadded(RecordCount, 2);
}

// Expects the normal colours on entry and leaves them set. It highlights edit without looking at
// SelectedCommand, so RedrawEditor has to set that to cmdEdit as well.
void WriteCommandBar()
{
    WriteLabel(cmdPrior, false);
    HighlightColours();
    WriteLabel(cmdEdit, true);
    NormalColours();
    constexpr EditorCommand rest[] = {cmdNext, cmdSaveQuit, cmdDelete, cmdGoto, cmdInsert};
    for (EditorCommand command : rest) WriteLabel(command, false);
}

// The target of a key, or SelectedCommand when the key moves nothing;
// beeps for every key without a meaning here.
EditorCommand TargetOf(const KeyEvent& key, bool& chosen)
{
    // Enter alone sets this, so a caller can tell a choice from a key that leaves the selection
    // where it is.
    chosen = false;
    if (key.Extended) {
        switch (key.Code) {
        case kcLeft:
            return NavigationTable[SelectedCommand][goLeft];
        case kcRight:
            return NavigationTable[SelectedCommand][goRight];
        case kcUp:
            return NavigationTable[SelectedCommand][goUp];
        case kcDown:
            return NavigationTable[SelectedCommand][goDown];
        default:
            Beep();
            return SelectedCommand;
        }
    }
    if (key.Code == kcEnter) {
        chosen = true;
        return SelectedCommand;
    }
    // Esc moves the highlight to save & quit but does not run it; Enter must follow.
    if (key.Code == kcEsc) return cmdSaveQuit;
    Beep();
    return SelectedCommand;
}

}  // namespace

// With 1 record stored, slot 1 advances to slot 2, the place for a new record, and stays there
// until the count grows. With 3 stored, slot 3 stays.
void AdvanceRecord()
{
    int limit = CurrentRecord + 1;
    if (limit > MaxRecords) limit = MaxRecords;
    if (limit > RecordCount + 1) limit = RecordCount + 1;
    if (CurrentRecord < limit) ++CurrentRecord;
}

void RedrawEditor()
{
    CursorHidden();
    NormalColours();
    WriteCounters();
    WriteCommandBar();
    for (const FormLine& line : FormLines) WriteAt(5, line.Dy, line.Text);
    // The values go on after the form lines, whose blank brackets would otherwise wipe them. For a
    // slot behind the stored records this also writes to RecordTable, not just to the screen.
    ShowRecord();
    SelectedCommand = cmdEdit;
}

EditorCommand ChooseCommand()
{
    for (;;) {
        while (!KeyWaiting()) {}
        KeyEvent key = ReadKeyEvent();
        bool chosen;
        EditorCommand target = TargetOf(key, chosen);
        if (chosen) return SelectedCommand;
        // Nothing moved, as with Up on save & quit, so the bar needs no repainting.
        if (target == SelectedCommand) continue;
        NormalColours();
        // The old label is restored while SelectedCommand still names it; the variable changes
        // last.
        WriteLabel(SelectedCommand, false);
        HighlightColours();
        WriteLabel(target, true);
        SelectedCommand = target;
    }
}

void RunEditor()
{
    DrawEditorWindow();
    // Slot 0 stands before the first record, so the first AdvanceRecord lands on slot 1, even with
    // no records stored.
    CurrentRecord = 0;
    QuitConfirmed = false;
    do {
        // Both flags are cleared on each pass: a stale EditRequested would open the form again
        // after a confirmed quit, and a stale FieldLeftEmpty would reject the next record.
        EditRequested = false;
        FieldLeftEmpty = false;
        // After an accepted record this moves on to the next slot. After a "no", AskRecordCorrect
        // has stepped back by one, so the same slot returns.
        AdvanceRecord();
        do {
            LeaveCommandLoop = false;
            RedrawEditor();
            EditorCommand command = ChooseCommand();
            CursorNormal();
            Highlight = true;
            SetColours(TextFg, TextBg);
            RunCommand(command);
        } while (!LeaveCommandLoop);
        if (EditRequested) {
            EnterRecord();
            // With 1 record stored, accepting slot 2 raises the count to 2. A "no" has already put
            // CurrentRecord back to 1, so the count stays.
            if (CurrentRecord > RecordCount) RecordCount = CurrentRecord;
        }
    } while (!QuitConfirmed);
    CurrentRecord = RecordCount;
}

void NormalColours()
{
    Highlight = false;
    SetColours(TextFg, TextBg);
}

void HighlightColours()
{
    Highlight = true;
    SetColours(HiFg, HiBg);
}

// " 12" gives 12 and "-3" gives -3, but "3 " gives 0, because blanks are skipped in front and
// nowhere else. GotoRecord relies on 0 lying outside its range to ask again.
int DecimalValue(const EditText& text)
{
    int i = 0;
    while (i < text.Len && text.Chars[i] == ' ') ++i;
    bool negative = false;
    if (i < text.Len && (text.Chars[i] == '+' || text.Chars[i] == '-')) negative = text.Chars[i++] == '-';
    if (i == text.Len) return 0;
    int value = 0;
    for (; i < text.Len; ++i) {
        uint8_t ch = text.Chars[i];
        if (ch < '0' || ch > '9') return 0;
        // Growth stops at six digits, which prevents overflow: "1234567" gives 123456. Later
        // characters are still checked, so a stray letter makes the result 0.
        if (value < 100000) value = value * 10 + (ch - '0');
    }
    return negative ? -value : value;
}
