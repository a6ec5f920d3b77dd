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
// Waits up to timeoutMs for bytes from the terminal and feeds them to the
// decoder.
void ReadInput(int timeoutMs);
// Waits for input as long as the decoder can wait before deciding on a
// pending sequence, or a while when nothing is pending.
void WaitForInput();
