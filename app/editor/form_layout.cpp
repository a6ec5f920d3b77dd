// SPDX-License-Identifier: MIT
// The form's layout checked against the record, and the values' way
// through the EditBuffer.
#include "app/editor/form_layout.h"

#include <cstring>

namespace {

// Checks at compile time that the form's lines match the record's fields, and carries field values
// into and out of EditBuffer.
constexpr bool LayoutFitsTheRecord()
{
    for (int i = 0; i < fieldCount; ++i) {
        const FormLine& line = FormLines[i];
        // ValueColumn is computed from PromptLength, so a prompt of another length would shift its
        // bracket away from the value.
        if (line.Field != i || TextLength(RecordFields[i].Prompt) != PromptLength) return false;
    }
    return TextLength(RecordCorrectPrompt) == PromptLength;
}
static_assert(LayoutFitsTheRecord(), "each form line in field order, its bracket in place");

void MoveChars(uint8_t* toLen, uint8_t* toChars, int toCapacity, int fromLen, const uint8_t* fromChars)
{
    // A longer value is cut to fit: 12 characters into a capacity of 8 store the first 8.
    int n = fromLen < toCapacity ? fromLen : toCapacity;
    std::memmove(toChars, fromChars, size_t(n));
    *toLen = uint8_t(n);
}

}  // namespace

void LoadEditBuffer(FieldValue from)
{
    MoveChars(&EditBuffer.Len, EditBuffer.Chars, Capacity(EditBuffer), from.Length, from.Chars);
}

void StoreEditBuffer(FieldText to) { MoveChars(to.Len, to.Chars, to.Capacity, EditBuffer.Len, EditBuffer.Chars); }
