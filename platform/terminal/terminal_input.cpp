// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_input.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <optional>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_clock.h"
#include "platform/terminal/terminal_output.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/utf8_probe.h"

namespace {

constexpr size_t UnreadCapacity = ReadAheadCapacity;

struct TerminalInput {
    int Tty = -1;                         // the terminal, read from
    int InterruptByte = NoInterruptByte;  // read as Ctrl+Break (StartInput)
    std::optional<KeyDecoder> Decoder;    // terminal bytes to PC keys, from StartKeyDecoder on
    uint8_t Unread[UnreadCapacity];       // bytes read ahead of the decoder, in order: a ring
    size_t UnreadHead = 0;                // where the oldest of them is
    size_t UnreadCount = 0;               // how many there are
    Utf8Probe Probe;                      // the start-up question, and the keys typed while it waited
    int SignalKeys[3] = {NoInterruptByte, NoInterruptByte, NoInterruptByte};  // SetSignalKeys
};

// Static, as it is large.
TerminalInput In;

// Without a controlling terminal ISIG is off: the interrupt byte is noted as
// the driver's SIGINT would note it, and taken out as the driver takes it.
// The bytes that stay, and how many.
ssize_t TakeInterruptBytes(uint8_t* bytes, size_t n)
{
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] == In.InterruptByte)
            NoteBreak();
        else
            bytes[kept++] = bytes[i];
    }
    // Only interrupts: read as a read interrupted, not as a hang-up.
    if (kept == 0) errno = EINTR;
    return kept > 0 ? ssize_t(kept) : -1;
}

// Reads what the terminal has into the free part of the ring that follows
// its newest byte; false when the terminal hung up.
bool ReadIntoUnread()
{
    size_t tail = (In.UnreadHead + In.UnreadCount) % UnreadCapacity;
    size_t space = std::min(UnreadCapacity - In.UnreadCount, UnreadCapacity - tail);
    ssize_t n = read(In.Tty, In.Unread + tail, space);
    if (n > 0 && In.InterruptByte != NoInterruptByte) n = TakeInterruptBytes(In.Unread + tail, size_t(n));
    if (n > 0) {
        In.UnreadCount += size_t(n);
        return true;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// Hands the decoder as many of the bytes read ahead as it has room for.
void FeedDecoder()
{
    size_t room;
    while (In.UnreadCount > 0 && (room = In.Decoder->Room()) > 0) {
        size_t run = std::min({room, In.UnreadCount, UnreadCapacity - In.UnreadHead});
        In.Decoder->Feed(In.Unread + In.UnreadHead, run, NowMs());
        In.UnreadHead = (In.UnreadHead + run) % UnreadCapacity;
        In.UnreadCount -= run;
    }
    if (In.UnreadCount == 0) In.UnreadHead = 0;
}

// A decoded key that the terminal's driver would have turned into a signal
// had it come as the plain byte: the signal raised, as the driver would.
bool ActedAsSignalKey(uint8_t ch)
{
    static constexpr int Signals[3] = {SIGINT, SIGQUIT, SIGTSTP};
    for (int i = 0; i < 3; ++i) {
        if (In.SignalKeys[i] != ch) continue;
        if (Signals[i] == SIGINT)
            NoteBreak();  // what the SIGINT handler notes, without a terminal's driver too
        else
            raise(Signals[i]);
        return true;
    }
    return false;
}

}  // namespace

void SetSignalKeys(int interruptByte, int quitByte, int suspendByte)
{
    In.SignalKeys[0] = interruptByte;
    In.SignalKeys[1] = quitByte;
    In.SignalKeys[2] = suspendByte;
}

void StartInput(int tty, int interruptByte)
{
    In.Tty = tty;
    In.InterruptByte = interruptByte;
    In.UnreadHead = In.UnreadCount = 0;
}

size_t BytesReadAhead() { return In.UnreadCount; }

bool AskTerminalForUtf8(const std::string& questions)
{
    Utf8Probe& probe = In.Probe;
    // Keys typed beyond what the probe keeps wait in the read-ahead ring,
    // empty until now, for the decoder to take after the kept.
    StartUtf8Probe(probe, In.Unread, UnreadCapacity);
    WriteTty(questions + Utf8ProbeRequest());
    int64_t deadline = NowMs() + Utf8ProbeWaitMs;
    while (!probe.Answered && !BreakNoted() && EndSignalNoted() == 0) {
        int64_t left = deadline - NowMs();
        size_t room = Utf8ProbeRoom(probe);
        if (left <= 0 || room == 0) break;
        pollfd fd{In.Tty, POLLIN, 0};
        int ready = poll(&fd, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        uint8_t buf[4096];
        ssize_t n = read(In.Tty, buf, room < sizeof buf ? room : sizeof buf);
        if (n > 0)
            FeedUtf8Probe(probe, buf, size_t(n), NowMs());
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            break;  // a hang-up: the next read finds it too
    }
    EndUtf8Probe(probe);
    In.UnreadHead = 0;
    In.UnreadCount = probe.PassedCount;
    return ProbeFoundUtf8(probe);
}

void StartKeyDecoder(const TerminalKeys& keys, bool utf8)
{
    In.Decoder.emplace(keys, utf8);
    HandKeptKeys(In.Probe, *In.Decoder);
}

int TakeDecodedKey(uint8_t key[2])
{
    // While the terminal is too small the keys wait, in order, until it
    // fits; a lone Esc among them is still decided when it times out.
    if (TerminalTooSmall()) {
        In.Decoder->SettleTimeouts(NowMs());
        return 0;
    }
    int n;
    while ((n = In.Decoder->TakeKey(NowMs(), key)) == 1 && ActedAsSignalKey(key[0])) {}
    return n;
}

void ShowLastKeySent(char* text, size_t size) { ShowKeySent(In.Decoder->LastKeySent(), text, size); }

void ReadInput(int timeoutMs)
{
    // The terminal is read whenever the ring has room, whether or not the
    // decoder has: what is read ahead waits here, in order.
    bool roomAhead = In.UnreadCount < UnreadCapacity;
    // Bytes already read ahead are input that has arrived: no waiting.
    if (In.UnreadCount > 0 && In.Decoder->Room() > 0) timeoutMs = 0;
    pollfd fds[2] = {{roomAhead ? In.Tty : -1, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
    int ready = poll(fds, WakeFd() >= 0 ? 2 : 1, timeoutMs);
    // The terminal hands over a few kilobytes a read: what it holds is read
    // to the end (or till the ring is full), so that a Ctrl-C far into a
    // paste reaches it even while each key keeps the program busy.
    while (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        if (!ReadIntoUnread()) {
            NoteHangUp();  // the terminal hung up
            break;
        }
        if (In.UnreadCount == UnreadCapacity) break;
        fds[0].revents = 0;
        ready = poll(fds, 1, 0);
    }
    FeedDecoder();
}

int MsUntilKeyDecided() { return In.Decoder->MsUntilTimeout(NowMs()); }

bool InputPending() { return In.UnreadCount > 0 || In.Decoder->MsUntilTimeout(NowMs()) >= 0; }

KeyboardAnswers TakeKeyboardAnswers() { return In.Decoder ? In.Decoder->TakeAnswers() : KeyboardAnswers{}; }
