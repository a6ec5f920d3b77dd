// SPDX-License-Identifier: MIT
// Typed bytes and the terminal's answer -> the UTF-8 probe: the answer to
// the cursor-position request put anywhere among typed keys (whole, cut
// short or not at all), all of it cut into reads as the console makes them
// while it waits, then the kept keys handed to the key decoder and the rest
// read after the probe.
//
// Input: a flags byte, two bytes seeding the cuts, then the typed bytes.
//   flags bits 0-1  the answer: none, one column (UTF-8), two columns, or
//                   cut short
//   flags bit 2     the answer reports row 1 (F3 with modifiers has that
//                   form: it is no answer)
//   flags bit 3     the terminal sends UTF-8 keys
//
// What must hold:
// - the answer is found exactly when a report (ESC [ row ; column R, row
//   above 1) came among the bytes read while waiting, and its column is the
//   one reported; UTF-8 only for one column;
// - nothing else is taken out: the kept bytes are the bytes read without
//   the first report, in order, each with the time it came, and never more
//   than the room;
// - the keys are those the decoder gives for the bytes left (without the
//   answer) fed as they came, each at its time, as without a probe; once
//   the answer is out, those bytes are exactly the typed ones.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/utf8_probe.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail = "")
{
    std::fprintf(stderr, "broken invariant: probe: %s %s\n", what, detail.c_str());
    std::abort();
}

struct Random {
    uint32_t State;
    uint32_t Next()
    {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        return State;
    }
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : Next() % n; }
};

// A number of 1 to 5 digits at at; its length, 0 for none.
size_t Digits(const std::string& s, size_t at, int& value)
{
    size_t n = 0;
    value = 0;
    while (at + n < s.size() && n < 5 && s[at + n] >= '0' && s[at + n] <= '9') value = value * 10 + (s[at + n++] - '0');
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

void TakeAll(KeyDecoderState* d, int64_t now, std::string& out)
{
    uint8_t key[2];
    int n;
    while ((n = TakePcKey(d, now, key)) > 0) out.append(reinterpret_cast<char*>(key), size_t(n));
}

// The keys of bytes fed to the decoder as they came, each at its time, as
// they would be without a probe.
std::string Reference(const std::string& bytes, const std::vector<int64_t>& times, bool utf8)
{
    static const TerminalKeys NoKeys{};
    KeyDecoderState* d = CreateKeyDecoder(NoKeys, utf8);
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        TakeAll(d, times[i], out);
        FeedKeyBytes(d, reinterpret_cast<const uint8_t*>(bytes.data()) + i, 1, times[i]);
    }
    TakeAll(d, (times.empty() ? 0 : times.back()) + 100000, out);
    DestroyKeyDecoder(d);
    return out;
}

Utf8Probe Probe;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const uint8_t flags = data[0];
    const int answerKind = flags & 3;
    const bool utf8Keys = (flags & 8) != 0;
    Random random{(uint32_t(data[1]) << 8 | data[2]) * 2654435761u + 1};
    const std::string typed(reinterpret_cast<const char*>(data + 3), size - 3);

    std::string answer;
    if (answerKind != 0) {
        char text[32];
        std::snprintf(
            text, sizeof text, "\x1b[%d;%dR", (flags & 4) ? 1 : 2 + int(random.Below(24)), answerKind == 1 ? 2 : 3);
        answer = text;
        if (answerKind == 3) answer.resize(1 + random.Below(uint32_t(answer.size() - 1)));
    }
    const size_t answerAt = random.Below(uint32_t(typed.size() + 1));
    const std::string stream = typed.substr(0, answerAt) + answer + typed.substr(answerAt);

    // The console's wait: reads as they come, each no larger than the room,
    // until the answer is there, the room is gone or the wait is over.
    StartUtf8Probe(Probe);
    std::vector<int64_t> times;  // of each byte read
    int64_t now = 1000;
    const int64_t deadline = now + Utf8ProbeWaitMs;
    size_t read = 0;
    while (!Probe.Answered && read < stream.size()) {
        size_t room = Utf8ProbeRoom(Probe);
        if (room == 0 || now >= deadline) break;
        size_t n = std::min({stream.size() - read, room, size_t(1 + random.Below(256))});
        FeedUtf8Probe(Probe, reinterpret_cast<const uint8_t*>(stream.data()) + read, n, now);
        times.insert(times.end(), n, now);
        read += n;
        now += random.Below(EscTimeoutMs);
    }
    const std::string fed = stream.substr(0, read);

    size_t start = 0, length = 0;
    int column = 0;
    const bool reported = FirstReport(fed, start, length, column);
    if (Probe.Answered != reported) Fail(reported ? "an answer missed" : "an answer made up");
    if (reported && Probe.AnswerColumn != column) Fail("the column", std::to_string(Probe.AnswerColumn));
    if (ProbeFoundUtf8(Probe) != (reported && column == 2)) Fail("UTF-8 decided wrongly");
    if (Probe.KeptCount > ProbeKeptBytes) Fail("more kept than the room");
    std::string kept = fed;
    std::vector<int64_t> keptTimes = times;
    if (reported) {
        kept.erase(start, length);
        keptTimes.erase(keptTimes.begin() + long(start), keptTimes.begin() + long(start + length));
    }
    if (Probe.KeptCount != kept.size() || std::string(reinterpret_cast<char*>(Probe.Kept), Probe.KeptCount) != kept)
        Fail("the kept bytes are not the bytes read without the answer");
    for (size_t i = 0; i < kept.size(); ++i)
        if (Probe.KeptMs[i] != keptTimes[i]) Fail("a kept byte with another time, at", std::to_string(i));

    // After the probe: the kept keys, then what the terminal still has.
    static const TerminalKeys NoKeys{};
    KeyDecoderState* d = CreateKeyDecoder(NoKeys, utf8Keys);
    HandKeptKeys(Probe, d);
    std::string keys;
    std::vector<int64_t> restTimes;
    for (size_t at = read; at < stream.size();) {
        TakeAll(d, now, keys);
        size_t n = std::min({KeyBytesRoom(d), stream.size() - at, size_t(1 + random.Below(64))});
        FeedKeyBytes(d, reinterpret_cast<const uint8_t*>(stream.data()) + at, n, now);
        restTimes.insert(restTimes.end(), n, now);
        at += n;
        now += random.Below(EscTimeoutMs);
    }
    TakeAll(d, now + 100000, keys);
    DestroyKeyDecoder(d);
    const std::string rest = stream.substr(read);
    keptTimes.insert(keptTimes.end(), restTimes.begin(), restTimes.end());
    if (keys != Reference(kept + rest, keptTimes, utf8Keys)) Fail("the typed keys changed by the probe");
    const bool answerWhole = (answerKind == 1 || answerKind == 2) && !(flags & 4);
    if (reported && answerWhole && start == answerAt && kept + rest != typed)
        Fail("the typed bytes are not what is left once the answer is out");
    return 0;
}
