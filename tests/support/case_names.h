// SPDX-License-Identifier: MIT
// Names for the cases of a parameterised test, taken from a text member of
// the case, for the last argument of INSTANTIATE_TEST_SUITE_P:
//   INSTANTIATE_TEST_SUITE_P(Files, LoadTest, ValuesIn(LoadCases), CaseName);
// Every character a test name cannot hold (all but letters and digits)
// becomes '_'.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

inline std::string TestNameFrom(std::string_view text)
{
    std::string testName(text);
    for (char& ch : testName)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return testName;
}

// Each case named after its Name member.
inline constexpr auto CaseName = [](const auto& info) { return TestNameFrom(info.param.Name); };

// Each case named after another text member: CaseNameFrom<&TermCase::Term>.
template <auto Member>
inline constexpr auto CaseNameFrom = [](const auto& info) { return TestNameFrom(info.param.*Member); };
