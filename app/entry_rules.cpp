// SPDX-License-Identifier: MIT
#include "app/entry_rules.h"

#include "toolkit/toolkit.h"

FieldProblem JudgeField(int number, const ConfigRecord& record, int f)
{
    const FieldDefinition& field = RecordFields[f];
    FieldValue value = ValueOf(record, f);
    for (int i = 0; i < value.Length; ++i)
        if (!InClass(field.Class, value.Chars[i])) return {rbCharacters, i};
    if (field.Rule == ruleAtMostFiveFiles) {
        int files = 0;
        for (int i = 0; i < value.Length; ++i) files = files * 10 + (value.Chars[i] - '0');
        if (files > MostFilesToSwap) return {rbAtMostFive, 0};
    }
    if (field.Rule == ruleYesOrNo) {
        bool tieWord = value.Length == 1 && (value.Chars[0] == 'y' || value.Chars[0] == 'n');
        if (!tieWord) return {rbYesOrNo, 0};
        if (number == 1 && value.Chars[0] == 'y') return {rbFirstTied, 0};
    }
    return {rbNone, 0};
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
        if (ch < '0' || ch > '9') return 0;
        if (value < 100000) value = value * 10 + (ch - '0');
    }
    return negative ? -value : value;
}
