// SPDX-License-Identifier: MIT
#include "platform/visible_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct VisibleCase {
    const char* Name;
    std::string Text;
    const char* Shown;
};

// The edges of printable ASCII, on both sides: the space and the tilde are
// shown as they are; the last control byte, DEL and the first byte above
// ASCII are not.
const VisibleCase VisibleCases[] = {
    {"printable ASCII", " A~", " A~"},
    {"a control byte", "a\x1f", "a\\x1F"},
    {"DEL",
     "a\x7f"
     "b",
     "a\\x7Fb"},
    {"bytes above ASCII", "\x80\xff", "\\x80\\xFF"},
    {"an escape sequence", "\x1b]2;x\x07", "\\x1B]2;x\\x07"},
};

TEST(VisibleText, PrintableAsciiStaysAndEveryOtherByteIsShownInHex)
{
    for (const VisibleCase& c : VisibleCases) {
        SCOPED_TRACE(c.Name);
        char shown[64];
        EXPECT_STREQ(Visible(c.Text.c_str(), shown, sizeof shown), c.Shown);
        char* written = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&written, &size);
        ASSERT_NE(out, nullptr);
        WriteVisible(out, c.Text.c_str());
        std::fclose(out);
        EXPECT_EQ(std::string(written, size), c.Shown);
        std::free(written);
    }
}

}  // namespace
