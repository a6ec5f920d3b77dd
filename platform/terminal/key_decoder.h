// SPDX-License-Identifier: MIT
// Turns the bytes a terminal sends for keys into the PC keyboard's bytes: a
// plain character, or 0 followed by the PC scan code.
//
// The decoder is pure: the console feeds it the bytes it read with the time
// they arrived, and asks it for keys. It never reads or sleeps itself, so it
// can be tested with byte strings and a made-up clock.
//
// What comes out for the keys a PC keyboard has no plain answer for:
// - A NUL byte (Ctrl-Space, Ctrl-@) is the extended key 0, 3, as the PC gives
//   for Ctrl-2; so is any key without a PC code (a typed character CP437
//   lacks, malformed UTF-8, Alt with a key that has no Alt code).
// - ESC then a key within EscTimeoutMs is Alt with that key; ESC ESC then
//   anything but a sequence is Esc, and the second ESC starts anew.
// - Once ESC [ or ESC O has come, the rest may take up to a second per byte;
//   a sequence left unfinished that long, or one that no terminal sends for a
//   key, is swallowed whole. ESC [ and ESC O alone are Alt-[ and Alt-O.
// - The kitty keyboard protocol's forms (ESC [ code ; modifier u, its keypad
//   keys among them) and xterm's modifyOtherKeys form (ESC [ 27 ; modifier ;
//   code ~) are read with the same PC tables: ESC [ 27 u is Esc at once, with
//   no wait, and ESC [ 9 ; 2 u Shift-Tab.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/key_tables.h"

// A lone Esc is delivered as 27 once this long has passed with nothing after
// it. ncurses waits a whole second by default, which users notice.
constexpr int EscTimeoutMs = 25;

struct KeyDecoderState;  // defined in key_decoder.cpp

// What the terminal answered to the console's questions about its keyboard
// (terminal_input.h asks them at start-up). The answers are no keys: the
// decoder takes them out of the input and keeps them here until asked.
struct KeyboardAnswers {
    bool Kitty = false;      // ESC [ ? flags u: the kitty keyboard protocol is there
    int KittyFlags = 0;      // the flags it had
    bool OtherKeys = false;  // ESC [ > 4 ; level m: xterm's modifyOtherKeys is there
    int OtherKeysLevel = 0;  // the level it had
};

// The bytes a terminal sent for one key, for a key test to show: those of
// the key itself, after those of anything swallowed since the key before it
// (a sequence no key comes of). The first KeySentCapacity are kept.
constexpr int KeySentCapacity = 24;
struct KeySentBytes {
    uint8_t Bytes[KeySentCapacity];
    int Kept;   // how many of Bytes hold the first of them
    int Count;  // how many came, kept or not
};

// bytes shown visibly into text (size bytes, ended with a NUL), one token
// each, a space between: printable ASCII as itself, ESC, SP and DEL by
// name, other control bytes as ^X and the rest in hex (C3). What does not
// fit, or was not kept, ends the text as "...".
void ShowKeySent(const KeySentBytes& sent, char* text, size_t size);

// A decoder for one terminal, built from its description: keys, the strings
// its own keys send (LoadTerminal(term).Keys; none gives the conventions
// alone), which come before the xterm, rxvt and Linux console conventions
// accepted whatever the terminal. utf8: the terminal sends UTF-8 text;
// otherwise bytes 128..255 are CP437 characters themselves.
class KeyDecoder {
public:
    KeyDecoder(const TerminalKeys& keys, bool utf8);
    ~KeyDecoder();
    KeyDecoder(KeyDecoder&&) noexcept;
    KeyDecoder& operator=(KeyDecoder&&) noexcept;

    // Bytes read from the terminal at time nowMs (any monotonic millisecond
    // clock).
    void Feed(const uint8_t* bytes, size_t count, int64_t nowMs);

    // Takes the next decoded key, if one is complete at time nowMs. out
    // receives 1 byte (a plain key) or 2 bytes (0 and the scan code); the
    // result is the number of bytes, 0 when no key is complete yet. A pending
    // partial sequence is decided here, not in Feed: feed everything the
    // terminal has sent before taking keys, or a lone Esc may be decided
    // while the rest of its sequence is still unread.
    int TakeKey(int64_t nowMs, uint8_t out[2]);

    // What the terminal sent for the key TakeKey last gave; nothing before
    // the first.
    const KeySentBytes& LastKeySent() const;

    // Decides a pending partial sequence as it stands at nowMs, as TakeKey
    // does, without taking a key. For bytes fed late with the times they
    // came: before each later run, what timed out before it came is settled.
    void SettleTimeouts(int64_t nowMs);

    // How long until a pending partial sequence times out (the console waits
    // at most this long for more input); -1 when nothing is pending.
    int MsUntilTimeout(int64_t nowMs) const;

    // How many bytes Feed can take now without dropping a key: decoded keys
    // wait in a fixed queue until taken, and bytes beyond its room are lost
    // like keys typed into a full PC keyboard buffer. The console reads at
    // most this many bytes at a time.
    size_t Room() const;

    // The keyboard answers that came since the last call, and forgets them.
    KeyboardAnswers TakeAnswers();

private:
    KeyDecoderState* State;  // owned
};
