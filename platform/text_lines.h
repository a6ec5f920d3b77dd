// SPDX-License-Identifier: MIT
// Text broken into lines for a screen of a given width: the consoles' size
// notice, shown on whatever screen the operator has.
#pragma once

#include <string>
#include <vector>

// The text in lines of at most width columns (at least 1), broken between
// words; a word longer than a line is broken where the line ends.
std::vector<std::string> BrokenBetweenWords(const std::string& text, int width);
