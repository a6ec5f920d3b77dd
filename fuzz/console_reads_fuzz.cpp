// SPDX-License-Identifier: MIT
// Terminal bytes -> the terminal console's input path: the bytes go into a
// pipe that stands for the terminal, as much at a time as it takes, and the
// console reads them (ReadInput) into its ring and its key decoder and
// hands out the keys (TakeDecodedKey), between reads taken at random, with
// a key taken ahead held as the console core holds the key being read. The
// console's clock is the target's.
//
// Input: a flags byte, two bytes seeding the cuts, then the bytes.
//   flags bit 0  the terminal sends UTF-8
//   flags bits 1, 4 and 5 all set: a flood, the bytes again and again past
//                the ring's room (a flood costs half a second; most inputs
//                are none)
//   flags bit 2  the terminal hangs up after the last byte
//   flags bit 3  xterm's key strings, otherwise none
//
// What must hold:
// - the keys are exactly those of the bytes decoded in one go: none lost,
//   none made up, in order, however the reads fall and however full the
//   ring gets (the clock moves less than the Esc timeout between reads);
//
// The clock stands still while bytes wait in the ring: the decoder takes
// the time it is fed as the time a byte came, so a sequence (or CR LF)
// whose first part was fed before the decoder ran out of room and whose
// rest waited in the ring for longer than the Esc timeout decodes apart.
// - the ring never holds more than its room, and a key is behind whenever
//   bytes wait in the terminal or the ring;
// - a hang-up is noted as one, only once every byte before it was read.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_random.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_clock.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_signals.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail = "")
{
    std::fprintf(stderr, "broken invariant: console reads: %s %s\n", what, detail.c_str());
    std::abort();
}

int64_t Clock = 1000;

// A few key bytes from at, in hex.
std::string Hex(const std::string& keys, size_t at)
{
    std::string out;
    for (size_t i = at; i < keys.size() && i < at + 8; ++i) {
        char item[4];
        std::snprintf(item, sizeof item, "%02x ", unsigned(uint8_t(keys[i])));
        out += item;
    }
    return out;
}
TerminalKeys XtermKeys;
int ReadEnd = -1;
int WriteEnd = -1;

// A fresh terminal: a pipe whose read end the console reads.
void OpenTerminal()
{
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) Fail("no pipe");
    ReadEnd = fds[0];
    WriteEnd = fds[1];
}

void CloseTerminal()
{
    close(ReadEnd);
    if (WriteEnd >= 0) close(WriteEnd);
    ReadEnd = -1;
    WriteEnd = -1;
}

// The PC keys of the bytes, decoded in one go and taken long after.
std::string Reference(const TerminalKeys& keys, bool utf8, const std::string& bytes)
{
    KeyDecoder d(keys, utf8);
    std::string out;
    auto take = [&](int64_t now) {
        uint8_t key[2];
        int n;
        while ((n = d.TakeKey(now, key)) > 0) out.append(reinterpret_cast<char*>(key), size_t(n));
    };
    for (size_t at = 0; at < bytes.size();) {
        size_t n = std::min(d.Room(), bytes.size() - at);
        d.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + at, n, 1000);
        at += n;
        take(1000);
    }
    take(1000 + 100000);
    return out;
}

// A key taken ahead of the program, as the console core holds the key
// being read: taken when the core asks whether keys are behind a tone.
uint8_t HeldKey[2];
int HeldCount = 0;

// As the console core asks at a tone: what has arrived read, then a key
// taken (or held), partly decoded, or read ahead of the decoder.
bool KeysBehind()
{
    ReadInput(0);
    if (HeldCount == 0) HeldCount = TakeDecodedKey(HeldKey);
    return HeldCount > 0 || InputPending();
}

