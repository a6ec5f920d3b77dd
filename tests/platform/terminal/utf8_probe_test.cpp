// SPDX-License-Identifier: MIT
// The UTF-8 probe's answer picked out of what the terminal sends, with the
// keys typed around it kept in order for the key decoder.
#include "platform/terminal/utf8_probe.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "tests/support/case_names.h"

namespace {

// Keys as text, so a failure shows what came: "x86" the extended key with
// scan code 86, "c97" the plain character 97.
std::string TakeAll(KeyDecoderState* decoder, int64_t nowMs)
{
    std::string keys;
    uint8_t out[2];
    for (int n; (n = TakePcKey(decoder, nowMs, out)) != 0;)
        keys += (n == 1 ? "c" + std::to_string(out[0]) : "x" + std::to_string(out[1])) + " ";
    return keys;
}

struct ProbeCase {
    const char* Name;
    std::vector<std::string> Reads;  // what each read brings, 50 ms apart (longer than a lone Esc takes)
    bool Answered;
    bool Utf8;
    const char* Keys;  // the keys decoded from what was kept (no terminfo loaded)
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.Name; }

const ProbeCase ProbeCases[] = {
    {"a UTF-8 terminal's answer", {"\x1b[2;2R"}, true, true, ""},
    {"an 8-bit terminal's answer", {"\x1b[2;3R"}, true, false, ""},
    {"a terminal that dropped the character", {"\x1b[2;1R"}, true, false, ""},
    {"a terminal smaller than it thought", {"\x1b[24;2R"}, true, true, ""},
    {"no answer: the keys alone", {"ab", "\r"}, false, false, "c97 c98 c13 "},
    // Shift-F3 (ESC [ 1 ; 2 R) and Ctrl-F3 have the answer's form but row 1.
    {"Shift-F3 and Ctrl-F3 before, during and after the answer",
     {"a\x1b[1;2R", "\x1b[2;2R\x1b[1;5R", "b\x1b[1;2R"},
     true,
     true,
     "c97 x86 x96 c98 x86 "},
    {"the answer in pieces, keys between", {"x\x1b[", "2;", "2", "Ry"}, true, true, "c120 c121 "},
    {"the answer between the bytes of a key", {"\x1bO", "P"}, false, false, "x59 "},
    {"an arrow, Esc and Enter around the answer", {"\x1b[A", "\x1b[2;2R", "\x1b", "\r"}, true, true, "x72 c27 c13 "},
    {"Insert with Shift is no answer", {"\x1b[2;2~"}, false, false, "x82 "},
};

class ProbeAnswer : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeAnswer, IsTakenOutAndTheKeysKeptInOrder)
{
    const ProbeCase& c = GetParam();
    Utf8Probe probe;
    StartUtf8Probe(probe);
    int64_t now = 1000;
    for (const std::string& read : c.Reads) {
        FeedUtf8Probe(probe, reinterpret_cast<const uint8_t*>(read.data()), read.size(), now);
        now += 50;
    }
    EXPECT_EQ(probe.Answered, c.Answered);
    EXPECT_EQ(ProbeFoundUtf8(probe), c.Utf8);
    KeyDecoderState* decoder = CreateKeyDecoder(TerminalKeys{}, false);
    HandKeptKeys(probe, decoder);
    EXPECT_EQ(TakeAll(decoder, now + 5000), c.Keys);
    DestroyKeyDecoder(decoder);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProbeAnswer, ::testing::ValuesIn(ProbeCases), CaseName);

TEST(ProbeAnswer, KeepsNoMoreThanItsRoomAndHandsOverAllItKept)
{
    Utf8Probe probe;
    StartUtf8Probe(probe);
    std::string paste(ProbeKeptBytes + 10, 'x');
    EXPECT_EQ(Utf8ProbeRoom(probe), ProbeKeptBytes);
    FeedUtf8Probe(probe, reinterpret_cast<const uint8_t*>(paste.data()), paste.size(), 1000);
    EXPECT_EQ(probe.KeptCount, ProbeKeptBytes);
    EXPECT_EQ(Utf8ProbeRoom(probe), 0u);
    KeyDecoderState* decoder = CreateKeyDecoder(TerminalKeys{}, false);
    HandKeptKeys(probe, decoder);
    uint8_t out[2];
    size_t keys = 0;
    while (TakePcKey(decoder, 2000, out) != 0) ++keys;
    EXPECT_EQ(keys, ProbeKeptBytes);
    DestroyKeyDecoder(decoder);
}

TEST(ProbeAnswer, TheRequestWritesOneTwoByteCharacterOnRowTwoThenAsks)
{
    EXPECT_EQ(Utf8ProbeRequest(), "\x1b[2;1H\xc3\xa9\x1b[6n");
}

// --- A late answer, after the probe gave up, reaches the decoder -------------

TEST(LateProbeAnswer, IsNoKeyButShiftF3StillIs)
{
    KeyDecoderState* decoder = CreateKeyDecoder(TerminalKeys{}, false);
    const std::string bytes = "\x1b[2;3R\x1b[1;2R\x1b[1;3R\x1b[25;80R\x1b[R";
    FeedKeyBytes(decoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1000);
    // Shift-F3, Alt-F3, and plain F3 in its CSI form.
    EXPECT_EQ(TakeAll(decoder, 6000), "x86 x106 x61 ");
    DestroyKeyDecoder(decoder);
}

}  // namespace
