// SPDX-License-Identifier: MIT
// The real terminal console: the operations of console.h on the operator's
// terminal. Its parts: terminal_state (the state, in one struct),
// terminal_signals (the handlers and the wake-up pipe), terminal_modes (raw
// mode and the hand-back on every way out), terminal_screen (the PC screen
// drawn on the terminal), terminal_keys (keys read and decoded) and
// speaker_and_cursor (the bell and the cursor shape), terminal_charset (the
// character set chosen at start-up).
#include <cstdlib>

#include "platform/console.h"
#include "platform/pc_screen.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/speaker_and_cursor.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_charset.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_modes.h"
#include "platform/terminal/terminal_screen.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/terminal_state.h"

namespace {

// A variable counts when it is set and not empty.
bool Asked(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// The alternate screen where the terminal has one, unless the operator wants
// the last screen left visible: the screen from before the program comes
// back on every way out, with what must stay (a report, "^C") below it.
bool UseAltScreen(const TerminalCaps& caps)
{
    if (Console.KeepScreen || Asked("CONFIGMAKER_NO_ALT_SCREEN")) return false;
    return !caps.AltScreenOn.empty() && !caps.AltScreenOff.empty();
}

// Signals are acted on here, at console calls, never in their handlers.
void ActOnSignals()
{
    if (Console.Tty < 0 || !SignalNoted) return;
    SignalNoted = 0;
    DrainWakePipe();
    // After DisableBreak (the save has begun) they stay noted, never acted on.
    if (EndSignal != 0 && !Console.BreakDisabled) EndOnSignal(EndSignal);
    if (BreakSignalled && !Console.BreakDisabled) EndOnBreak();
    if (StopSignalled) {
        StopSignalled = 0;
        Suspend();
    }
    if (ContinueSignalled) {
        // Continued after a stop that did not come from the terminal (SIGSTOP).
        ContinueSignalled = 0;
        RetakeTerminal();
    }
    if (ResizeSignalled) {
        ResizeSignalled = 0;
        ReadTerminalSize();
    }
}

}  // namespace

void ChooseCharset(Charset charset) { Console.ChosenCharset = charset; }

void KeepLastScreen() { Console.KeepScreen = true; }

void OpenConsole()
{
    OpenTerminal();
    RenderStyle& style = Console.Style;
    LoadTerminalCaps(Console.Tty, style.Caps, Console.Keys);
    RefuseTerminalWithoutScreen();
    Console.AltScreen = UseAltScreen(style.Caps);
    Console.VideoMode = (style.Caps.Colours < 8 || Asked("NO_COLOR")) ? 7 : 3;
    style.Mono = Console.VideoMode == 7;
    ResetPcScreen();
    InstallSignalHandlers();
    PrepareHandBack();
    EnterRawMode();
    // In raw mode, so that the terminal can be asked; before the first screen.
    TakeCharset(Console.ChosenCharset);
    RenewCrashHandBack();
    ReadTerminalSize();
}

void BeforeScreenOutput() { ActOnSignals(); }

void DisableBreak()
{
    ActOnSignals();
    Console.BreakDisabled = true;
}

bool KeyWaiting()
{
    ActOnSignals();
    if (Console.Tty < 0) return false;
    if (KeyBytesReady()) return true;
    // What has already arrived goes to the decoder before it decides on a
    // pending Esc: after a busy moment (a beep), the rest of a sequence may
    // be waiting unread while the Esc's timeout has passed.
    ReadInput(0);
    if (TakeDecodedKey()) return true;
    Flush();
    WaitForInput();
    ActOnSignals();
    if (!Console.Controlling) ReadTerminalSizeIfChanged();
    return TakeDecodedKey();
}

uint8_t ReadKeyChar()
{
    while (!KeyWaiting()) {}
    return NextKeyByte();
}

void ToneOn(uint16_t hz)
{
    Console.ToneHz = hz;
    Console.ToneSounding = true;
    Console.ToneRung = false;
}

void WaitMs(uint16_t ms)
{
    if (Console.ToneSounding && Console.Tty >= 0 && KeysBehind()) {
        // A tone for a key with more keys behind it (a paste of keys the
        // program refuses) does not hold the keys up: 100 KB of them would
        // otherwise take over an hour. Nor is the screen drawn for it: as
        // for keys that are taken, that waits until the keys run out.
        if (!Console.ToneRung) RingInBurst(Console.ToneHz, ms);
        Console.ToneRung = true;
        return;
    }
    Flush();
    // One bell per tone, when its length is known.
    if (Console.ToneSounding && !Console.ToneRung && Console.Tty >= 0) {
        Ring(Console.ToneHz, ms);
        Console.ToneRung = true;
    }
    SleepMs(ms);
}

void ToneOff() { Console.ToneSounding = false; }

uint8_t VideoModeByte() { return Console.VideoMode; }
