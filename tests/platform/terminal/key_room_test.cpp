// SPDX-License-Identifier: MIT
// The decoder's room at its edge: with a partial key pending, the first byte
// after it may give two keys (the pending one decided, then its own), so
// bytes up to exactly the decoder's Room() must still all arrive as keys.
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/key_decoder.h"

namespace {

struct PendingCase {
    const char* Name;
    bool Utf8;
    const char* Pending;    // fed first, undecided
    std::string FirstKeys;  // the pending part and the first 'a' after it, as keys
};

// A key as text, so that a failure shows what came: "c97" is the plain
// character 97, "x3" the extended key with scan code 3.
std::string Keys(KeyDecoder& decoder, int64_t nowMs)
{
    std::string keys;
    uint8_t out[2];
    for (int n; (n = decoder.TakeKey(nowMs, out)) != 0;)
        keys += (n == 1 ? "c" + std::to_string(out[0]) : "x" + std::to_string(out[1])) + " ";
    return keys;
}

TEST(KeyDecoderRoom, ExactlyTheRoomAfterAPendingKeyLosesNone)
{
    const PendingCase cases[] = {
        // ESC ESC a: the first ESC is Esc, the second with a is Alt-A (30).
        {"Esc Esc pending", false, "\x1b\x1b", "c27 x30 "},
        // A UTF-8 lead byte cut off by a: no PC code (Ctrl-2, 3), then a.
        {"UTF-8 lead pending", true, "\xe2", "x3 c97 "},
    };
    for (const PendingCase& c : cases) {
        SCOPED_TRACE(c.Name);
        KeyDecoder decoder(TerminalKeys{}, c.Utf8);
        decoder.Feed(reinterpret_cast<const uint8_t*>(c.Pending), std::char_traits<char>::length(c.Pending), 0);
        size_t room = decoder.Room();
        ASSERT_GT(room, 1u);
        std::string typed(room, 'a');
        decoder.Feed(reinterpret_cast<const uint8_t*>(typed.data()), typed.size(), 1);

        std::string expected = c.FirstKeys;
        for (size_t i = 1; i < room; ++i) expected += "c97 ";
        std::string keys = Keys(decoder, 1);
        // Compared in parts: the whole would be a thousand keys long.
        EXPECT_EQ(keys.substr(0, c.FirstKeys.size()), c.FirstKeys);
        EXPECT_EQ(keys.size(), expected.size()) << "keys lost: the room was " << room;
        EXPECT_TRUE(keys == expected);
    }
}

// A paste that fills the queue to its room and ends in Escs typed a little
// apart: each Esc comes within the room left, and the last ones become keys
// only when their time runs out, after the last byte was read. Every key
// must still be there, as a decoder whose keys are taken at once gives them.
TEST(KeyDecoderRoom, EscsDecidedByTheirTimeoutBehindAFullPasteLoseNone)
{
    KeyDecoder full(TerminalKeys{}, false);
    KeyDecoder taken(TerminalKeys{}, false);
    std::string expected;
    const struct {
        std::string Bytes;
        int64_t Ms;
    } reads[] = {{std::string(full.Room() - 1, 'a'), 0}, {"\x1b", 0}, {"\x1b", 10}, {"\x1b", 50}};
    for (const auto& read : reads) {
        ASSERT_LE(read.Bytes.size(), full.Room()) << "the console reads no more than the room";
        for (KeyDecoder* decoder : {&full, &taken})
            decoder->Feed(reinterpret_cast<const uint8_t*>(read.Bytes.data()), read.Bytes.size(), read.Ms);
        expected += Keys(taken, read.Ms);
    }
    full.SettleTimeouts(1000);
    taken.SettleTimeouts(1000);
    expected += Keys(taken, 1000);
    std::string keys = Keys(full, 1000);
    EXPECT_EQ(keys.size(), expected.size()) << "keys lost";
    EXPECT_TRUE(keys == expected) << keys.substr(keys.size() > 40 ? keys.size() - 40 : 0);
}

}  // namespace
