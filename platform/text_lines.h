// SPDX-License-Identifier: MIT
// Text broken into lines for a screen of a given width: the consoles' size
// notice, shown on whatever screen the operator has.
#pragma once

#include <string>
#include <vector>

// A blank the text is never broken at, written as a space: it holds a size
// such as "80 x 25" together, which read as "80 x" and "25" is none.
constexpr char NoBreakBlank = '\xA0';

// The text in lines of at most width columns (at least 1), broken between
// words (at spaces, not at NoBreakBlank); a word longer than a line is
// broken where the line ends.
std::vector<std::string> BrokenBetweenWords(const std::string& text, int width);

// The notice a console shows while it is smaller than the PC's screen,
// "Please make this CONSOLE at least 80 x 25 (it is C x R now).", in lines
// of at most width columns.
std::vector<std::string> SizeNoticeLines(const char* console, int columns, int rows, int width);
