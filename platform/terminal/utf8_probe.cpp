// SPDX-License-Identifier: MIT
// The UTF-8 probe's request, and its answer picked out of the typed bytes.
#include "platform/terminal/utf8_probe.h"

#include <cstring>

#include "platform/terminal/fixed_sequences.h"
#include "platform/terminal/key_decoder.h"

namespace {

constexpr int ProbeColumn = 1;
constexpr uint8_t Esc = 27;

// Reads a decimal number at p (at most 5 digits); returns the bytes read, 0
// when there is no digit.
size_t ReadNumber(const uint8_t* p, size_t n, int& value)
{
    size_t i = 0;
    value = 0;
    while (i < n && i < 5 && p[i] >= '0' && p[i] <= '9') value = value * 10 + (p[i++] - '0');
    return i;
}

// The length of a cursor-position report at p (ESC [ row ; column R with a
// row above 1), 0 when there is none there.
size_t ReportAt(const uint8_t* p, size_t n, int& column)
{
    if (n < 6 || p[0] != Esc || p[1] != '[') return 0;
    int row = 0;
    size_t i = 2;
    size_t digits = ReadNumber(p + i, n - i, row);
    if (digits == 0 || row <= 1) return 0;
    i += digits;
    if (i >= n || p[i] != ';') return 0;
    ++i;
    digits = ReadNumber(p + i, n - i, column);
    if (digits == 0) return 0;
    i += digits;
    if (i >= n || p[i] != 'R') return 0;
    return i + 1;
}

// Takes the answer out of the kept bytes, once it is there whole. It may
// have come in pieces, between typed keys.
void FindAnswer(Utf8Probe& probe)
{
    for (size_t at = 0; at < probe.KeptCount; ++at) {
        int column = 0;
        size_t len = ReportAt(probe.Kept + at, probe.KeptCount - at, column);
        if (len == 0) continue;
        size_t rest = probe.KeptCount - at - len;
        std::memmove(probe.Kept + at, probe.Kept + at + len, rest);
        std::memmove(probe.KeptMs + at, probe.KeptMs + at + len, rest * sizeof probe.KeptMs[0]);
        probe.KeptCount -= len;
        probe.Answered = true;
        probe.AnswerColumn = column;
        return;
    }
}

}  // namespace

// U+00E9 is one column wide wherever it is known, and both its bytes are
// printable in Latin-1 and CP437 (no C1 control), so an 8-bit terminal moves
// two columns.
std::string Utf8ProbeRequest() { return std::string(CursorToProbeCell) + "\xc3\xa9" + CursorPositionRequest; }

void StartUtf8Probe(Utf8Probe& probe)
{
    probe.KeptCount = 0;
    probe.Answered = false;
    probe.AnswerColumn = 0;
}

size_t Utf8ProbeRoom(const Utf8Probe& probe) { return ProbeKeptBytes - probe.KeptCount; }

void FeedUtf8Probe(Utf8Probe& probe, const uint8_t* bytes, size_t count, int64_t nowMs)
{
    if (count > Utf8ProbeRoom(probe)) count = Utf8ProbeRoom(probe);
    std::memcpy(probe.Kept + probe.KeptCount, bytes, count);
    for (size_t i = 0; i < count; ++i) probe.KeptMs[probe.KeptCount + i] = nowMs;
    probe.KeptCount += count;
    if (!probe.Answered) FindAnswer(probe);
}

bool ProbeFoundUtf8(const Utf8Probe& probe) { return probe.Answered && probe.AnswerColumn == ProbeColumn + 1; }

void HandKeptKeys(const Utf8Probe& probe, KeyDecoderState* decoder)
{
    size_t start = 0;
    for (size_t i = 1; i <= probe.KeptCount; ++i) {
        if (i < probe.KeptCount && probe.KeptMs[i] == probe.KeptMs[start]) continue;
        // A lone Esc typed 50 ms before the next key was an Esc by then.
        SettleKeyTimeouts(decoder, probe.KeptMs[start]);
        FeedKeyBytes(decoder, probe.Kept + start, i - start, probe.KeptMs[start]);
        start = i;
    }
}
