// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/terminal_state.h"

namespace {

// KeyWaiting blocks at most this long when no key comes; callers loop on it,
// so an idle editor wakes a few times a second and costs next to nothing.
constexpr int IdleWakeMs = 250;

}  // namespace

bool KeyBytesReady() { return Console.ReadyNext < Console.ReadyCount; }

uint8_t NextKeyByte() { return Console.ReadyKey[Console.ReadyNext++]; }

bool TakeDecodedKey()
{
    if (KeyBytesReady()) return true;
    uint8_t key[2];
    int n;
    while ((n = TakePcKey(Console.Decoder, NowMs(), key)) > 0) {
        // While the terminal is too small the keys are not acted on.
        if (Console.TooSmall) continue;
        Console.ReadyKey[0] = key[0];
        Console.ReadyKey[1] = key[1];
        Console.ReadyCount = n;
        Console.ReadyNext = 0;
        return true;
    }
    return false;
}

void ReadInput(int timeoutMs)
{
    // Bytes the decoder has no room for stay with the terminal driver until
    // keys have been taken: a long paste is slowed down, never cut.
    size_t room = KeyBytesRoom(Console.Decoder);
    pollfd fds[2] = {{room > 0 ? Console.Tty : -1, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
    int ready = poll(fds, WakeFd() >= 0 ? 2 : 1, timeoutMs);
    if (ready <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return;
    uint8_t buf[256];
    ssize_t n = read(Console.Tty, buf, room < sizeof buf ? room : sizeof buf);
    if (n > 0) {
        FeedKeyBytes(Console.Decoder, buf, size_t(n), NowMs());
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        NoteHangUp();  // the terminal hung up
    }
}

void WaitForInput()
{
    int pending = MsUntilKeyTimeout(Console.Decoder, NowMs());
    ReadInput(pending >= 0 ? pending : IdleWakeMs);
}
