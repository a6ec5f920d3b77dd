// SPDX-License-Identifier: MIT
// The UTF-8 probe's request, and its answer picked out of the typed bytes.
#include "platform/terminal/utf8_probe.h"

#include <cstring>

#include "platform/terminal/key_decoder.h"
#include "platform/vt/fixed_sequences.h"

namespace {

constexpr int ProbeColumn = 1;
constexpr uint8_t Esc = 27;
constexpr int MostDigits = 5;

enum AnswerShape : uint8_t {
    shapeNone,   // no answer: typed bytes
    shapeStart,  // the start of a cursor-position report, so far
    shapeWhole,  // ESC [ row ; column R with a row above 1
};

bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// Reads a decimal number at p[i...n), at most MostDigits digits; false when
// there are more.
bool ReadNumber(const uint8_t* p, size_t n, size_t& i, int& value, int& digits)
{
    value = 0;
    digits = 0;
    for (; i < n && IsDigit(p[i]); ++i) {
        if (++digits > MostDigits) return false;
        value = value * 10 + (p[i] - '0');
    }
    return true;
}

// What the n bytes at p are of a cursor-position report: all of one, its
// start, or neither. column gets the report's column.
AnswerShape ShapeOf(const uint8_t* p, size_t n, int& column)
{
    if (n == 0 || p[0] != Esc) return shapeNone;
    if (n == 1) return shapeStart;
    if (p[1] != '[') return shapeNone;
    size_t i = 2;
    int row = 0;
    int digits = 0;
    if (!ReadNumber(p, n, i, row, digits)) return shapeNone;
    if (i == n) return shapeStart;
    if (digits == 0 || p[i] != ';' || row <= 1) return shapeNone;
    ++i;
    if (!ReadNumber(p, n, i, column, digits)) return shapeNone;
    if (i == n) return shapeStart;
    if (digits == 0 || p[i] != 'R' || i + 1 != n) return shapeNone;
    return shapeWhole;
}

// A typed byte: kept with its time while there is room, then passed on.
void Keep(Utf8Probe& probe, uint8_t b, int64_t ms)
{
    if (probe.KeptCount < ProbeKeptBytes) {
        probe.Kept[probe.KeptCount] = b;
        probe.KeptMs[probe.KeptCount++] = ms;
    } else if (probe.PassedCount < probe.PassedRoom) {
        probe.Passed[probe.PassedCount++] = b;
    }
}

// The held bytes turned out not to be the answer: broken by the last of them,
// or left unfinished when the wait ended. Before the first pause in them
// they are what the terminal sent: the start of an answer, dropped, unless
// that is a lone Esc, or they were broken without a pause (then they are a
// key's bytes: ESC [ 2 ~ is Insert). After it they were typed.
void Release(Utf8Probe& probe, bool broken)
{
    size_t n = probe.HeldCount;
    size_t pause = n;
    for (size_t i = 1; i < n; ++i)
        if (probe.HeldMs[i] - probe.HeldMs[i - 1] > ProbeAnswerGapMs) {
            pause = i;
            break;
        }
    size_t from = pause;
    if (pause < 2 || (pause == n && broken)) from = 0;
    probe.HeldCount = 0;
    for (size_t i = from; i < n; ++i) {
        // The byte that broke them may start the answer itself.
        if (broken && i == n - 1 && probe.Held[i] == Esc) {
            probe.Held[0] = Esc;
            probe.HeldMs[0] = probe.HeldMs[i];
            probe.HeldCount = 1;
            return;
        }
        Keep(probe, probe.Held[i], probe.HeldMs[i]);
    }
}

void Take(Utf8Probe& probe, uint8_t b, int64_t ms)
{
    if (probe.Answered) {
        Keep(probe, b, ms);
        return;
    }
    if (probe.HeldCount == 0 && b != Esc) {
        Keep(probe, b, ms);
        return;
    }
    probe.Held[probe.HeldCount] = b;
    probe.HeldMs[probe.HeldCount++] = ms;
    int column = 0;
    switch (ShapeOf(probe.Held, probe.HeldCount, column)) {
    case shapeWhole:
        probe.HeldCount = 0;
        probe.Answered = true;
        probe.AnswerColumn = column;
        break;
    case shapeStart:
        break;
    case shapeNone:
        Release(probe, true);
        break;
    }
}

}  // namespace

// U+00E9 is one column wide wherever it is known, and both its bytes are
// printable in Latin-1 and CP437 (no C1 control), so an 8-bit terminal moves
// two columns.
std::string Utf8ProbeRequest() { return std::string(CursorToProbeCell) + "\xc3\xa9" + CursorPositionRequest; }

void StartUtf8Probe(Utf8Probe& probe, uint8_t* passOn, size_t room)
{
    probe.KeptCount = 0;
    probe.HeldCount = 0;
    probe.Passed = passOn;
    probe.PassedRoom = passOn != nullptr ? room : 0;
    probe.PassedCount = 0;
    probe.Answered = false;
    probe.AnswerColumn = 0;
}

size_t Utf8ProbeRoom(const Utf8Probe& probe)
{
    // Every byte taken ends up kept, passed on or dropped; the held ones
    // have yet to.
    return ProbeKeptBytes + probe.PassedRoom - probe.KeptCount - probe.PassedCount - probe.HeldCount;
}

void FeedUtf8Probe(Utf8Probe& probe, const uint8_t* bytes, size_t count, int64_t nowMs)
{
    size_t room = Utf8ProbeRoom(probe);
    if (count > room) count = room;
    for (size_t i = 0; i < count; ++i) Take(probe, bytes[i], nowMs);
}

void EndUtf8Probe(Utf8Probe& probe) { Release(probe, false); }

bool ProbeFoundUtf8(const Utf8Probe& probe) { return probe.Answered && probe.AnswerColumn == ProbeColumn + 1; }

void HandKeptKeys(const Utf8Probe& probe, KeyDecoder& decoder)
{
    size_t start = 0;
    for (size_t i = 1; i <= probe.KeptCount; ++i) {
        if (i < probe.KeptCount && probe.KeptMs[i] == probe.KeptMs[start]) continue;
        // A lone Esc typed 50 ms before the next key was an Esc by then.
        decoder.SettleTimeouts(probe.KeptMs[start]);
        decoder.Feed(probe.Kept + start, i - start, probe.KeptMs[start]);
        start = i;
    }
}
