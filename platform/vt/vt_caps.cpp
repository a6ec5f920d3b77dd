// SPDX-License-Identifier: MIT
// What follows from a terminal's abilities, whichever way they were found.
#include "platform/vt/vt_caps.h"

#include <cstring>

// Decides from the capabilities and COLORTERM alone, sending nothing; the COLORTERM match is exact
// and case-sensitive.
bool DrawsDirectColour(const TerminalCaps& caps, const char* colorterm)
{
    if (caps.DirectColour) return true;
    if (colorterm == nullptr) return false;
    return std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0;
}

CornerWrite CornerWriteFor(const TerminalCaps& caps)
{
    if (!caps.AutoMargins || caps.LateWrap) return cornerPlain;
    if (!caps.MarginsOff.empty() && !caps.MarginsOn.empty()) return cornerMarginsOff;
    // Insert mode counts only when it can also be ended: smir without rmir and without ich1 gives
    // cornerUnwritten.
    if (!caps.InsertChar.empty() || (!caps.InsertOn.empty() && !caps.InsertOff.empty())) return cornerInsert;
    return cornerUnwritten;
}
