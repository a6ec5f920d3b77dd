// SPDX-License-Identifier: MIT
// A Win32 console key event as the PC keyboard would have given it: a plain
// character, 0 and a PC scan code, a Ctrl+Break, or nothing. Pure, and free
// of windows.h, so that every key can be checked on any host: the console
// copies the event's fields into ConsoleKey and asks PcKeyFor.
//
// The key is found by its place on the keyboard (wVirtualScanCode, the PC's
// own make code, with ENHANCED_KEY telling a grey key from its keypad twin);
// the character by what the console typed for it (uChar.UnicodeChar, which
// follows the operator's layout, dead keys and AltGr); the modifiers by
// dwControlKeyState. The codes for a named key with its modifiers, and for
// Alt with a typing key, come from the same tables the terminal console uses
// (platform/pc/key_tables.h).
#pragma once

#include <cstddef>
#include <cstdint>

// dwControlKeyState's bits (wincon.h's values; the console's build checks
// that they agree).
constexpr uint32_t KeyStateRightAlt = 0x0001;
constexpr uint32_t KeyStateLeftAlt = 0x0002;
constexpr uint32_t KeyStateRightCtrl = 0x0004;
constexpr uint32_t KeyStateLeftCtrl = 0x0008;
constexpr uint32_t KeyStateShift = 0x0010;
constexpr uint32_t KeyStateNumLock = 0x0020;
constexpr uint32_t KeyStateScrollLock = 0x0040;
constexpr uint32_t KeyStateCapsLock = 0x0080;
constexpr uint32_t KeyStateEnhanced = 0x0100;

// The virtual key looked at by code rather than by place: Ctrl+Break
// (VK_CANCEL), whatever scan code comes with it.
constexpr uint16_t VirtualKeyCancel = 0x03;

// The fields of a KEY_EVENT_RECORD that count. wRepeatCount is the caller's:
// it delivers the key that many times.
struct ConsoleKey {
    bool KeyDown;
    uint16_t VirtualKey;    // wVirtualKeyCode
    uint16_t ScanCode;      // wVirtualScanCode
    char16_t Char;          // uChar.UnicodeChar, 0 when the key types none
    uint32_t ControlState;  // dwControlKeyState
};

enum PcKeyKind : uint8_t {
    pkNone,      // no key for the program: a release, a modifier, a dead key
    pkPlain,     // Byte is the character
    pkExtended,  // 0, then Byte, the scan code
    pkBreak,     // Ctrl+Break
};

struct PcKey {
    PcKeyKind Kind;
    uint8_t Byte;
    bool operator==(const PcKey&) const = default;
};

PcKey PcKeyFor(const ConsoleKey& key);

// The event as a key test shows what the console received for a key:
// "VK 26h, scan 48h, char 0000h, state 0100h" into text (size bytes, ended
// with a NUL, cut to fit).
void ShowConsoleKey(const ConsoleKey& key, char* text, size_t size);
