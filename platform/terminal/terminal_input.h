// SPDX-License-Identifier: MIT
// The terminal console's keyboard: bytes read from the terminal into a
// read-ahead ring and decoded to PC keys, which the console core takes one
// at a time; at start-up, the terminal asked whether it decodes UTF-8, with
// the keys typed meanwhile kept for the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pc/key_tables.h"
#include "platform/terminal/key_decoder.h"

// Bytes read from the terminal ahead of the key decoder. A paste far larger
// than the decoder's queue is taken off the terminal at once, so that a
// Ctrl-C behind it reaches the terminal's driver (which turns it into the
// interrupt) without waiting for every key ahead of it to be acted on.
// Beyond this much the console stops reading until keys have been taken: a
// paste is slowed down, never cut.
constexpr size_t ReadAheadCapacity = 256 * 1024;

// The terminal read from, nothing read from it yet. Where ISIG is off (a
// terminal that is not the controlling one) interruptByte is read as the
// driver's SIGINT would come: noted as Ctrl+Break, and taken out.
constexpr int NoInterruptByte = -1;
void StartInput(int tty, int interruptByte = NoInterruptByte);
// How many bytes read from the terminal wait for the decoder.
size_t BytesReadAhead();

// The terminal's interrupt, quit and suspend characters (NoInterruptByte for
// one it lacks), where the terminal's driver turns them into signals. Under
// the kitty keyboard protocol Ctrl-C comes as ESC [ 99 ; 5 u, which the
// driver does not know: a key decoded to one of them acts as the driver
// would have made it act, and is no key.
void SetSignalKeys(int interruptByte, int quitByte, int suspendByte);

// Asks the terminal whether it decodes UTF-8 (utf8_probe.h) and waits for
// the answer, at most Utf8ProbeWaitMs; the terminal must be in raw mode. A
// Ctrl+Break or an ending signal cuts the wait short; they are acted on at
// the next console call. Keys typed meanwhile wait for the decoder.
// questions go out in the same write, before the probe's: their answers come
// before its answer (or not at all) and reach the decoder with the keys.
bool AskTerminalForUtf8(const std::string& questions);
// The key decoder for the terminal's key strings, typed text taken as UTF-8
// or as CP437 bytes; it gets the keys typed while the terminal was asked
// first. Before it is started no key is read.
void StartKeyDecoder(const TerminalKeys& keys, bool utf8);

// The next decoded key, if there is one: its PC bytes (1, or 0 and the
// scan code) and how many; 0 when none is. While the terminal is too small
// the keys wait, in order, until it fits.
int TakeDecodedKey(uint8_t key[2]);
// What the terminal sent for the key TakeDecodedKey last gave, shown
// visibly into text (ShowKeySent, key_decoder.h).
void ShowLastKeySent(char* text, size_t size);
// Waits up to timeoutMs for bytes from the terminal (none when bytes read
// ahead are waiting for the decoder), reads what has come and feeds the
// decoder what it has room for.
void ReadInput(int timeoutMs);
// How long the decoder can wait before deciding on a pending sequence; -1
// when none is pending.
int MsUntilKeyDecided();
// Bytes read that are not yet a key: partly decoded, or read ahead of the
// decoder.
bool InputPending();
// What the terminal answered about its keyboard protocols since the last
// call (KeyDecoder::TakeAnswers).
KeyboardAnswers TakeKeyboardAnswers();
