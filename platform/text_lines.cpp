// SPDX-License-Identifier: MIT
#include "platform/text_lines.h"

#include <cstdio>

// Fills lines greedily, word by word; empty text still gives one empty line.
std::vector<std::string> BrokenBetweenWords(const std::string& text, int width)
{
    if (width < 1) width = 1;
    std::vector<std::string> lines(1);
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(i, end - i);
        i = end + 1;
        std::string& line = lines.back();
        // The 1 counts the joining space: at width 10, "Please" (6) and "make" (4) need 11, so
        // "make" starts a new line.
        if (!line.empty() && int(line.size() + 1 + word.size()) > width)
            lines.emplace_back();
        else if (!line.empty())
            line += ' ';
        // emplace_back may move the strings and leave line dangling, hence lines.back() from here
        // on.
        for (char ch : word) {
            if (int(lines.back().size()) == width) lines.emplace_back();
            // Turned into a space only now, after the search for breaks has passed over it.
            lines.back() += ch == NoBreakBlank ? ' ' : ch;
        }
    }
    return lines;
}

std::vector<std::string> SizeNoticeLines(const char* console, int columns, int rows, int width)
{
    const char b = NoBreakBlank;
    // A long console name cuts the notice at 127 characters.
    char text[128];
    std::snprintf(text,
                  sizeof text,
                  "Please make this %s at least 80%cx%c25 (it is %d%cx%c%d now).",
                  console,
                  b,
                  b,
                  columns,
                  b,
                  b,
                  rows);
    return BrokenBetweenWords(text, width);
}
