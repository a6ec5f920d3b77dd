// SPDX-License-Identifier: MIT
// Terminal bytes -> the key decoder, cut into reads at random places and fed
// with random clock steps.
//
// Input: a flags byte, two bytes seeding the cuts and the clock, then the
// bytes the terminal sends.
//   flags bit 0     the terminal sends UTF-8
//   flags bits 1-4  which terminal's key strings (terminfo), see Terminals
//   flags bit 5     clock steps of any size; otherwise every step is shorter
//                   than the Esc timeout, so no timeout falls inside a key
//
// What must hold:
// - every key that comes out is a PC key: a plain byte 1..255, or 0 and a
//   scan code the PC keyboard gives;
// - with short steps, the keys are the same whatever the cuts and however
//   many keys were taken between reads: the same as all bytes in one read;
// - no growth: never more keys than bytes, a deadline that has come is
//   decided by the next take, no wait longer than the sequence timeout, and
//   once everything has timed out nothing is pending and the room is whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_random.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_caps.h"

namespace {

// The terminals whose key strings the decoder is tried with; "" is no
// terminfo entry at all.
const char* const Terminals[] = {"",
                                 "xterm-256color",
                                 "xterm",
                                 "linux",
                                 "rxvt-unicode",
                                 "screen",
                                 "tmux-256color",
                                 "vt220",
                                 "vt100",
                                 "putty",
                                 "xterm-mono"};
constexpr int TerminalCount = sizeof Terminals / sizeof Terminals[0];
// Each terminal's key strings, read from terminfo once: reading them for
// every decoder would cost more than the decoding the fuzzer is after.
TerminalKeys KeysOf[TerminalCount];

// The longest a decoder may ask the console to wait for the rest of a key.
constexpr int MaxWaitMs = 1000;

// Far past every timeout.
constexpr int64_t LongAfterMs = 100000;

// The extended keys of the PC's enhanced keyboard (BIOS keyboard service
// 10h): the second byte after the 0.
bool IsPcScanCode(uint8_t scan)
{
    static const struct {
        uint8_t First, Last;
    } ranges[] = {
        {0x01, 0x01},  // Alt-Esc
        {0x03, 0x03},  // Ctrl-2 (NUL)
        {0x0E, 0x1C},  // Alt-Backspace, Shift-Tab, Alt-Q..Alt-], Alt-Enter
        {0x1E, 0x29},  // Alt-A..Alt-`
        {0x2B, 0x35},  // Alt-\, Alt-Z..Alt-/
        {0x37, 0x37},  // Alt-keypad *
        {0x3B, 0x44},  // F1..F10
        {0x47, 0x53},  // Home, Up, PgUp, Alt-keypad -, Left, 5, Right, Alt-keypad +, End, Down, PgDn, Ins, Del
        {0x54, 0x71},  // Shift-, Ctrl-, Alt-F1..F10
        {0x72, 0x77},  // Ctrl-PrtSc, Ctrl-Left, Ctrl-Right, Ctrl-End, Ctrl-PgDn, Ctrl-Home
        {0x78, 0x83},  // Alt-1..Alt-=
        {0x84, 0x84},  // Ctrl-PgUp
        {0x85, 0x8C},  // F11, F12 and their Shift, Ctrl, Alt forms
        {0x8D, 0x96},  // Ctrl-Up, keypad, Down, Ins, Del, Tab, keypad / *
        {0x97, 0x99},  // Alt-Home, Alt-Up, Alt-PgUp
        {0x9B, 0x9B},  // Alt-Left
        {0x9D, 0x9D},  // Alt-Right
        {0x9F, 0xA6},  // Alt-End, Down, PgDn, Ins, Del, keypad /, Tab, keypad Enter
    };
    for (const auto& r : ranges)
        if (scan >= r.First && scan <= r.Last) return true;
    return false;
}

[[noreturn]] void Fail(const char* what, const std::string& detail = "")
{
    std::fprintf(stderr, "broken invariant: key decoder: %s %s\n", what, detail.c_str());
    std::abort();
}

// Keys written as text for the messages: "x72" extended, "c13" plain.
std::string Describe(const std::vector<uint16_t>& keys)
{
    std::string text;
    for (uint16_t k : keys) {
        char item[16];
        std::snprintf(item, sizeof item, "%c%d ", k >= 0x100 ? 'x' : 'c', k & 0xFF);
        text += item;
    }
    return text;
}

struct Decoded {
    std::vector<uint16_t> Keys;  // plain byte, or 0x100 + scan code
};

// Takes up to max keys at nowMs, checking each.
void Take(KeyDecoder& d, int64_t nowMs, size_t max, Decoded& out)
{
    uint8_t key[2];
    for (size_t i = 0; i < max; ++i) {
        int n = d.TakeKey(nowMs, key);
        if (n == 0) break;
        if (n == 1) {
            if (key[0] == 0) Fail("a plain key 0, which reads as an extended key");
            out.Keys.push_back(key[0]);
        } else if (n == 2) {
            if (key[0] != 0 || !IsPcScanCode(key[1]))
                Fail("no PC key:", std::to_string(key[0]) + "," + std::to_string(key[1]));
            out.Keys.push_back(uint16_t(0x100 | key[1]));
        } else {
            Fail("a key of", std::to_string(n) + " bytes");
        }
    }
    int wait = d.MsUntilTimeout(nowMs);
    if (wait == 0) Fail("a deadline that has come is still pending after a take");
    if (wait < -1 || wait > MaxWaitMs) Fail("a wait of", std::to_string(wait) + " ms");
}

// After everything has timed out, nothing is left over.
void Finish(KeyDecoder& d, int64_t nowMs, size_t fed, size_t fullRoom, Decoded& out)
{
    Take(d, nowMs + LongAfterMs, SIZE_MAX, out);
    if (d.MsUntilTimeout(nowMs + LongAfterMs) != -1) Fail("still pending long after the last byte");
    if (d.Room() != fullRoom) Fail("room not whole again once every key is taken");
    if (out.Keys.size() > fed)
        Fail("more keys than bytes:", std::to_string(out.Keys.size()) + " from " + std::to_string(fed));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (int i = 1; i < TerminalCount; ++i) {
        TerminalDescription terminal = LoadTerminal(Terminals[i]);
        if (!terminal.OwnEntry) {
            std::fprintf(stderr, "no terminfo entry for %s (ncurses-term)\n", Terminals[i]);
            std::exit(1);
        }
        KeysOf[i] = terminal.Keys;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const uint8_t flags = data[0];
    const bool utf8 = (flags & 1) != 0;
    const int terminal = ((flags >> 1) & 0x0F) % TerminalCount;
    const bool anySteps = (flags & 0x20) != 0;
    const uint32_t seed = (uint32_t(data[1]) << 8 | data[2]) * 2654435761u + 1;
    const uint8_t* bytes = data + 3;
    const size_t count = size - 3;
    const int64_t startMs = 1000;

    // All bytes in one read (as many as there is room for at a time), taken
    // long after.
    KeyDecoder whole(KeysOf[terminal], utf8);
    const size_t fullRoom = whole.Room();
    Decoded reference;
    for (size_t at = 0; at < count;) {
        size_t n = std::min(whole.Room(), count - at);
        if (n == 0) Fail("no room with nothing pending");
        whole.Feed(bytes + at, n, startMs);
        at += n;
        Take(whole, startMs, SIZE_MAX, reference);
    }
    Finish(whole, startMs, count, fullRoom, reference);

    // The same bytes cut into reads: one byte a read, then random cuts.
    static const int AnySteps[] = {0, 1, EscTimeoutMs - 1, EscTimeoutMs, EscTimeoutMs + 1, 999, 1000, 1001, 5000};
    Random random{seed};
    for (int round = 0; round < 3; ++round) {
        KeyDecoder d(KeysOf[terminal], utf8);
        Decoded split;
        int64_t nowMs = startMs;
        for (size_t at = 0; at < count;) {
            size_t room = d.Room();
            if (room == 0) {
                Take(d, nowMs, SIZE_MAX, split);
                room = d.Room();
                if (room == 0) Fail("no room once every key is taken");
            }
            size_t n = round == 0 ? 1 : 1 + random.Below(uint32_t(std::min<size_t>(room, 64)));
            n = std::min(n, count - at);
            d.Feed(bytes + at, n, nowMs);
            at += n;
            // Keys taken now and then, some or all of them.
            if (random.Below(3) != 0) Take(d, nowMs, random.Below(4) == 0 ? SIZE_MAX : random.Below(4), split);
            nowMs +=
                anySteps ? AnySteps[random.Below(sizeof AnySteps / sizeof AnySteps[0])] : random.Below(EscTimeoutMs);
        }
        Finish(d, nowMs, count, fullRoom, split);
        if (!anySteps && split.Keys != reference.Keys)
            Fail("keys depend on where the reads were cut:",
                 "\n  one read: " + Describe(reference.Keys) + "\n  cut:      " + Describe(split.Keys));
    }
    return 0;
}
