// SPDX-License-Identifier: MIT
// The UTF-8 probe's answer picked out of what the terminal sends, with the
// keys typed around it kept in order for the key decoder.
#include "platform/terminal/utf8_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "tests/support/case_names.h"

namespace {

// Keys as text, so a failure shows what came: "x86" the extended key with
// scan code 86, "c97" the plain character 97.
std::string TakeAll(KeyDecoder& decoder, int64_t nowMs)
{
    std::string keys;
    uint8_t out[2];
    for (int n; (n = decoder.TakeKey(nowMs, out)) != 0;)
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
    {"the longest answer, five digits each", {"\x1b[12345;12345R"}, true, false, ""},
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
    // The keyboard questions go out before the probe's, so their answers come
    // before its answer; they are no keys, and reach the decoder.
    {"the keyboard answers before it", {"\x1b[?0u\x1b[>4;0m\x1b[2;2R"}, true, true, ""},
    {"the keyboard answers after a typed Esc", {"\x1b", "\x1b[?1u\x1b[2;3R"}, true, false, "c27 "},
    {"the keyboard answers without the probe's", {"\x1b[?0u"}, false, false, ""},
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
    EndUtf8Probe(probe);
    EXPECT_EQ(probe.Answered, c.Answered);
    EXPECT_EQ(ProbeFoundUtf8(probe), c.Utf8);
    KeyDecoder decoder(TerminalKeys{}, false);
    HandKeptKeys(probe, decoder);
    EXPECT_EQ(TakeAll(decoder, now + 5000), c.Keys);
    bool kittyAnswer = c.Reads.back().find("\x1b[?") != std::string::npos;
    EXPECT_EQ(decoder.TakeAnswers().Kitty, kittyAnswer);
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
    KeyDecoder decoder(TerminalKeys{}, false);
    HandKeptKeys(probe, decoder);
    uint8_t out[2];
    size_t keys = 0;
    while (decoder.TakeKey(2000, out) != 0) ++keys;
    EXPECT_EQ(keys, ProbeKeptBytes);
}

// --- The start of an answer that never ends ------------------------------------

// The terminal's first bytes of an answer and no more, then a key typed
// 50 ms later, within the wait or after it: the key arrives as it was typed.
struct PartialCase {
    const char* Partial;
    const char* Key;
    const char* Decoded;
};

TEST(PartialProbeAnswer, TheKeyAfterItArrivesAsTyped)
{
    const char* partials[] = {"\x1b[", "\x1b[2", "\x1b[2;", "\x1b[2;2", "\x1b[12;30"};
    const PartialCase keys[] = {
        {"", "C", "c67 "},
        {"", "D", "c68 "},
        {"", "y", "c121 "},
        {"", "5~", "c53 c126 "},
        {"", "~", "c126 "},
        {"", "\x1b[A", "x72 "},
        {"", "\x1b[5~", "x73 "},
        {"", "\x1b", "c27 "},
    };
    for (const char* partial : partials) {
        for (const PartialCase& key : keys) {
            for (bool withinTheWait : {true, false}) {
                Utf8Probe probe;
                StartUtf8Probe(probe);
                FeedUtf8Probe(probe, reinterpret_cast<const uint8_t*>(partial), std::strlen(partial), 1000);
                if (withinTheWait)
                    FeedUtf8Probe(probe, reinterpret_cast<const uint8_t*>(key.Key), std::strlen(key.Key), 1050);
                EndUtf8Probe(probe);
                EXPECT_FALSE(probe.Answered);
                KeyDecoder decoder(TerminalKeys{}, false);
                HandKeptKeys(probe, decoder);
                if (!withinTheWait) {
                    decoder.SettleTimeouts(1250);
                    decoder.Feed(reinterpret_cast<const uint8_t*>(key.Key), std::strlen(key.Key), 1250);
                }
                EXPECT_EQ(TakeAll(decoder, 9000), key.Decoded)
                    << "partial " << partial + 1 << ", key " << key.Key << (withinTheWait ? " within" : " after");
            }
        }
    }
}

// A key's bytes split after its ESC [ across reads a little apart, as a
// loaded machine or a link delivers them: no further apart than an answer's
// bytes come, they are one key's, and the key arrives whole.
TEST(PartialProbeAnswer, AKeySplitNoFurtherApartThanAnAnswersBytesArrivesWhole)
{
    const struct {
        const char* First;
        const char* Rest;
        const char* Decoded;
    } splits[] = {
        {"\x1b[", "A", "x72 "},
        {"\x1b[2", "~", "x82 "},
        {"\x1b[5", ";2~", "x73 "},
    };
    for (const auto& split : splits) {
        for (int gap : {1, 10, ProbeAnswerGapMs}) {
            Utf8Probe probe;
            StartUtf8Probe(probe);
            FeedUtf8Probe(probe, reinterpret_cast<const uint8_t*>(split.First), std::strlen(split.First), 1000);
            FeedUtf8Probe(probe, reinterpret_cast<const uint8_t*>(split.Rest), std::strlen(split.Rest), 1000 + gap);
            EndUtf8Probe(probe);
            EXPECT_FALSE(probe.Answered);
            KeyDecoder decoder(TerminalKeys{}, false);
            HandKeptKeys(probe, decoder);
            EXPECT_EQ(TakeAll(decoder, 9000), split.Decoded)
                << split.First + 1 << " | " << split.Rest << ", " << gap << " ms apart";
        }
    }
}

// What is not dropped: a lone Esc left at the end (typed), a key whose bytes
// came together though they start as an answer does, and keys typed before.
TEST(PartialProbeAnswer, OnlyTheTerminalsOwnBytesAreDropped)
{
    const struct {
        const char* Name;
        std::vector<std::string> Reads;  // 50 ms apart
        const char* Keys;
    } cases[] = {
        {"a lone Esc at the end", {"a", "\x1b"}, "c97 c27 "},
        {"Insert, whole, at the end", {"\x1b[2~"}, "x82 "},
        {"keys before the partial answer", {"ab", "\x1b[2;", "c"}, "c97 c98 c99 "},
        {"the answer's start in two pieces, then a key", {"\x1b[2", ";", "x"}, "c59 c120 "},
        {"two partial answers", {"\x1b[2;", "\x1b[2;", "z"}, "c122 "},
    };
    for (const auto& c : cases) {
        Utf8Probe probe;
        StartUtf8Probe(probe);
        int64_t now = 1000;
        for (const std::string& read : c.Reads) {
            FeedUtf8Probe(probe, reinterpret_cast<const uint8_t*>(read.data()), read.size(), now);
            now += 50;
        }
        EndUtf8Probe(probe);
        KeyDecoder decoder(TerminalKeys{}, false);
        HandKeptKeys(probe, decoder);
        EXPECT_EQ(TakeAll(decoder, now + 5000), c.Keys) << c.Name;
    }
}

// --- However much is typed before the answer --------------------------------

// Keys typed as a paste, then the answer: the first ProbeKeptBytes are kept
// with their times, the rest passed on in order, and the answer is found.
TEST(ProbeAnswer, ALongTypedPrefixStillFindsTheAnswerAndKeepsEveryKeyInOrder)
{
    std::string typed;
    std::string expected;
    for (int i = 0; typed.size() < 3 * ProbeKeptBytes; ++i) {
        // An arrow now and then, one of them across the end of the kept bytes.
        if (typed.size() == ProbeKeptBytes - 1 || i % 97 == 0) {
            typed += "\x1b[A";
            expected += "x72 ";
        }
        char ch = char('a' + i % 26);
        typed += ch;
        expected += "c" + std::to_string(int(ch)) + " ";
    }
    const std::string answer = "\x1b[2;2R";
    std::string reads = typed + answer.substr(0, 3);  // the answer in two reads, after a paste
    std::vector<uint8_t> passOn(8 * ProbeKeptBytes);
    Utf8Probe probe;
    StartUtf8Probe(probe, passOn.data(), passOn.size());
    int64_t now = 1000;
    for (size_t at = 0; at < reads.size(); at += 100, ++now)
        FeedUtf8Probe(
            probe, reinterpret_cast<const uint8_t*>(reads.data()) + at, std::min<size_t>(100, reads.size() - at), now);
    FeedUtf8Probe(probe, reinterpret_cast<const uint8_t*>(answer.data()) + 3, answer.size() - 3, now + 1);
    FeedUtf8Probe(probe, reinterpret_cast<const uint8_t*>("!"), 1, now + 2);
    expected += "c33 ";
    EndUtf8Probe(probe);
    EXPECT_TRUE(ProbeFoundUtf8(probe));
    EXPECT_EQ(probe.KeptCount, ProbeKeptBytes);
    KeyDecoder decoder(TerminalKeys{}, false);
    HandKeptKeys(probe, decoder);
    std::string keys;
    for (size_t at = 0; at < probe.PassedCount;) {
        keys += TakeAll(decoder, now + 10);
        size_t run = std::min(decoder.Room(), probe.PassedCount - at);
        decoder.Feed(passOn.data() + at, run, now + 10);
        at += run;
    }
    keys += TakeAll(decoder, now + 5000);
    EXPECT_EQ(keys, expected);
}

// Memory stays bounded: with nowhere to pass them, the probe takes no more
// than it can hold, and the rest waits with the terminal.
TEST(ProbeAnswer, TakesNoMoreThanItCanKeepAndPassOn)
{
    uint8_t passOn[64];
    Utf8Probe probe;
    StartUtf8Probe(probe, passOn, sizeof passOn);
    EXPECT_EQ(Utf8ProbeRoom(probe), ProbeKeptBytes + sizeof passOn);
    std::string paste(ProbeKeptBytes + 100, 'x');
    FeedUtf8Probe(probe, reinterpret_cast<const uint8_t*>(paste.data()), paste.size(), 1000);
    EXPECT_EQ(probe.KeptCount, ProbeKeptBytes);
    EXPECT_EQ(probe.PassedCount, sizeof passOn);
    EXPECT_EQ(Utf8ProbeRoom(probe), 0u);
    // A partial answer held counts against the room too.
    StartUtf8Probe(probe, passOn, sizeof passOn);
    FeedUtf8Probe(probe, reinterpret_cast<const uint8_t*>(paste.data()), ProbeKeptBytes + 60, 1000);
    FeedUtf8Probe(probe, reinterpret_cast<const uint8_t*>("\x1b[2;"), 4, 1001);
    EXPECT_EQ(Utf8ProbeRoom(probe), 0u);
    FeedUtf8Probe(probe, reinterpret_cast<const uint8_t*>("2R"), 2, 1002);
    EXPECT_EQ(probe.HeldCount, 4u);
    EndUtf8Probe(probe);
    EXPECT_EQ(probe.KeptCount + probe.PassedCount, ProbeKeptBytes + 60);
}

TEST(ProbeAnswer, TheRequestWritesOneTwoByteCharacterOnRowTwoThenAsks)
{
    EXPECT_EQ(Utf8ProbeRequest(), "\x1b[2;1H\xc3\xa9\x1b[6n");
}

// --- A late answer, after the probe gave up, reaches the decoder -------------

TEST(LateProbeAnswer, IsNoKeyButShiftF3StillIs)
{
    KeyDecoder decoder(TerminalKeys{}, false);
    const std::string bytes = "\x1b[2;3R\x1b[1;2R\x1b[1;3R\x1b[25;80R\x1b[R";
    decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1000);
    // Shift-F3, Alt-F3, and plain F3 in its CSI form.
    EXPECT_EQ(TakeAll(decoder, 6000), "x86 x106 x61 ");
}

}  // namespace
