// SPDX-License-Identifier: MIT
// The CP437 tables: the PC's glyphs, the way back from Unicode, and the bytes
// a CP437 terminal may be sent.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/pc/cp437.h"

namespace {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

struct GlyphCase {
    uint8_t Code;
    char32_t Glyph;
};

// Landmarks of the code page: the smiley and the other low glyphs, the house,
// accented letters where C1 controls would be, box drawing, Greek, the blanks.
constexpr GlyphCase Landmarks[] = {
    {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'}, {0x1B, U'\u2190'},
    {0x41, U'A'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9B, U'\u00A2'}, {0x9E, U'\u20A7'},
    {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
    {0xE6, U'\u00B5'}, {0xF9, U'\u2219'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
};

TEST(Cp437, LandmarkGlyphs)
{
    for (const GlyphCase& c : Landmarks) EXPECT_EQ(Cp437Glyph(c.Code), c.Glyph) << int(c.Code);
}

TEST(Cp437, EveryCodeHasItsOwnPrintableGlyphAndComesBack)
{
    std::set<char32_t> seen;
    for (int code = 1; code < 256; ++code) {
        char32_t g = Cp437Glyph(uint8_t(code));
        EXPECT_FALSE(IsControl(g)) << code;
        EXPECT_TRUE(seen.insert(g).second) << "glyph of " << code << " used twice";
        EXPECT_EQ(UnicodeToCp437(g), code);
    }
}

TEST(Cp437, UnicodeWithoutACp437Glyph)
{
    EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
    EXPECT_EQ(UnicodeToCp437(U'\u03B2'), 0xE1);  // beta, drawn as the sharp s
    EXPECT_EQ(UnicodeToCp437(U'\u4E00'), -1);
    EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // the euro came after CP437
    EXPECT_EQ(UnicodeToCp437(U'\U0001F600'), -1);
}

TEST(Cp437, TerminalBytesAreNeverControls)
{
    for (int code = 0; code < 256; ++code) {
        uint8_t b = Cp437TerminalByte(uint8_t(code));
        EXPECT_FALSE(IsControl(b)) << code;
        bool printable = (code >= 0x20 && code < 0x7F) || code >= 0xA0;
        if (printable) {
            EXPECT_EQ(b, code);
        }
    }
}

TEST(Cp437, Utf8Encoding)
{
    const std::pair<char32_t, std::string> cases[] = {
        {U'A', "A"}, {U'\u00E9', "\xC3\xA9"}, {U'\u2502', "\xE2\x94\x82"}, {U'\U0001F600', "\xF0\x9F\x98\x80"}};
    for (const auto& [glyph, bytes] : cases) {
        char out[4];
        int n = EncodeUtf8(glyph, out);
        EXPECT_EQ(std::string(out, size_t(n)), bytes);
    }
}

}  // namespace