// Up to max keys as the program takes them, byte by byte (ReadKeyChar):
// each after what has arrived went to the decoder (KeyWaiting, short of
// its wait for more), or in a flood only the first of them, as the keys of
// a paste are taken while the terminal is read only now and then (and the
// clock stands still).
void TakeKeys(std::string& out, uint32_t max, bool readEach)
{
    ReadInput(0);
    for (uint32_t i = 0; i < max; ++i) {
        if (readEach && i > 0) ReadInput(0);
        uint8_t key[2];
        int n = HeldCount;
        if (n > 0) {
            key[0] = HeldKey[0];
            key[1] = HeldKey[1];
            HeldCount = 0;
        } else {
            n = TakeDecodedKey(key);
        }
        if (n == 0) return;
        out.append(reinterpret_cast<char*>(key), size_t(n));
    }
}

}  // namespace

// The console's clock (terminal_clock.h), in place of the real one.
int64_t NowMs() { return Clock; }

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    TerminalDescription xterm = LoadTerminal("xterm-256color");
    if (!xterm.OwnEntry) {
        std::fprintf(stderr, "no terminfo entry for xterm-256color (ncurses-term)\n");
        std::exit(1);
    }
    XtermKeys = xterm.Keys;
    OpenTerminal();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const uint8_t flags = data[0];
    const bool utf8 = flags & 1;
    const bool flood = (flags & 0x32) == 0x32;
    const bool hangUp = flags & 4;
    static const TerminalKeys NoKeys{};
    const TerminalKeys& keys = (flags & 8) ? XtermKeys : NoKeys;
    Random random{(uint32_t(data[1]) << 8 | data[2]) * 2654435761u + 1};
    std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
    if (flood && !bytes.empty()) {
        std::string once = bytes;
        while (bytes.size() < ReadAheadCapacity + 70000) bytes += once;
    }
    const std::string expected = Reference(keys, utf8, bytes);

    StartInput(ReadEnd);
    StartKeyDecoder(keys, utf8);
    ForgetNotedSignals();

    std::string got;
    size_t written = 0;
    int idle = 0;
    while (idle < 3) {
        if (written < bytes.size()) {
            size_t chunk = std::min<size_t>(bytes.size() - written, 1 + random.Below(flood ? 200000 : 64));
            ssize_t n = write(WriteEnd, bytes.data() + written, chunk);
            if (n > 0) written += size_t(n);
        } else if (hangUp && WriteEnd >= 0) {
            close(WriteEnd);
            WriteEnd = -1;
        }
        if (random.Below(2) == 0) {
            ReadInput(0);
        } else if (!KeysBehind()) {
            int waiting = 0;
            ioctl(ReadEnd, FIONREAD, &waiting);
            if (waiting > 0 || BytesReadAhead() > 0) Fail("no key behind with bytes waiting");
        }
        if (BytesReadAhead() > ReadAheadCapacity) Fail("the ring holds more than its room");
        if (random.Below(2) == 0) TakeKeys(got, random.Below(flood ? 8192 : 4), !flood);
        // Time passes only while nothing waits in the ring (see the note at
        // the top).
        if (BytesReadAhead() == 0) Clock += random.Below(EscTimeoutMs);
        size_t before = got.size();
        if (written == bytes.size()) {
            ReadInput(0);
            TakeKeys(got, UINT32_MAX, !flood);
            idle = got.size() == before && BytesReadAhead() == 0 ? idle + 1 : 0;
        }
    }
    if (hangUp && EndSignalNoted() != SIGHUP) Fail("a hang-up not noted");
    if (!hangUp && EndSignalNoted() != 0) Fail("a hang-up made up");
    // What is still pending times out.
    Clock += 100000;
    TakeKeys(got, UINT32_MAX, !flood);
    if (got != expected) {
        size_t at = 0;
        while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
        Fail("keys lost or changed:",
             std::to_string(got.size()) + " key bytes for " + std::to_string(expected.size()) + " from " +
                 std::to_string(bytes.size()) + " bytes, first apart at key byte " + std::to_string(at) + ": got " +
                 Hex(got, at) + ", expected " + Hex(expected, at));
    }
    if (BytesReadAhead() != 0) Fail("bytes left in the ring");
    if (hangUp) {
        CloseTerminal();
        OpenTerminal();
    }
    ForgetNotedSignals();
    return 0;
}
