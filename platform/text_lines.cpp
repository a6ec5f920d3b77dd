// SPDX-License-Identifier: MIT
#include "platform/text_lines.h"

// Fills lines greedily, word by word; empty text still gives one empty line, and a width below 1
// counts as 1.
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
        if (!line.empty() && int(line.size() + 1 + word.size()) > width)
            lines.emplace_back();
        else if (!line.empty())
            line += ' ';
        for (char ch : word) {
            // Tested before adding, so a word that just fills the line starts no empty one after
            // it.
            if (int(lines.back().size()) == width) lines.emplace_back();
            lines.back() += ch;
        }
    }
    return lines;
}
