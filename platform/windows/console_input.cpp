// SPDX-License-Identifier: MIT
// The Win32 console's keyboard: input records read with ReadConsoleInputW,
// each key event made the PC's key (console_keys.h) and queued for the
// console core to take.
#include <deque>
#include <iterator>

#include "platform/windows/console_host.h"
#include "platform/windows/console_keys.h"

static_assert(KeyStateRightAlt == RIGHT_ALT_PRESSED && KeyStateLeftAlt == LEFT_ALT_PRESSED &&
              KeyStateRightCtrl == RIGHT_CTRL_PRESSED && KeyStateLeftCtrl == LEFT_CTRL_PRESSED &&
              KeyStateShift == SHIFT_PRESSED && KeyStateNumLock == NUMLOCK_ON && KeyStateScrollLock == SCROLLLOCK_ON &&
              KeyStateCapsLock == CAPSLOCK_ON && KeyStateEnhanced == ENHANCED_KEY && VirtualKeyCancel == VK_CANCEL);

namespace {

// A key read ahead, with the event it came from.
struct HeldKey {
    PcKey Pc;
    ConsoleKey Event;
};

struct ConsoleInput {
    HANDLE Input = INVALID_HANDLE_VALUE;  // the console's input (CONIN$)
    HANDLE Wake = nullptr;                // set by the control handler, to end a wait
    std::deque<HeldKey> Keys;             // keys read ahead of the program, in order
    ConsoleKey LastTaken = {};            // the event of the key TakeKey gave last
};

ConsoleInput In;

void TakeKeyEvent(const KEY_EVENT_RECORD& event)
{
    ConsoleKey key{event.bKeyDown != FALSE,
                   event.wVirtualKeyCode,
                   event.wVirtualScanCode,
                   char16_t(event.uChar.UnicodeChar),
                   event.dwControlKeyState};
    PcKey pc = PcKeyFor(key);
    if (pc.Kind == pkNone) return;
    if (pc.Kind == pkBreak) {
        NoteBreak();
        return;
    }
    // A key held down may come as one event that counts its repeats.
    for (WORD i = 0; i < (event.wRepeatCount > 0 ? event.wRepeatCount : 1); ++i) In.Keys.push_back({pc, key});
}

// Every record the console holds, without waiting.
void ReadEvents()
{
    INPUT_RECORD records[128];
    DWORD waiting = 0;
    while (GetNumberOfConsoleInputEvents(In.Input, &waiting) && waiting > 0) {
        DWORD n = 0;
        if (!ReadConsoleInputW(In.Input, records, DWORD(std::size(records)), &n) || n == 0) return;
        for (DWORD i = 0; i < n; ++i) {
            if (records[i].EventType == KEY_EVENT)
                TakeKeyEvent(records[i].Event.KeyEvent);
            else if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT)
                ReadWindowSize();
        }
    }
}

}  // namespace

void StartInput(HANDLE input, HANDLE wake)
{
    In.Input = input;
    In.Wake = wake;
    In.Keys.clear();
}

int TakeKey(uint8_t key[2])
{
    if (WindowTooSmall() || In.Keys.empty()) return 0;
    PcKey pc = In.Keys.front().Pc;
    In.LastTaken = In.Keys.front().Event;
    In.Keys.pop_front();
    if (pc.Kind == pkExtended) {
        key[0] = 0;
        key[1] = pc.Byte;
        return 2;
    }
    key[0] = pc.Byte;
    return 1;
}

void ReadInput(DWORD timeoutMs)
{
    if (timeoutMs > 0) {
        HANDLE handles[2] = {In.Input, In.Wake};
        WaitForMultipleObjects(In.Wake != nullptr ? 2 : 1, handles, FALSE, timeoutMs);
    }
    ReadEvents();
}

bool KeysHeld() { return !In.Keys.empty(); }

void ShowLastKeyEvent(char* text, size_t size) { ShowConsoleKey(In.LastTaken, text, size); }
