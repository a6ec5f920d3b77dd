// SPDX-License-Identifier: MIT
// Asks the terminal whether it decodes UTF-8: one two-byte UTF-8 character
// is written at column 1 of row 2, where the first screen will overwrite it,
// and the cursor's position is requested. A terminal that decodes UTF-8 has
// moved one column; one that takes each byte for a character has moved two.
//
// The answer, ESC [ row ; column R, has the form in which xterm sends F3 with
// Shift, Ctrl or Alt (ESC [ 1 ; modifier R). Asked on row 2, the answer never
// starts with 1, so neither is taken for the other. Keys typed while the
// answer is awaited are kept, with the time they came, and go to the key
// decoder in order once the probe is over; the start of an answer that never
// ends is not taken for keys, nor for the start of the key typed after it.
//
// Pure: the console writes the request, reads, and feeds what it read here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class KeyDecoder;

// How long the console waits for the answer. A terminal on a link slower
// than this is taken for one that does not answer.
constexpr int Utf8ProbeWaitMs = 200;

// The bytes that ask: the cursor to row 2, column 1, the character, the
// position request.
std::string Utf8ProbeRequest();

// Typed bytes the probe keeps with the time each came, for the key decoder.
// Well within what a fresh key decoder takes (KeyDecoder::Room), so that none
// is lost when they are handed over. Those typed after them are passed on,
// in order, to a buffer of the console's (StartUtf8Probe), without times.
constexpr size_t ProbeKeptBytes = 512;

// The longest start of an answer, ESC [ row ; column without its R, with row
// and column of at most five digits each: held until it is the answer or not.
constexpr size_t ProbeHeldBytes = 13;

// Bytes of one answer come together: one that came more than this after the
// byte before it was typed. A partial answer (the terminal's first bytes and
// no more) ends where typing begins, and is dropped.
constexpr int ProbeAnswerGapMs = 25;

struct Utf8Probe {
    uint8_t Kept[ProbeKeptBytes];  // what came besides the answer, in order
    int64_t KeptMs[ProbeKeptBytes];
    size_t KeptCount;
    // The answer's form so far, after the kept bytes, and the byte that
    // decides whether it is the answer: its R, or one that breaks it.
    uint8_t Held[ProbeHeldBytes + 1];
    int64_t HeldMs[ProbeHeldBytes + 1];
    size_t HeldCount;
    uint8_t* Passed;  // typed bytes after the kept ones, in order
    size_t PassedRoom;
    size_t PassedCount;
    bool Answered;
    int AnswerColumn;  // the cursor's column after the character
};

// passOn: where typed bytes go once ProbeKeptBytes are kept, room bytes of
// it; none when room is 0 (the probe then takes no more than it keeps).
void StartUtf8Probe(Utf8Probe& probe, uint8_t* passOn = nullptr, size_t room = 0);

// How many bytes FeedUtf8Probe can take now; the console reads no more.
size_t Utf8ProbeRoom(const Utf8Probe& probe);

// Bytes read from the terminal at nowMs. The answer is taken out of them
// wherever it comes, however much was typed before it; the rest is kept, or
// passed on.
void FeedUtf8Probe(Utf8Probe& probe, const uint8_t* bytes, size_t count, int64_t nowMs);

// The wait is over: the start of an answer still held is dropped (a lone
// Esc is kept: it was typed), and what was typed after it is kept.
void EndUtf8Probe(Utf8Probe& probe);

// True once the answer says one column: the terminal decodes UTF-8. False
// while there is no answer, and for any other answer.
bool ProbeFoundUtf8(const Utf8Probe& probe);

// The kept bytes to the key decoder, each run with the time it came. The
// passed bytes are the console's to feed it after them.
void HandKeptKeys(const Utf8Probe& probe, KeyDecoder& decoder);
