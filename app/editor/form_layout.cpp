// SPDX-License-Identifier: MIT
// A record's fields as the form's layout names them.
#include "app/editor/form_layout.h"

#include <cstring>

namespace {

template <int N>
FieldText TextOf(ShortText<N>& text)
{
    return {&text.Len, text.Chars, N};
}

constexpr bool LayoutFitsTheRecord()
{
    ConfigRecord r{};
    const int capacities[fieldCount] = {Capacity(r.MasterPath),
                                        Capacity(r.MasterName),
                                        Capacity(r.SwapPath),
                                        Capacity(r.SwapName),
                                        Capacity(r.FilesToSwap),
                                        Capacity(r.TieToLast)};
    for (int i = 0; i < fieldCount; ++i) {
        const FormLine& line = FormLines[i];
        if (line.Field != i || line.Width != capacities[i] || TextLength(line.Prompt) != PromptLength) return false;
    }
    return TextLength(RecordCorrectPrompt) == PromptLength;
}
static_assert(LayoutFitsTheRecord(), "each form line in field order, as wide as its field, its bracket in place");

void MoveChars(uint8_t* toLen, uint8_t* toChars, int toCapacity, int fromLen, const uint8_t* fromChars)
{
    int n = fromLen < toCapacity ? fromLen : toCapacity;
    std::memmove(toChars, fromChars, size_t(n));
    *toLen = uint8_t(n);
}

int SignificantLength(FieldText text) { return *text.Len < text.Capacity ? *text.Len : text.Capacity; }

}  // namespace

FieldText FieldOf(ConfigRecord& record, RecordField field)
{
    switch (field) {
    case fieldMasterPath:
        return TextOf(record.MasterPath);
    case fieldMasterName:
        return TextOf(record.MasterName);
    case fieldSwapPath:
        return TextOf(record.SwapPath);
    case fieldSwapName:
        return TextOf(record.SwapName);
    case fieldFilesToSwap:
        return TextOf(record.FilesToSwap);
    case fieldTieToLast:
    case fieldCount:
        break;
    }
    return TextOf(record.TieToLast);
}

void CopyField(FieldText to, FieldText from)
{
    MoveChars(to.Len, to.Chars, to.Capacity, SignificantLength(from), from.Chars);
}

void LoadEditBuffer(FieldText from)
{
    MoveChars(&EditBuffer.Len, EditBuffer.Chars, Capacity(EditBuffer), SignificantLength(from), from.Chars);
}

void StoreEditBuffer(FieldText to) { MoveChars(to.Len, to.Chars, to.Capacity, EditBuffer.Len, EditBuffer.Chars); }
