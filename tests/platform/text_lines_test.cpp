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

// A size is read as one: "60 x" at a line's end and "20 now)." on the next
// is no size at all. Every width from the longest word up, for each console.
TEST(TextLines, TheSizeNoticeKeepsEachSizeOnOneLine)
{
    for (const char* console : {"terminal", "console window"})
        for (int columns = 9; columns < 80; ++columns) {
            const int width = columns - 1;
            std::vector<std::string> lines = SizeNoticeLines(console, columns, 20, width);
            const std::string size = std::to_string(columns) + " x 20";
            std::string joined;
            for (const std::string& line : lines) {
                EXPECT_LE(int(line.size()), width) << line;
                joined += (joined.empty() ? "" : " ") + line;
            }
            EXPECT_EQ(joined,
                      std::string("Please make this ") + console + " at least 80 x 25 (it is " + size + " now).")
                << width;
            int whole = 0;
            for (const std::string& line : lines)
                whole += int(line.find("80 x 25") != std::string::npos) + int(line.find(size) != std::string::npos);
            EXPECT_EQ(whole, 2) << console << ", " << width << " columns: " << ::testing::PrintToString(lines);
        }
}

}  // namespace
