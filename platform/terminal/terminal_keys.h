// SPDX-License-Identifier: MIT
// The keyboard on a terminal: bytes read from it, decoded to PC keys, and
// the decoded key that ReadKeyChar hands out a byte at a time.
#pragma once

#include <cstdint>

// A decoded key has bytes not yet read.
bool KeyBytesReady();
// The next byte of the decoded key; only while KeyBytesReady.
uint8_t NextKeyByte();
// Makes the next decoded key the ready one, if there is one.
bool TakeDecodedKey();
// Waits up to timeoutMs for bytes from the terminal (none when bytes read
// ahead are waiting for the decoder), reads what has come and feeds the
// decoder what it has room for.
void ReadInput(int timeoutMs);
// Waits for input as long as the decoder can wait before deciding on a
// pending sequence, or a while when nothing is pending.
void WaitForInput();
// Reads what has arrived; true when a key is waiting after the one just
// read: decoded, partly decoded, or read ahead of the decoder.
bool KeysBehind();
