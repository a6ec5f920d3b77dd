// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/memory/memory_console.h"
#include "platform/pc/pc_colours.h"
#include "tests/support/case_names.h"
#include "tests/support/console_runs.h"
#include "tests/support/pc_keys.h"
#include "toolkit/toolkit.h"

using namespace PcKeys;

namespace {

// Edits a field on an in-memory console from queued keys, then compares the text, cursor, tones,
// unread keys and screen cells with what a table row expects. EditField takes its character class,
// position and colours from shared state, so the tests set InputClass, the cursor and, for the
// colour check, the foreground and background before calling it. Two single tests cover the cursor
// shape in insert mode and the colours of the field. The last two call InClass and ConvertReal
// directly and need no console.
constexpr int FieldColumn = 10;
constexpr int FieldRow = 5;

struct EditCase {
    const char* Name;
    std::string Initial;  // the buffer as the caller fills it, width = its length
    uint8_t Class;
    // False makes the edit return as soon as the last cell is filled; true keeps it going until a
    // key ends it.
    bool Stay;
    std::string Keys;
    std::string Result;
    // May equal the width: after Backspace and "x" in a full field of 5 the cursor rests at 5,
    // just behind the last cell.
    int CursorPos;  // cursor column after the call, as an offset from the field
    size_t Beeps;
    // Keys still queued on return. With Stay false, "abc" fills a width of 3 and the Enter behind
    // it stays unread, hence 1.
    size_t KeysLeft;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the bytes of
// the struct.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.Name; }

std::string ResultOf(const EditText& t) { return std::string(reinterpret_cast<const char*>(t.Chars), t.Len); }

void RunEdit(const EditCase& c)
{
    // Beeps and KeysLeft are compared as totals, so nothing may carry over from the case before.
    MemoryConsole::Reset();
    ColourDisplay = true;
    MemoryConsole::QueueKeys(c.Keys);
    EditText buffer;
    Assign(buffer, c.Initial.c_str());
    InputClass = c.Class;
    MoveCursor(FieldColumn, FieldRow);
    RunResult run = RunHere([&] { EditField(buffer, c.Stay); });
    // Running out of keys means the edit never returned by itself, so the checks below would look
    // at a half-finished state; ASSERT leaves the function here.
    ASSERT_FALSE(run.KeysExhausted) << c.Name << ": the edit did not end\n" << MemoryConsole::Dump();
    EXPECT_EQ(ResultOf(buffer), c.Result) << c.Name;
    EXPECT_EQ(CursorColumn(), FieldColumn + c.CursorPos) << c.Name;
    EXPECT_EQ(CursorRow(), FieldRow) << c.Name;
    EXPECT_EQ(MemoryConsole::Tones().size(), c.Beeps) << c.Name;
    EXPECT_EQ(MemoryConsole::KeysLeft(), c.KeysLeft) << c.Name;
    // The screen shows the result padded to the full width: "ac" in a field of 5 must appear as
    // "ac" and three spaces, which also catches characters left behind by a deletion.
    std::string shown = c.Result;
    shown.resize(c.Initial.size(), ' ');
    EXPECT_EQ(MemoryConsole::RowText(FieldRow, FieldColumn, FieldColumn + int(c.Initial.size()) - 1), shown) << c.Name;
    EXPECT_EQ(MemoryConsole::CellAt(FieldColumn - 1, FieldRow).Char, ' ') << c.Name << ": wrote left of the field";
    EXPECT_EQ(MemoryConsole::CellAt(FieldColumn + int(c.Initial.size()), FieldRow).Char, ' ')
        << c.Name << ": wrote right of the field";
    // Some cases, such as "insert inserts", end with insert mode still on, so this also proves
    // that its cursor shape is undone.
    EXPECT_EQ(PcScreen.CursorStart, 6) << c.Name << ": the cursor must be normal on return";
}

// The cursor starts behind the text. In "full field refuses in overwrite too", "x" beeps at offset
// 5, Left moves to 4 and "y" beeps there as well, giving 2 beeps and an unchanged text. For
// ClassReal, Enter on "1e" beeps, cuts the text to "1" and goes on, so a second Enter is needed to
// end.
const EditCase EditCases[] = {
    {"blank field, Enter", "     ", ClassPrintable, true, Enter, "", 0, 0, 0},
    {"typed behind the text", "ab   ", ClassDosName, true, "c" + Enter, "abc", 3, 0, 0},
    {"overwrite replaces", "abc  ", ClassDosName, true, Left + Left + "x" + Enter, "axc", 2, 0, 0},
    {"insert inserts", "abc  ", ClassDosName, true, Left + Left + Ins + "x" + Enter, "axbc", 2, 0, 0},
    {"full field refuses in overwrite too", "abcde", ClassDosName, true, "x" + Left + "y" + Enter, "abcde", 4, 2, 0},
    {"backspace makes room", "abcde", ClassDosName, true, Backspace + "x" + Enter, "abcdx", 5, 0, 0},
    {"right behind text beeps without space", "ab   ", ClassDigits, true, Right + Enter, "ab", 2, 1, 0},
    {"right behind text appends a space in class 4",
     "ab   ",
     ClassPrintable,
     true,
     Right + Right + Enter,
     "ab  ",
     4,
     0,
     0},
    {"right at the field end", "ab", ClassPrintable, true, Right + Enter, "ab", 2, 1, 0},
    {"esc keeps the changes", "ab   ", ClassDosName, true, "c" + Esc, "abc", 3, 0, 0},
    {"width 0 takes nothing", "", ClassPrintable, true, "x" + Right + Enter, "", 0, 2, 0},
    {"fill ends the edit when not staying", "   ", ClassPrintable, false, "abc" + Enter, "abc", 3, 0, 1},
    {"fill does not end it when staying", "   ", ClassPrintable, true, "abc" + Enter, "abc", 3, 0, 0},
    {"character outside the class", "  ", ClassDigits, true, "a1" + Enter, "1", 1, 1, 0},
    {"yes/no class", " ", ClassYesNo, true, "xY" + Enter, "Y", 1, 1, 0},
    {"del behind the text beeps", "abc  ", ClassDosName, true, Del + Enter, "abc", 3, 1, 0},
    {"del under the cursor", "abc  ", ClassDosName, true, Left + Left + Del + Enter, "ac", 1, 0, 0},
    {"backspace and left at the first cell", "     ", ClassDosName, true, Backspace + Left + Enter, "", 0, 2, 0},
    {"keys without an action",
     "ab   ",
     ClassDosName,
     true,
     Home + End + Up + Down + F1 + ShiftTab + Tab + "\x01" + Enter,
     "ab",
     2,
     8,
     0},
    {"trailing spaces of the value go", "a  b  ", ClassPrintable, true, Enter, "a  b", 4, 0, 0},
    {"overwrite behind the text appends", "ab   ", ClassDosName, true, "cd" + Enter, "abcd", 4, 0, 0},
    {"ins twice is overwrite again",
     "abc  ",
     ClassDosName,
     true,
     Left + Left + Ins + Ins + "x" + Enter,
     "axc",
     2,
     0,
     0},
    {"real: empty ignores enter and esc", "    ", ClassReal, true, Enter + Esc + "1" + Enter, "1", 1, 0, 0},
    {"real: a number ends at once", "    ", ClassReal, true, "12.5" + Enter, "12.5", 4, 0, 0},
    {"real: a stub exponent is cut, enter goes on", "    ", ClassReal, true, "1e" + Enter + Enter, "1", 1, 1, 0},
    {"real: esc ends with the corrected text", "    ", ClassReal, true, "+-5" + Esc, "+5", 2, 1, 0},
    {"real: esc on a text that corrects to empty goes on",
     "    ",
     ClassReal,
     true,
     "+" + Esc + "7" + Esc,
     "7",
     1,
     1,
     0},
    {"real: the offending character inside", "     ", ClassReal, true, "1.5.2" + Left + Left + Esc, "1.52", 3, 1, 0},
};

class EditFieldTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditFieldTest, Edits) { RunEdit(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, EditFieldTest, ::testing::ValuesIn(EditCases), CaseName);

TEST(EditField, InsertModeShowsTheBlockCursor)
{
    MemoryConsole::Reset();
    ColourDisplay = true;
    // No key that ends the edit is queued, so the run stops while insert mode is on. With Enter
    // added, the cursor would be back to its normal start line, 6, before it could be checked.
    MemoryConsole::QueueKeys(Ins);
    EditText buffer;
    Assign(buffer, "   ");
    InputClass = ClassPrintable;
    MoveCursor(FieldColumn, FieldRow);
    RunResult run = RunHere([&] { EditField(buffer, true); });
    EXPECT_TRUE(run.KeysExhausted);
    EXPECT_EQ(PcScreen.CursorStart, 0);
    EXPECT_EQ(PcScreen.CursorEnd, 7);
}

TEST(EditField, DrawsTheValueInTheCallersColours)
{
    MemoryConsole::Reset();
    MemoryConsole::QueueKeys(Enter);
    SetForeground(14);
    SetBackground(4);
    EditText buffer;
    Assign(buffer, "ab  ");
    InputClass = ClassDosName;
    MoveCursor(FieldColumn, FieldRow);
    RunHere([&] { EditField(buffer, true); });
    // Covers all four cells, though the text fills two: the padding must carry the colours too.
    for (int c = FieldColumn; c < FieldColumn + 4; ++c)
        EXPECT_EQ(MemoryConsole::CellAt(c, FieldRow).Attr, MakeAttr(colourYellow, colourRed, false)) << c;
}

TEST(CharClasses, HoldTheirCharacters)
{
    struct ClassSize {
        uint8_t Class;
        int Size;
        const char* Samples;  // members
        const char* Outsiders;
    };
    const ClassSize sizes[] = {
        {ClassDigits, 10, "0123456789", "+-. a"},
        {ClassSignedDigits, 12, "+-09", ". e"},
        {ClassReal, 15, "+-.09Ee", " ,dx"},
        {ClassPrintable, 95, " ~!aZ", "\x7f\x1f"},
        {ClassHex, 22, "09afAF", "gG "},
        {ClassDosName, 79, "!#$%&'()-.09@AZ^_`az{}~", " \"*+,/:;<=>?[\\]|"},
        {ClassPath, 81, ":\\aZ!", "*? /"},
        {ClassWildcardPath, 83, "*?:\\a", " /"},
        {ClassYesNo, 4, "NYny", "xX1 "},
    };
    // The count catches extra or missing characters that the samples do not name, and the samples
    // catch a wrong set of the right size. ClassReal, for instance, has 10 digits plus "+", "-",
    // ".", "E" and "e", which makes 15.
    for (const ClassSize& s : sizes) {
        int count = 0;
        // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would
        // never end.
        for (int ch = 0; ch <= 255; ++ch) count += InClass(s.Class, uint8_t(ch)) ? 1 : 0;
        EXPECT_EQ(count, s.Size) << "class " << int(s.Class);
        for (const char* p = s.Samples; *p; ++p) EXPECT_TRUE(InClass(s.Class, uint8_t(*p))) << int(s.Class) << *p;
        for (const char* p = s.Outsiders; *p; ++p) EXPECT_FALSE(InClass(s.Class, uint8_t(*p))) << int(s.Class) << *p;
    }
}

TEST(ConvertReal, ReportsThePositionThatDoesNotFit)
{
    struct Case {
        const char* Text;
        // 0 when the whole text is a number, otherwise the position, counted from 1, of the first
        // character that does not fit: the second point of "1.5.2" gives 4. A text that stops too
        // early gives its length plus 1, so "1e" gives 3 and the empty text 1.
        int Result;
    };
    const Case cases[] = {
        {"12.5", 0},
        {"-3", 0},
        {"+1e-5", 0},
        {"  7", 0},
        {"1E10", 0},
        {"", 1},
        {"+", 2},
        {"1e", 3},
        {"1e+", 4},
        {"1.", 3},
        {".5", 1},
        {"1.5.2", 4},
        {"+-5", 2},
        {"12a", 3},
        {"  ", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertReal(reinterpret_cast<const uint8_t*>(c.Text), int(std::strlen(c.Text))), c.Result) << c.Text;
}

}  // namespace
