// SPDX-License-Identifier: MIT
#include "platform/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Breaks the size notice at three widths and rejoins the lines to show no text is lost, then
// checks how an overlong word is cut.
TEST(TextLines, NoticeBrokenBetweenWordsWithinTheWindow)
{
    const std::string notice = "Please make this console window at least 80 x 25 (it is 60 x 20 now).";
    // Width 7 just holds the longest word, "console"; at 6 it would be cut and the rejoined text
    // would differ.
    for (int width : {59, 20, 7}) {
        std::vector<std::string> lines = BrokenBetweenWords(notice, width);
        std::string joined;
        for (const std::string& line : lines) {
            EXPECT_LE(int(line.size()), width) << line;
            EXPECT_FALSE(line.empty());
            joined += (joined.empty() ? "" : " ") + line;
        }
        // Broken only at blanks while every word fits: nothing lost or added.
        EXPECT_EQ(joined, notice) << width;
    }
    // "gh" stays alone because "gh ij" needs 5 columns.
    EXPECT_EQ(BrokenBetweenWords("abcdefgh ij", 3), (std::vector<std::string>{"abc", "def", "gh", "ij"}));
}

}  // namespace
