// SPDX-License-Identifier: MIT
// CP437 codes to the VT100 line-drawing set and to ASCII look-alikes.
#include "platform/pc/ascii_glyphs.h"

#include <cstring>

#include "platform/pc/cp437.h"

namespace {

// What the PC shows at 0xA0-0xFF, in ASCII. 0x00-0x9F are the console's
// stand-ins for a CP437 terminal (Cp437TerminalByte), ASCII already.
constexpr char HighLookAlikes[96 + 1] =
    "aiounNao?--%%!<>"   // A0-AF: accented vowels, ordinals, halves, guillemets
    "###|++++++|+++++"   // B0-BF: shades, then single and double lines
    "++++-++++++++-++"   // C0-CF
    "+++++++++++#####"   // D0-DF: lines, then the full and half blocks
    "aBGpSsutFOOd8oen"   // E0-EF: Greek and the maths signs
    "=+><()/~o..vn2# ";  // F0-FF: down to the no-break space

// The VT100 alternate-set letter that draws a CP437 code (ncurses' ACS_*
// names in the comments); 0 where it has none. Double and mixed lines take
// the single line of the same shape.
struct AcsEntry {
    uint8_t Code;
    char Letter;
};
constexpr AcsEntry AcsLetters[] = {
    {0xB3, 'x'}, {0xBA, 'x'},                                                      // ACS_VLINE
    {0xC4, 'q'}, {0xCD, 'q'},                                                      // ACS_HLINE
    {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xD6, 'l'},                            // ACS_ULCORNER
    {0xBF, 'k'}, {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'},                            // ACS_URCORNER
    {0xC0, 'm'}, {0xC8, 'm'}, {0xD4, 'm'}, {0xD3, 'm'},                            // ACS_LLCORNER
    {0xD9, 'j'}, {0xBC, 'j'}, {0xBE, 'j'}, {0xBD, 'j'},                            // ACS_LRCORNER
    {0xC3, 't'}, {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'},                            // ACS_LTEE
    {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},                            // ACS_RTEE
    {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'},                            // ACS_TTEE
    {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'}, {0xD0, 'v'},                            // ACS_BTEE
    {0xC5, 'n'}, {0xCE, 'n'}, {0xD8, 'n'}, {0xD7, 'n'},                            // ACS_PLUS
    {0xB0, 'h'},                                                                   // ACS_BOARD: light shade
    {0xB1, 'a'}, {0xB2, 'a'},                                                      // ACS_CKBOARD: the other shades
    {0xDB, '0'}, {0xFE, '0'},                                                      // ACS_BLOCK
    {0xF8, 'f'}, {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'},                            // degree, plus/minus, <=, >=
    {0xE3, '{'}, {0x9C, '}'}, {0x04, '`'}, {0xF9, '~'}, {0xFA, '~'}, {0x07, '~'},  // pi, pound, diamond, bullets
    {0x1A, '+'}, {0x10, '+'}, {0x1B, ','}, {0x11, ','},                            // arrows and triangles
    {0x18, '-'}, {0x1E, '-'}, {0x19, '.'}, {0x1F, '.'},
};

bool Empty(const char* s) { return s == nullptr || *s == '\0'; }

// acsc's pairs: a VT100 letter, then what this terminal sends for it.
uint8_t AcscTarget(const char* acsc, char letter)
{
    size_t n = std::strlen(acsc);
    for (size_t i = 0; i + 1 < n; i += 2)
        if (acsc[i] == letter) return uint8_t(acsc[i + 1]);
    return 0;
}

bool IsSgr(const char* s)
{
    size_t n = std::strlen(s);
    return n >= 3 && s[0] == '\x1b' && s[1] == '[' && s[n - 1] == 'm';
}

}  // namespace

uint8_t AsciiLookAlike(uint8_t code)
{
    if (code >= 0xA0) return uint8_t(HighLookAlikes[code - 0xA0]);
    return Cp437TerminalByte(code);
}

AsciiGlyphs AsciiGlyphsFor(const char* acsc, const char* smacs, const char* rmacs, const char* enacs)
{
    AsciiGlyphs g{};
    for (int code = 0; code < 256; ++code) g.Byte[code] = AsciiLookAlike(uint8_t(code));
    if (Empty(acsc) || Empty(smacs) || Empty(rmacs)) return g;
    g.EnterAlternate = smacs;
    g.LeaveAlternate = rmacs;
    if (!Empty(enacs)) g.EnableAlternate = enacs;
    g.SgrEndsAlternate = IsSgr(smacs);
    for (const AcsEntry& e : AcsLetters) {
        uint8_t target = AcscTarget(acsc, e.Letter);
        // A control or an 8-bit byte would be no ASCII: the look-alike stays.
        if (target <= 0x20 || target >= 0x7F) continue;
        g.Byte[e.Code] = target;
        g.Alternate[e.Code] = true;
    }
    return g;
}
