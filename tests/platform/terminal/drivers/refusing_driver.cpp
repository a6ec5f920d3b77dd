// SPDX-License-Identifier: MIT
// Answers every key as the editor answers one it refuses, with a beep
// (250 Hz for 50 ms), for the tests of the console under a flood of keys.
// It counts the PC key bytes read and keeps a digest of them in order; Enter
// is not refused but shows both on row 25: "keys N digest XXXXXXXX".
//   refusing_driver [busyMs]
// With busyMs, every key also keeps it busy that long, as a slow screen does.
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "tests/platform/terminal/drivers/key_digest.h"

int main(int argc, char** argv)
{
    const uint16_t busyMs = argc > 1 ? uint16_t(std::atoi(argv[1])) : 0;
    OpenConsole();
    SetTextMode(3);
    WriteText("refusing every key");
    long count = 0;
    uint32_t digest = KeyDigestStart;
    bool scanCodeNext = false;  // a 0 came: the next byte is an extended key's scan code
    for (;;) {
        while (!KeyWaiting()) {}
        uint8_t key = ReadKeyChar();
        if (key == '\r' && !scanCodeNext) {
            char text[48];
            std::snprintf(text, sizeof text, "keys %ld digest %08X", count, unsigned(digest));
            MoveCursor(1, 25);
            WriteText(text);
            continue;
        }
        ++count;
        digest = AddToKeyDigest(digest, key);
        if (!scanCodeNext && key == 0) {
            scanCodeNext = true;  // the key is refused once, after its scan code
            continue;
        }
        scanCodeNext = false;
        ToneOn(250);
        WaitMs(50);
        ToneOff();
        if (busyMs > 0) WaitMs(busyMs);
    }
}
