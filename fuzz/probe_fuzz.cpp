// SPDX-License-Identifier: MIT
// Typed bytes and the terminal's answer -> the UTF-8 probe: the answer to
// the cursor-position request put anywhere among typed keys (whole, cut
// short or not at all), all of it cut into reads as the console makes them
// while it waits, then the kept keys handed to the key decoder, then the
// bytes passed on to the console's read-ahead, then the rest read after the
// probe.
//
// Input: a flags byte, two bytes seeding the cuts, then the typed bytes.
//   flags bits 0-1  the answer: none, one column (UTF-8), two columns, or
//                   cut short (its first bytes, then a pause before the
//                   next byte comes)
//   flags bit 2     the answer reports row 1 (F3 with modifiers has that
//                   form: it is a typed key, no answer)
//   flags bit 3     the terminal sends UTF-8 keys
//   flags bits 4-5  the console's read-ahead: none, a few bytes, or room
//                   for everything
//   flags bit 6     large reads (a paste) rather than small ones
//   flags bit 7     a slow link: pauses between reads, longer than the
//                   bytes of one answer take
//
// What must hold:
// - the answer is found exactly when a report (ESC [ row ; column R, row
//   above 1) came among the bytes read while waiting, and its column is the
//   one reported; UTF-8 only for one column;
// - nothing else is taken out but the start of an answer that never ended:
//   held bytes in an answer's form, cut off by a pause or by the end of the
//   wait, up to that pause (a lone Esc stays: it was typed). The kept bytes
//   then passed ones are the rest of the bytes read, in order, the kept ones
//   ProbeKeptBytes at most and each with the time it came;
// - the reading goes on however much is typed, while the read-ahead has
//   room; the probe never takes more than it can keep and pass on;
// - the keys are those the decoder gives for the bytes left fed as they
//   came, each at its time, as without a probe;
// - whatever the typed keys, none of which starts as an answer does: once
//   the answer is out, or an answer cut short never completed, or with no
//   answer, what comes out is exactly the typed bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_random.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/utf8_probe.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail = "")
{
    std::fprintf(stderr, "broken invariant: probe: %s %s\n", what, detail.c_str());
    std::abort();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number of 1 to 5 digits at at; its length, 0 for none.
size_t Digits(const std::string& s, size_t at, int& value)
{
    size_t n = 0;
    value = 0;
    while (at + n < s.size() && n < 5 && IsDigit(s[at + n])) value = value * 10 + (s[at + n++] - '0');
    return n;
}

// The first report in s: where it starts and how long it is; false when
// there is none.
bool FirstReport(const std::string& s, size_t& start, size_t& length, int& column)
{
    for (size_t at = 0; at + 1 < s.size(); ++at) {
        if (s[at] != '\x1b' || s[at + 1] != '[') continue;
        int row = 0;
        size_t i = at + 2;
        size_t n = Digits(s, i, row);
        if (n == 0 || row <= 1) continue;
        i += n;
        if (i >= s.size() || s[i] != ';') continue;
        n = Digits(s, ++i, column);
        if (n == 0) continue;
        i += n;
        if (i >= s.size() || s[i] != 'R') continue;
        start = at;
        length = i + 1 - at;
        return true;
    }
    return false;
}

// How many digits there are at at.
size_t DigitRun(const std::string& s, size_t at)
{
    size_t n = 0;
    while (at + n < s.size() && IsDigit(s[at + n])) ++n;
    return n;
}

// Whether t could still become a report: Esc, [, a row of up to five
// digits, and once the ; is there a row above 1 and up to five digits of
// column.
bool AnswerStart(const std::string& t)
{
    if (t.empty() || t[0] != '\x1b') return false;
    if (t.size() == 1) return true;
    if (t[1] != '[') return false;
    const size_t rowDigits = DigitRun(t, 2);
    if (rowDigits > 5) return false;
    size_t i = 2 + rowDigits;
    if (i == t.size()) return true;
    if (t[i] != ';' || rowDigits == 0 || std::atoi(t.substr(2, rowDigits).c_str()) <= 1) return false;
    const size_t columnDigits = DigitRun(t, ++i);
    return columnDigits <= 5 && i + columnDigits == t.size();
}

// Which of the bytes read before the answer (all of them, when there is
// none) the probe must leave; breakMs, when the answer came after them, is
// the time of its Esc. Each run in an answer's form from an Esc is what the
// terminal sent up to the first pause in it (more than ProbeAnswerGapMs
// since the byte before, the byte that ends the run counted), and dropped,
// when it is cut off by that pause or left at the end of the wait, unless
// it is the Esc alone. A run ended by a byte without a pause was a key's.
std::vector<size_t> LeftOfCutShortAnswers(const std::string& s,
                                          const std::vector<int64_t>& times,
                                          bool brokenAtEnd,
                                          int64_t breakMs)
{
    std::vector<size_t> left;
    size_t at = 0;
    while (at < s.size()) {
        if (s[at] != '\x1b') {
            left.push_back(at++);
            continue;
        }
        size_t end = at + 1;
        while (end < s.size() && AnswerStart(s.substr(at, end + 1 - at))) ++end;
        const bool broken = end < s.size() || brokenAtEnd;
        std::vector<int64_t> held(times.begin() + long(at), times.begin() + long(end));
        if (broken) held.push_back(end < s.size() ? times[end] : breakMs);
        size_t pause = held.size();
        for (size_t i = 1; i < held.size() && pause == held.size(); ++i)
            if (held[i] - held[i - 1] > ProbeAnswerGapMs) pause = i;
        size_t from = at;
        if (pause >= 2 && (pause < held.size() || !broken)) from = std::min(at + pause, end);
        for (size_t i = from; i < end; ++i) left.push_back(i);
        at = end;
    }
    return left;
}

void TakeAll(KeyDecoder& d, int64_t now, std::string& out)
{
    uint8_t key[2];
    int n;
    while ((n = d.TakeKey(now, key)) > 0) out.append(reinterpret_cast<char*>(key), size_t(n));
}

// The keys of bytes fed to the decoder as they came, each at its time, as
// they would be without a probe.
std::string Reference(const std::string& bytes, const std::vector<int64_t>& times, bool utf8)
{
    static const TerminalKeys NoKeys{};
    KeyDecoder d(NoKeys, utf8);
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        TakeAll(d, times[i], out);
        d.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + i, 1, times[i]);
    }
    TakeAll(d, (times.empty() ? 0 : times.back()) + 100000, out);
    return out;
}

