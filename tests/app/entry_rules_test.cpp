// SPDX-License-Identifier: MIT
// The entry's rule for a value and the checks' verdict on it, side by side:
// a value the checks pass is one the entry keeps as it is, and a value the
// entry corrects is refused by the rule the checks name.
#include "app/entry_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct RuleCase {
    RecordField Field;
    int Number;           // the record's number, 1 to 3
    const char* Value;    // what the field holds
    const char* Entered;  // what the entry leaves in it
    RuleBroken Broken;    // what the checks say of it
};

const RuleCase Cases[] = {
    {fieldFilesToSwap, 2, "", "", rbNone},
    {fieldFilesToSwap, 2, "5", "5", rbNone},
    {fieldFilesToSwap, 2, "05", "05", rbNone},
    {fieldFilesToSwap, 2, "6", "5", rbAtMostFive},
    {fieldFilesToSwap, 1, "99", "5", rbAtMostFive},
    // A blank is no digit: the checks refuse the character first, whatever
    // number the entry reads past it.
    {fieldFilesToSwap, 2, " 7", "5", rbCharacters},
    {fieldTieToLast, 2, "y", "y", rbNone},
    {fieldTieToLast, 2, "n", "n", rbNone},
    {fieldTieToLast, 2, "Y", "y", rbYesOrNo},
    {fieldTieToLast, 2, "N", "n", rbYesOrNo},
    {fieldTieToLast, 3, "", "n", rbYesOrNo},
    {fieldTieToLast, 1, "n", "n", rbNone},
    {fieldTieToLast, 1, "y", "n", rbFirstTied},
    {fieldTieToLast, 1, "Y", "n", rbYesOrNo},
    {fieldMasterPath, 1, "C:\\BBS", "C:\\BBS", rbNone},
    {fieldMasterPath, 1, "", "", rbNone},
    {fieldSwapName, 2, "SWAP", "SWAP", rbNone},
};

TEST(EntryRules, TheEntryKeepsWhatTheChecksPassAndCorrectsWhatTheyRefuse)
{
    for (const RuleCase& c : Cases) {
        const std::string what =
            std::string(FieldName(c.Field)) + " \"" + c.Value + "\" in record " + std::to_string(c.Number);
        EditText entered;
        Assign(entered, c.Value);
        ApplyEntryRule(c.Number, c.Field, entered);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(entered.Chars), entered.Len), c.Entered) << what;

        ConfigRecord record{};
        FieldText field = FieldOf(record, c.Field);
        *field.Len = uint8_t(std::strlen(c.Value));
        std::memcpy(field.Chars, c.Value, *field.Len);
        EXPECT_EQ(JudgeField(c.Number, record, c.Field).Broken, c.Broken) << what;
    }
}

}  // namespace
