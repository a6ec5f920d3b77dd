// SPDX-License-Identifier: MIT
// Code page 437, the PC's character set, against Unicode. The screen model
// keeps CP437 bytes; the terminal console translates at the edge, the key
// decoder uses the reverse table for UTF-8 input, and the program's listings
// of a configuration show its bytes with the same glyphs.
#pragma once

#include <cstdint>

// The glyph the PC shows for each code, 0x01-0x1F and 0x7F included (the
// smileys, card suits, arrows, house). 0x00 shows as a blank.
char32_t Cp437Glyph(uint8_t ch);

// The CP437 code that shows this glyph, or -1 when CP437 has none. Plain
// ASCII maps to itself; U+0020 maps to 0x20, never to 0x00.
int UnicodeToCp437(char32_t glyph);

// The byte to send for a code to a terminal that takes CP437 bytes. Controls
// (0x00-0x1F, 0x7F) and 0x80-0x9F, which terminals in 8-bit mode read as C1
// controls (0x9B is CSI), become a printable ASCII look-alike.
uint8_t Cp437TerminalByte(uint8_t ch);

// UTF-8 encoding of a glyph into out (at least 4 bytes); returns the length.
int EncodeUtf8(char32_t glyph, char* out);