Utf8Probe Probe;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const uint8_t flags = data[0];
    const int answerKind = flags & 3;
    const bool rowOne = (flags & 4) != 0;
    const bool utf8Keys = (flags & 8) != 0;
    const int readAhead = (flags >> 4) & 3;
    const bool largeReads = (flags & 64) != 0;
    const bool slowLink = (flags & 128) != 0;
    Random random{(uint32_t(data[1]) << 8 | data[2]) * 2654435761u + 1};
    const std::string typed(reinterpret_cast<const char*>(data + 3), size - 3);

    std::string answer;
    if (answerKind != 0) {
        char text[32];
        std::snprintf(
            text, sizeof text, "\x1b[%d;%dR", rowOne ? 1 : 2 + int(random.Below(24)), answerKind == 1 ? 2 : 3);
        answer = text;
        if (answerKind == 3) answer.resize(1 + random.Below(uint32_t(answer.size() - 1)));
    }
    const bool cutShort = answerKind == 3;
    const size_t answerAt = random.Below(uint32_t(typed.size() + 1));
    const size_t answerEnd = answerAt + answer.size();
    const std::string stream = typed.substr(0, answerAt) + answer + typed.substr(answerAt);

    // The console's read-ahead, exactly its room, so that a byte passed
    // beyond it is seen.
    const size_t passRoom = readAhead == 0 ? 0 : readAhead == 1 ? random.Below(64) : stream.size();
    std::vector<uint8_t> passOn(passRoom);
    StartUtf8Probe(Probe, passRoom != 0 || random.Below(2) ? passOn.data() : nullptr, passRoom);
    if (Utf8ProbeRoom(Probe) != ProbeKeptBytes + passRoom) Fail("the room at the start");

    // The console's wait: reads as they come, each no larger than the room,
    // until the answer is there, the room is gone or the wait is over. The
    // bytes of the answer come together; a cut-short answer is the end of a
    // read, and what comes next comes after a pause.
    std::vector<int64_t> times;  // of each byte read
    int64_t now = 1000;
    const int64_t deadline = now + Utf8ProbeWaitMs;
    size_t read = 0;
    bool roomGone = false;
    while (!Probe.Answered && read < stream.size() && now < deadline) {
        size_t room = Utf8ProbeRoom(Probe);
        if (room == 0) {
            roomGone = true;
            break;
        }
        size_t n = std::min({stream.size() - read, room, size_t(1 + random.Below(largeReads ? 1024 : 16))});
        if (cutShort && read < answerEnd) n = std::min(n, answerEnd - read);
        FeedUtf8Probe(Probe, reinterpret_cast<const uint8_t*>(stream.data()) + read, n, now);
        times.insert(times.end(), n, now);
        read += n;
        if (Probe.KeptCount > ProbeKeptBytes || Probe.PassedCount > passRoom) Fail("more kept than the room");
        if (Probe.KeptCount + Probe.PassedCount + Probe.HeldCount > read) Fail("more kept than was read");
        if (read > answerAt && read < answerEnd)
            now += random.Below(ProbeAnswerGapMs + 1);
        else if (cutShort && read == answerEnd)
            now += ProbeAnswerGapMs + 1 + random.Below(Utf8ProbeWaitMs);
        else
            now += random.Below(slowLink ? 3 * ProbeAnswerGapMs : ProbeAnswerGapMs + 1);
    }
    EndUtf8Probe(Probe);
    const std::string fed = stream.substr(0, read);
    if (roomGone && ProbeKeptBytes + passRoom >= stream.size()) Fail("no room left with room in the read-ahead");

    size_t start = 0, length = 0;
    int column = 0;
    const bool reported = FirstReport(fed, start, length, column);
    if (Probe.Answered != reported) Fail(reported ? "an answer missed" : "an answer made up");
    if (reported && Probe.AnswerColumn != column) Fail("the column", std::to_string(Probe.AnswerColumn));
    if (ProbeFoundUtf8(Probe) != (reported && column == 2)) Fail("UTF-8 decided wrongly");
    if (Probe.HeldCount != 0) Fail("bytes still held once the wait is over");
    if (Probe.KeptCount > ProbeKeptBytes || Probe.PassedCount > passRoom) Fail("more kept than the room");
    if (Probe.PassedCount != 0 && Probe.KeptCount != ProbeKeptBytes) Fail("bytes passed on with room to keep them");

    // What must be left, and the time of each byte of it.
    std::string left;
    std::vector<int64_t> leftTimes;
    const size_t before = reported ? start : fed.size();
    for (size_t i : LeftOfCutShortAnswers(fed.substr(0, before), times, reported, reported ? times[start] : 0)) {
        left += fed[i];
        leftTimes.push_back(times[i]);
    }
    if (reported) {
        left += fed.substr(start + length);
        leftTimes.insert(leftTimes.end(), times.begin() + long(start + length), times.end());
    }
    const std::string out = std::string(reinterpret_cast<char*>(Probe.Kept), Probe.KeptCount) +
                            std::string(reinterpret_cast<char*>(passOn.data()), Probe.PassedCount);
    if (out != left) Fail("the bytes kept and passed on are not those read without the answer");
    for (size_t i = 0; i < Probe.KeptCount; ++i)
        if (Probe.KeptMs[i] != leftTimes[i]) Fail("a kept byte with another time, at", std::to_string(i));

    // After the probe: the kept keys, the passed bytes, then what the
    // terminal still has.
    static const TerminalKeys NoKeys{};
    KeyDecoder d(NoKeys, utf8Keys);
    HandKeptKeys(Probe, d);
    std::string keys;
    std::vector<int64_t> fedTimes(leftTimes.begin(), leftTimes.begin() + long(Probe.KeptCount));
    const std::string after =
        std::string(reinterpret_cast<char*>(passOn.data()), Probe.PassedCount) + stream.substr(read);
    for (size_t at = 0; at < after.size();) {
        TakeAll(d, now, keys);
        size_t n = std::min({d.Room(), after.size() - at, size_t(1 + random.Below(64))});
        d.Feed(reinterpret_cast<const uint8_t*>(after.data()) + at, n, now);
        fedTimes.insert(fedTimes.end(), n, now);
        at += n;
        now += random.Below(slowLink ? 3 * EscTimeoutMs : EscTimeoutMs);
    }
    TakeAll(d, now + 100000, keys);
    const std::string rest = stream.substr(read);
    if (keys != Reference(out + rest, fedTimes, utf8Keys)) Fail("the typed keys changed by the probe");

    // The typed keys as typed, wherever none of them starts as an answer does,
    // no report came but the terminal's, and the wait did not end within its
    // bytes. An answer the wait ended before is read after it, as it came.
    if (typed.find("\x1b[") != std::string::npos || (read > answerAt && read < answerEnd)) return 0;
    std::string expected;
    if (answerKind == 0 || read <= answerAt || (rowOne && !cutShort))
        expected = stream;
    else if (!rowOne && !cutShort && reported && start == answerAt)
        expected = typed;
    else if (!rowOne && cutShort && !reported)
        expected = typed.substr(0, answerAt) + (answer.size() == 1 ? answer : "") + typed.substr(answerAt);
    else
        return 0;
    if (out + rest != expected) Fail("the typed bytes are not what is left once the answer is out");
    return 0;
}
