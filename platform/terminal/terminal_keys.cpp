// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_keys.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/terminal_state.h"

namespace {

// KeyWaiting blocks at most this long when no key comes; callers loop on it,
// so an idle editor wakes a few times a second and costs next to nothing.
constexpr int IdleWakeMs = 250;

// Without a controlling terminal ISIG is off: the interrupt byte is noted as
// the driver's SIGINT would note it, and taken out as the driver takes it.
// The bytes that stay, and how many.
ssize_t TakeInterruptBytes(uint8_t* bytes, size_t n)
{
    cc_t intr = Console.SavedModes.c_cc[VINTR];
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        if (intr != _POSIX_VDISABLE && bytes[i] == intr) {
            BreakSignalled = 1;
            SignalNoted = 1;
        } else {
            bytes[kept++] = bytes[i];
        }
    }
    // Only interrupts: read as a read interrupted, not as a hang-up.
    if (kept == 0) errno = EINTR;
    return kept > 0 ? ssize_t(kept) : -1;
}

// Reads what the terminal has into the free part of the ring that follows
// its newest byte; false when the terminal hung up.
bool ReadIntoUnread()
{
    size_t tail = (Console.UnreadHead + Console.UnreadCount) % UnreadCapacity;
    size_t space = std::min(UnreadCapacity - Console.UnreadCount, UnreadCapacity - tail);
    ssize_t n = read(Console.Tty, Console.Unread + tail, space);
    if (n > 0 && !Console.Controlling) n = TakeInterruptBytes(Console.Unread + tail, size_t(n));
    if (n > 0) {
        Console.UnreadCount += size_t(n);
        return true;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// Hands the decoder as many of the bytes read ahead as it has room for.
void FeedDecoder()
{
    size_t room;
    while (Console.UnreadCount > 0 && (room = KeyBytesRoom(Console.Decoder)) > 0) {
        size_t run = std::min({room, Console.UnreadCount, UnreadCapacity - Console.UnreadHead});
        FeedKeyBytes(Console.Decoder, Console.Unread + Console.UnreadHead, run, NowMs());
        Console.UnreadHead = (Console.UnreadHead + run) % UnreadCapacity;
        Console.UnreadCount -= run;
    }
    if (Console.UnreadCount == 0) Console.UnreadHead = 0;
}

}  // namespace

bool KeyBytesReady() { return Console.ReadyNext < Console.ReadyCount; }

uint8_t NextKeyByte() { return Console.ReadyKey[Console.ReadyNext++]; }

bool TakeDecodedKey()
{
    if (KeyBytesReady()) return true;
    // While the terminal is too small the keys wait, in order, until it
    // fits; a lone Esc among them is still decided when it times out.
    if (Console.TooSmall) {
        SettleKeyTimeouts(Console.Decoder, NowMs());
        return false;
    }
    uint8_t key[2];
    int n = TakePcKey(Console.Decoder, NowMs(), key);
    if (n == 0) return false;
    Console.ReadyKey[0] = key[0];
    Console.ReadyKey[1] = key[1];
    Console.ReadyCount = n;
    Console.ReadyNext = 0;
    return true;
}

void ReadInput(int timeoutMs)
{
    // The terminal is read whenever the ring has room, whether or not the
    // decoder has: what is read ahead waits here, in order.
    bool roomAhead = Console.UnreadCount < UnreadCapacity;
    // Bytes already read ahead are input that has arrived: no waiting.
    if (Console.UnreadCount > 0 && KeyBytesRoom(Console.Decoder) > 0) timeoutMs = 0;
    pollfd fds[2] = {{roomAhead ? Console.Tty : -1, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
    int ready = poll(fds, WakeFd() >= 0 ? 2 : 1, timeoutMs);
    // The terminal hands over a few kilobytes a read: what it holds is read
    // to the end (or till the ring is full), so that a Ctrl-C far into a
    // paste reaches it even while each key keeps the program busy.
    while (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        if (!ReadIntoUnread()) {
            NoteHangUp();  // the terminal hung up
            break;
        }
        if (Console.UnreadCount == UnreadCapacity) break;
        fds[0].revents = 0;
        ready = poll(fds, 1, 0);
    }
    FeedDecoder();
}

void WaitForInput()
{
    int pending = MsUntilKeyTimeout(Console.Decoder, NowMs());
    ReadInput(pending >= 0 ? pending : IdleWakeMs);
}

bool KeysBehind()
{
    ReadInput(0);
    return TakeDecodedKey() || Console.UnreadCount > 0 || MsUntilKeyTimeout(Console.Decoder, NowMs()) >= 0;
}
