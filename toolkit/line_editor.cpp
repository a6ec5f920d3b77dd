// SPDX-License-Identifier: MIT
// The one-line field editor and its nine character classes.
#include <array>

#include "platform/console.h"
#include "toolkit/toolkit.h"

namespace {

struct CharRange {
    uint8_t First;
    uint8_t Last;
};

using ClassSet = std::array<bool, 256>;

template <size_t N>
constexpr ClassSet MakeClass(const CharRange (&ranges)[N], const ClassSet& base = ClassSet{})
{
    ClassSet set = base;
    for (const CharRange& r : ranges)
        for (int ch = r.First; ch <= r.Last; ++ch) set[size_t(ch)] = true;
    return set;
}

constexpr CharRange DigitRanges[] = {{'0', '9'}};
constexpr CharRange SignedDigitRanges[] = {{'+', '+'}, {'-', '-'}, {'0', '9'}};
constexpr CharRange RealRanges[] = {{'+', '+'}, {'-', '.'}, {'0', '9'}, {'E', 'E'}, {'e', 'e'}};
constexpr CharRange PrintableRanges[] = {{32, 126}};
constexpr CharRange HexRanges[] = {{'0', '9'}, {'A', 'F'}, {'a', 'f'}};
// The characters DOS allows in a file name: no space, no " * + , / : ; < = > ? [ \ ] |
constexpr CharRange DosNameRanges[] = {{33, 33}, {35, 41}, {45, 46}, {48, 57}, {64, 90}, {94, 123}, {125, 126}};
constexpr CharRange PathExtraRanges[] = {{':', ':'}, {'\\', '\\'}};
constexpr CharRange WildcardExtraRanges[] = {{'*', '*'}, {'?', '?'}};
constexpr CharRange YesNoRanges[] = {{'N', 'N'}, {'Y', 'Y'}, {'n', 'n'}, {'y', 'y'}};

constexpr ClassSet DosNameSet = MakeClass(DosNameRanges);
constexpr ClassSet PathSet = MakeClass(PathExtraRanges, DosNameSet);

// Indexed by CharClass; entry 0 is unused.
constexpr ClassSet CharClasses[10] = {
    ClassSet{},
    MakeClass(DigitRanges),
    MakeClass(SignedDigitRanges),
    MakeClass(RealRanges),
    MakeClass(PrintableRanges),
    MakeClass(HexRanges),
    DosNameSet,
    PathSet,
    MakeClass(WildcardExtraRanges, PathSet),
    MakeClass(YesNoRanges),
};

// The state of one EditField call. The text itself is the buffer, so
// ContentLength is always the buffer's length.
struct LineField {
    EditText& Text;
    uint8_t FieldX;
    uint8_t FieldY;
    uint8_t FieldWidth;
    uint8_t CursorPos;
    bool InsertMode;
};

// How a key left the field: not at all, by Enter, or by Esc (the automatic
// end at a full field counts as Esc).
enum EndingKey : uint8_t { endNone, endEnter, endEsc };

void PlaceCursor(const LineField& f) { MoveCursor(uint8_t(f.FieldX + f.CursorPos), f.FieldY); }

// Blanks from the cursor up to the field's end. Bounded by the width too, so
// a field that reaches column 80 (which callers must not pass) cannot spin:
// the cursor would wrap before reaching the end column.
void FillToFieldEnd(const LineField& f)
{
    int end = f.FieldX + f.FieldWidth;
    for (int i = 0; CursorColumn() < end && i < f.FieldWidth; ++i) WriteCharPadded(' ', 0);
}

void RedrawField(const LineField& f)
{
    MoveCursor(f.FieldX, f.FieldY);
    WriteText(f.Text);
    FillToFieldEnd(f);
    PlaceCursor(f);
}

void StoreCharacter(LineField& f, uint8_t ch)
{
    if (f.InsertMode) {
        InsertAt(f.Text, f.CursorPos, ch);
        ++f.CursorPos;
        return;
    }
    if (f.Text.Len > 0) DeleteAt(f.Text, f.CursorPos);
    InsertAt(f.Text, f.CursorPos, ch);
    ++f.CursorPos;
}

void HandleExtendedKey(LineField& f, const KeyEvent& key)
{
    switch (key.Code) {
    case kcIns:
        f.InsertMode = !f.InsertMode;
        if (f.InsertMode)
            CursorBlock();
        else
            CursorNormal();
        break;
    case kcLeft:
        if (f.CursorPos > 0) {
            --f.CursorPos;
            PlaceCursor(f);
        } else {
            Beep();
        }
        break;
    case kcRight:
        if (f.CursorPos < f.FieldWidth && f.CursorPos < f.Text.Len) {
            ++f.CursorPos;
            PlaceCursor(f);
        } else if (f.CursorPos < f.FieldWidth && InClass(InputClass, ' ')) {
            // The cell already shows a blank: no redraw.
            Append(f.Text, ' ');
            ++f.CursorPos;
            PlaceCursor(f);
        } else {
            Beep();
        }
        break;
    case kcDel:
        if (f.CursorPos == f.Text.Len) {
            Beep();
        } else {
            DeleteAt(f.Text, f.CursorPos);
            RedrawField(f);
        }
        break;
    default:
        Beep();
        break;
    }
}

EndingKey HandlePlainKey(LineField& f, const KeyEvent& key, bool stay)
{
    switch (key.Code) {
    case kcBackspace:
        if (f.CursorPos == 0) {
            Beep();
        } else {
            --f.CursorPos;
            DeleteAt(f.Text, f.CursorPos);
            RedrawField(f);
        }
        return endNone;
    case kcEnter:
        return endEnter;
    case kcEsc:
        return endEsc;
    case kcSpace:
    case kcPrintable:
    case kcDigit:
        // A full field takes nothing, in overwrite mode too.
        if (f.Text.Len >= f.FieldWidth || !InClass(InputClass, key.Raw)) {
            Beep();
            return endNone;
        }
        StoreCharacter(f, key.Raw);
        RedrawField(f);
        // The automatic end behaves like Esc: it keeps the text.
        if (!stay && f.Text.Len == f.FieldWidth) return endEsc;
        return endNone;
    default:
        Beep();
        return endNone;
    }
}

}  // namespace

