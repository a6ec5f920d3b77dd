// SPDX-License-Identifier: MIT
// What a terminfo entry's key capabilities mean, on entries made up here:
// the function keys' numbering by what the entry has, and which strings are
// kept. The host's own entries are the key decoder tests'.
#include "platform/terminal/terminfo_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Entry = std::map<std::string, std::string>;

// The entry TerminalKeysFrom reads through StringOf.
const Entry* Current = nullptr;

const char* StringOf(const char* capName)
{
    auto found = Current->find(capName);
    return found == Current->end() ? nullptr : found->second.c_str();
}

TerminalKeys KeysOf(const Entry& entry)
{
    Current = &entry;
    TerminalKeys keys = TerminalKeysFrom(StringOf);
    Current = nullptr;
    return keys;
}

// What the decoder is told bytes mean: "F1+1" is F1 with Shift (the
// modifier bits), "none" a string not kept.
std::string Meaning(const TerminalKeys& keys, const std::string& bytes)
{
    static const char* const Names[keyCount] = {"F1",   "F2",  "F3",   "F4",   "F5",  "F6",   "F7",     "F8",
                                                "F9",   "F10", "F11",  "F12",  "Up",  "Down", "Right",  "Left",
                                                "Home", "End", "PgUp", "PgDn", "Ins", "Del",  "BackTab"};
    for (int i = 0; i < keys.Count; ++i) {
        const TerminalKey& k = keys.Keys[i];
        if (k.Len == bytes.size() && std::memcmp(k.Bytes, bytes.data(), bytes.size()) == 0)
            return std::string(Names[k.Key]) + (k.Mods != 0 ? "+" + std::to_string(k.Mods) : "");
    }
    return "none";
}

struct EntryCase {
    const char* Name;
    Entry Strings;
    std::vector<std::pair<std::string, std::string>> Meanings;  // bytes, what they mean
};

// kf1..kfCOUNT sending ESC [ 11 ~, ESC [ 12 ~ ... in turn; kf13 given apart
// when not nullptr.
Entry NumberedKeys(int count, const char* kf13)
{
    Entry entry;
    for (int n = 1; n <= count; ++n) entry["kf" + std::to_string(n)] = "\x1b[" + std::to_string(10 + n) + "~";
    if (kf13 != nullptr) entry["kf13"] = kf13;
    return entry;
}

TEST(TerminfoKeys, EachEntrysStringsMeanWhatItsNumberingAndOrderSay)
{
    const EntryCase cases[] = {
        {"banks of twelve, kf13 carrying a modifier",
         NumberedKeys(30, "\x1b[1;2P"),
         {{"\x1b[1;2P", "F1+1"}, {"\x1b[24~", "F2+1"}, {"\x1b[35~", "F1+4"}, {"\x1b[22~", "F12"}}},
        {"twenty keys: kf11..kf20 are Shift-F1..F10, none past them",
         NumberedKeys(24, nullptr),
         {{"\x1b[21~", "F1+1"}, {"\x1b[20~", "F10"}, {"\x1b[30~", "F10+1"}, {"\x1b[31~", "none"}}},
        {"neither: kf11 and kf12 are F11 and F12, none past them",
         NumberedKeys(14, nullptr),
         {{"\x1b[21~", "F11"}, {"\x1b[22~", "F12"}, {"\x1b[23~", "none"}}},
        {"only strings that begin with ESC, of at most 15 bytes",
         {{"kcuu1", "\x0b"}, {"kcud1", "\x1b[0123456789012B"}, {"kcuf1", "\x1b[012345678901C"}},
         {{"\x0b", "none"}, {"\x1b[0123456789012B", "none"}, {"\x1b[012345678901C", "Right"}}},
        {"a string two capabilities share means the first listed",
         {{"kcuu1", "\x1bOA"}, {"kri", "\x1bOA"}, {"kind", "\x1b[1;2B"}, {"kDN5", "\x1b[1;2B"}},
         {{"\x1bOA", "Up"}, {"\x1b[1;2B", "Down+1"}}},
        {"ncurses' modified names: the digit is the xterm modifier",
         {{"kLFT5", "\x1b[1;5D"}, {"kDC3", "\x1b[3;3~"}, {"kNXT7", "\x1b[6;7~"}, {"kUP", "\x1b[a"}},
         {{"\x1b[1;5D", "Left+4"}, {"\x1b[3;3~", "Del+2"}, {"\x1b[6;7~", "PgDn+6"}, {"\x1b[a", "Up+1"}}},
    };
    for (const EntryCase& c : cases) {
        TerminalKeys keys = KeysOf(c.Strings);
        for (const auto& [bytes, meaning] : c.Meanings)
            EXPECT_EQ(Meaning(keys, bytes), meaning) << c.Name << ": " << bytes.substr(1);
    }
}

}  // namespace
