// SPDX-License-Identifier: MIT
// The console core: console.h's operations written once, over the back end
// the program links (console_back_end.h). Here are the key being read, the
// order of a wait for a key, the tone's timing, what the environment asks
// for, and that a pending Ctrl+Break acts before the screen changes; the
// screen's contents are the PC screen model's (pc_screen.h).
#include "platform/console.h"

#include <cstdlib>

#include "platform/console_back_end.h"
#include "platform/pc/pc_screen.h"

namespace {

// KeyWaiting waits at most this long when no key comes; callers loop on it,
// so an idle editor wakes a few times a second and costs next to nothing.
constexpr int IdleWakeMs = 250;

struct ConsoleCore {
    Charset ChosenCharset = csAuto;                // the operator's choice (ChooseCharset)
    ColourChoice ChosenColours = coloursTerminal;  // the operator's choice (ChooseColours)
    bool KeepScreen = false;                       // KeepLastScreen: drawn on the operator's own screen
    uint8_t VideoMode = 3;                         // what VideoModeByte reads: 3 colour, 7 monochrome
    bool BreakDisabled = false;          // set by DisableBreak: Ctrl+Break and ending signals no longer end the run
    uint8_t ReadyKey[2] = {};            // the key being read: 1 byte, or 0 and its scan code
    int ReadyCount = 0;                  // bytes in ReadyKey
    int ReadyNext = 0;                   // the next of them ReadKeyChar gives
    char Sent[KeySentSize] = {};         // what the console received for the key being read (KeySent)
    uint16_t ToneHz = 0;                 // the tone ToneOn set
    bool ToneSounding = false;           // between ToneOn and ToneOff
    bool ToneRung = false;               // the ring for this tone has gone out
    int64_t LastRingMs = INT64_MIN / 2;  // when the last ring went out
    void (*KeyWaitWatch)() = nullptr;    // called at each of the program's waits for a key
};

ConsoleCore Core;

// A variable counts when it is set and not empty.
bool Asked(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

bool KeyBytesReady() { return Core.ReadyNext < Core.ReadyCount; }

void ActOnNotes() { BackEndActOnNotes(!Core.BreakDisabled, KeyBytesReady()); }

// Makes the next key the one read, if there is one.
bool TakeKey()
{
    if (KeyBytesReady()) return true;
    uint8_t key[2];
    // A back end may hand out an extended key's 0 and its scan code as two
    // keys (the in-memory console's queue): the scan code is the same key.
    bool scanCodeNext = Core.ReadyCount == 1 && Core.ReadyKey[0] == 0;
    int n = BackEndTakeKey(key);
    if (n == 0) return false;
    if (!scanCodeNext) BackEndKeySent(Core.Sent, int(sizeof Core.Sent));
    Core.ReadyKey[0] = key[0];
    Core.ReadyKey[1] = key[1];
    Core.ReadyCount = n;
    Core.ReadyNext = 0;
    return true;
}

// A key is ready to be read, after at most one wait for input.
bool WaitForKey()
{
    ActOnNotes();
    if (!BackEndTaken()) return false;
    if (KeyBytesReady()) return true;
    // What has already arrived is taken before a pending sequence is
    // decided: after a busy moment (a beep), the rest of a sequence may be
    // waiting unread while its timeout has passed.
    BackEndReadInput(0);
    if (TakeKey()) return true;
    BackEndDraw();
    int pending = BackEndMsUntilKeyDecided();
    BackEndReadInput(pending >= 0 ? pending : IdleWakeMs);
    ActOnNotes();
    BackEndReadSizeIfChanged();
    return TakeKey();
}

// Reads what has arrived; true when a key waits after the one just read:
// taken, partly come, or held back.
bool KeysBehind()
{
    if (!BackEndTaken()) return false;
    BackEndReadInput(0);
    return TakeKey() || BackEndInputPending();
}

}  // namespace

// --- For the in-memory console --------------------------------------------------

void ResetConsoleCore(uint8_t videoMode)
{
    Core = ConsoleCore{};
    Core.VideoMode = videoMode;
}

int ConsoleKeyBytesUnread() { return Core.ReadyCount - Core.ReadyNext; }

void WatchConsoleKeyWaits(void (*watch)()) { Core.KeyWaitWatch = watch; }

// --- console.h: the screen operations that change what is shown ---------------
// Each acts on what was noted first: a Ctrl+Break ends the run before the
// screen changes.

void WriteChars(const uint8_t* chars, int count)
{
    ActOnNotes();
    PcWriteChars(chars, count);
}

void WriteText(const char* text)
{
    ActOnNotes();
    PcWriteText(text);
}

void WriteCharPadded(uint8_t ch, int width)
{
    ActOnNotes();
    PcWriteCharPadded(ch, width);
}

void WriteNumberPadded(int value, int width)
{
    ActOnNotes();
    PcWriteNumberPadded(value, width);
}

void ClearScreen()
{
    ActOnNotes();
    PcClearScreen();
}

void SetTextMode(uint8_t mode)
{
    ActOnNotes();
    PcSetTextMode(mode);
}

// --- console.h: the keyboard ------------------------------------------------------

bool KeyWaiting()
{
    if (Core.KeyWaitWatch != nullptr) Core.KeyWaitWatch();
    return WaitForKey();
}

uint8_t ReadKeyChar()
{
    while (!WaitForKey()) {}
    return Core.ReadyKey[Core.ReadyNext++];
}

const char* KeySent() { return Core.Sent; }

// --- console.h: the speaker -------------------------------------------------------

void ToneOn(uint16_t hz)
{
    Core.ToneHz = hz;
    Core.ToneSounding = true;
    Core.ToneRung = false;
}

void ToneOff() { Core.ToneSounding = false; }

void WaitMs(uint16_t ms)
{
    if (Core.ToneSounding && !BackEndTraits.RingsEveryTone && KeysBehind()) {
        // A tone for a key with more keys behind it (a paste of keys the
        // program refuses) does not hold the keys up: 100 KB of them would
        // otherwise take over an hour. Nor is the screen drawn for it: as
        // for keys that are taken, that waits until the keys run out. It
        // rings only when the last ring is at least ms ago, so that rings
        // come no closer together than the tones they stand for.
        if (!Core.ToneRung && !BackEndTraits.RingLastsTheTone && BackEndNowMs() - Core.LastRingMs >= ms) {
            BackEndRing(Core.ToneHz, ms);
            Core.LastRingMs = BackEndNowMs();
        }
        Core.ToneRung = true;
        return;
    }
    BackEndDraw();
    int64_t start = BackEndNowMs();
    // One ring per tone, when its length is known.
    if (Core.ToneSounding && !Core.ToneRung) {
        BackEndRing(Core.ToneHz, ms);
        Core.LastRingMs = BackEndNowMs();
        Core.ToneRung = true;
    }
    // The wait is the tone's length, whether or not the ring took it.
    int64_t left = int64_t(ms) - (BackEndNowMs() - start);
    if (left > 0) BackEndSleepMs(left);
}

// --- console.h: the video BIOS, the choices and the program's life -----------------

uint8_t VideoModeByte() { return Core.VideoMode; }

void ChooseCharset(Charset charset) { Core.ChosenCharset = charset; }

void ChooseColours(ColourChoice colours) { Core.ChosenColours = colours; }

void KeepLastScreen() { Core.KeepScreen = true; }

void OpenConsole()
{
    ConsoleChoices choices{Core.ChosenCharset,
                           !Core.KeepScreen && !Asked("CONFIGMAKER_NO_ALT_SCREEN"),
                           !Asked("NO_COLOR"),
                           Core.ChosenColours};
    Core.VideoMode = BackEndOpen(choices);
}

void DisableBreak()
{
    ActOnNotes();
    Core.BreakDisabled = true;
}

void EndProgram(int exitCode, const char* note) { BackEndEndProgram(exitCode, note); }

void EndWithReport(const char* line, int exitCode, const char* note) { BackEndEndWithReport(line, exitCode, note); }