bool InClass(uint8_t charClass, uint8_t ch) { return charClass >= 1 && charClass <= 9 && CharClasses[charClass][ch]; }

int ConvertReal(const uint8_t* text, int length)
{
    int i = 0;
    while (i < length && text[i] == ' ') ++i;
    auto digits = [&]() {
        int start = i;
        while (i < length && text[i] >= '0' && text[i] <= '9') ++i;
        return i > start;
    };
    // Position of the offending character, counted from 1; one past the end
    // when the text stops before the number is complete.
    auto failAt = [&]() { return i + 1; };
    if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return failAt();
    if (i < length && text[i] == '.') {
        ++i;
        if (!digits()) return failAt();
    }
    if (i < length && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return failAt();
    }
    return i == length ? 0 : failAt();
}

namespace {

// The numeric test of a real-number field, run when a key ends the edit.
// Returns true when the edit may end.
bool PassesNumericTest(LineField& f, EndingKey ending)
{
    bool mayEnd = true;
    for (;;) {
        if (f.Text.Len == 0) return false;
        int position = ConvertReal(f.Text.Chars, f.Text.Len);
        if (position == 0) return mayEnd;
        bool cursorBehindText = f.CursorPos == f.Text.Len;
        // The character that does not fit goes; when the text stopped too
        // soon, its last character does.
        DeleteAt(f.Text, position <= f.Text.Len ? position - 1 : f.Text.Len - 1);
        if (cursorBehindText) f.CursorPos = f.Text.Len;
        RedrawField(f);
        Beep();
        if (ending == endEnter) mayEnd = false;
    }
}

}  // namespace

void EditField(EditText& buffer, bool stay)
{
    LineField f{buffer, CursorColumn(), CursorRow(), buffer.Len, 0, false};
    while (buffer.Len > 0 && buffer.Chars[buffer.Len - 1] == ' ') --buffer.Len;
    f.CursorPos = buffer.Len;
    if (buffer.Len > 0) WriteText(buffer);
    FillToFieldEnd(f);
    PlaceCursor(f);

    for (;;) {
        while (!KeyWaiting()) {}
        KeyEvent key = ReadKeyEvent();
        EndingKey ending = endNone;
        if (key.Extended)
            HandleExtendedKey(f, key);
        else
            ending = HandlePlainKey(f, key, stay);
        if (ending == endNone) continue;
        if (InputClass == ClassReal && !PassesNumericTest(f, ending)) continue;
        break;
    }
    CursorNormal();
}
