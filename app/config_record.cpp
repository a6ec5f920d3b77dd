// SPDX-License-Identifier: MIT
// A record's fields reached through the one table.
#include "app/config_record.h"

#include <cstring>

// Finds a field by adding its RecordFields offset to the record's address, so no function here
// needs code per field. FieldOf gives the stored length byte for writing, unchecked; ValueOf caps
// what it reads, and CopyRecord joins the two.
FieldText FieldOf(ConfigRecord& record, RecordField field)
{
    const FieldDefinition& definition = RecordFields[field];
    uint8_t* at = reinterpret_cast<uint8_t*>(&record) + definition.Offset;
    return {at, at + 1, definition.Capacity};
}

FieldValue ValueOf(const ConfigRecord& record, int field)
{
    const FieldDefinition& definition = RecordFields[field];
    const uint8_t* at = reinterpret_cast<const uint8_t*>(&record) + definition.Offset;
    uint8_t length = at[0] < definition.Capacity ? at[0] : definition.Capacity;
    return {length, at + 1};
}

void CopyField(FieldText to, FieldValue from)
{
    int n = from.Length < to.Capacity ? from.Length : to.Capacity;
    // Characters past n keep their old bytes: 12 characters copied into SwapName leave its first
    // 8.
    std::memmove(to.Chars, from.Chars, size_t(n));
    *to.Len = uint8_t(n);
}

void ClampLengths(ConfigRecord& record)
{
    for (int f = 0; f < fieldCount; ++f) {
        FieldText field = FieldOf(record, RecordField(f));
        // Needs FieldOf, since ValueOf would hide the excess: a stored 200 in SwapName becomes 8.
        if (*field.Len > field.Capacity) *field.Len = uint8_t(field.Capacity);
    }
}

void EmptyRecord(ConfigRecord& record)
{
    for (int f = 0; f < fieldCount; ++f) *FieldOf(record, RecordField(f)).Len = 0;
}

void CopyRecord(ConfigRecord& to, const ConfigRecord& from)
{
    for (int f = 0; f < fieldCount; ++f) CopyField(FieldOf(to, RecordField(f)), ValueOf(from, f));
}

int FieldByName(const char* name, size_t length)
{
    for (int f = 0; f < fieldCount; ++f) {
        const char* known = RecordFields[f].Name;
        // Without the length test, "Master" would match MasterPath; name needs no terminating
        // zero.
        if (std::strlen(known) == length && std::strncmp(known, name, length) == 0) return f;
    }
    return -1;
}

// Unchecked: FieldByName's -1 must not reach here.
const char* FieldName(int field) { return RecordFields[field].Name; }
