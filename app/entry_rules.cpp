// SPDX-License-Identifier: MIT
#include "app/entry_rules.h"

#include "toolkit/toolkit.h"

// Corrects a field's value as the entry does, and judges a stored value by running that same
// correction on a copy, so both follow one set of rules. A character outside the class is reported
// before the correction is tried.
static_assert(MostFilesToSwap >= 0 && MostFilesToSwap <= 9, "the highest count is written as one digit");

void ApplyEntryRule(int number, int f, EditText& value)
{
    switch (RecordFields[f].Rule) {
    case ruleEndsEntryWhenEmpty:
    case ruleMarksEmpty:
        break;
    case ruleAtMostFiveFiles:
        // An empty or non-numeric text counts as 0 here, so it passes the limit and stays as it
        // is.
        if (DecimalValue(value) > MostFilesToSwap) {
            value.Len = 0;
            Append(value, uint8_t('0' + MostFilesToSwap));
        }
        break;
    case ruleYesOrNo:
        // Only "y" ties; a value kept from a file the program did not write
        // becomes "n" like an empty one.
        Assign(value, number != 1 && (Equals(value, "Y") || Equals(value, "y")) ? "y" : "n");
        break;
    }
}

FieldProblem JudgeField(int number, const ConfigRecord& record, int f)
{
    const FieldDefinition& field = RecordFields[f];
    FieldValue value = ValueOf(record, f);
    for (int i = 0; i < value.Length; ++i)
        if (!InClass(field.Class, value.Chars[i])) return {rbCharacters, i};
    EditText entered;
    entered.Len = value.Length;
    for (int i = 0; i < value.Length; ++i) entered.Chars[i] = value.Chars[i];
    ApplyEntryRule(number, f, entered);
    bool same = entered.Len == value.Length;
    for (int i = 0; same && i < value.Length; ++i) same = entered.Chars[i] == value.Chars[i];
    if (same) return {rbNone, 0};
    if (field.Rule == ruleAtMostFiveFiles) return {rbAtMostFive, 0};
    // "y" is a tie word that record 1 alone may not hold.
    bool tied = value.Length == 1 && value.Chars[0] == 'y';
    // A "Y" that passed the class check ends as rbYesOrNo, since the correction never leaves it as
    // it is.
    return {tied ? rbFirstTied : rbYesOrNo, 0};
}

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
        // A blank behind the digits makes the whole text 0 as well.
        if (ch < '0' || ch > '9') return 0;
        // From 100000 on, digits are still checked but no longer added, so a long text cannot
        // overflow: "1234567" gives 123456.
        if (value < 100000) value = value * 10 + (ch - '0');
    }
    return negative ? -value : value;
}
