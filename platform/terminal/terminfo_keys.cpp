// SPDX-License-Identifier: MIT
#include "platform/terminal/terminfo_keys.h"

#include <cstdio>
#include <cstring>

namespace {

struct CapMeaning {
    const char* Name;
    NamedKey Key;
    uint8_t Mods;
};

// In order of preference: where two capabilities hold the same string, the
// first one listed decides what it means.
constexpr CapMeaning PlainCaps[] = {
    {"kcuu1", keyUp, 0},
    {"kcud1", keyDown, 0},
    {"kcuf1", keyRight, 0},
    {"kcub1", keyLeft, 0},
    {"khome", keyHome, 0},
    {"kend", keyEnd, 0},
    {"kpp", keyPgUp, 0},
    {"knp", keyPgDn, 0},
    {"kich1", keyIns, 0},
    {"kdch1", keyDel, 0},
    {"kcbt", keyBackTab, 0},
    // The VT220 has Find and Select where the PC has Home and End
    // (docs/TERMINALS.md, vt220).
    {"kfnd", keyHome, 0},
    {"kslt", keyEnd, 0},
    {"kLFT", keyLeft, ModShift},
    {"kRIT", keyRight, ModShift},
    {"kHOM", keyHome, ModShift},
    {"kEND", keyEnd, ModShift},
    {"kPRV", keyPgUp, ModShift},
    {"kNXT", keyPgDn, ModShift},
    {"kIC", keyIns, ModShift},
    {"kDC", keyDel, ModShift},
    // xterm-likes name Shift-Up and Shift-Down scroll back and forward.
    {"kri", keyUp, ModShift},
    {"kind", keyDown, ModShift},
};

// ncurses' extended names: kUP5 is Up with xterm modifier 5 (Ctrl), and so on.
struct ExtendedCap {
    const char* Stem;
    NamedKey Key;
};
constexpr ExtendedCap ExtendedCaps[] = {
    {"kUP", keyUp},
    {"kDN", keyDown},
    {"kRIT", keyRight},
    {"kLFT", keyLeft},
    {"kHOM", keyHome},
    {"kEND", keyEnd},
    {"kPRV", keyPgUp},
    {"kNXT", keyPgDn},
    {"kIC", keyIns},
    {"kDC", keyDel},
};

// Modifiers of the twelve-key banks of xterm's kf13..kf63.
constexpr uint8_t BankMods[] = {0, ModShift, ModCtrl, ModCtrl | ModShift, ModAlt, ModAlt | ModShift};

// A key string that begins with ESC, nullptr for any other.
const char* KeyString(EntryString stringOf, const char* capName)
{
    const char* s = stringOf(capName);
    if (s == nullptr || s[0] != '\033') return nullptr;
    return s;
}

bool HaveString(const TerminalKeys& keys, const char* s, size_t len)
{
    for (int i = 0; i < keys.Count; ++i)
        if (keys.Keys[i].Len == len && std::memcmp(keys.Keys[i].Bytes, s, len) == 0) return true;
    return false;
}

void AddKey(TerminalKeys& keys, const char* s, NamedKey key, uint8_t mods)
{
    if (s == nullptr || keys.Count >= MaxTerminalKeys) return;
    size_t len = std::strlen(s);
    if (len > static_cast<size_t>(MaxKeyStringLen) || HaveString(keys, s, len)) return;
    TerminalKey& k = keys.Keys[keys.Count++];
    std::memcpy(k.Bytes, s, len);
    k.Len = static_cast<uint8_t>(len);
    k.Key = key;
    k.Mods = mods;
}

// Which function key kfN is differs between terminals:
// - xterm and its likes (tmux too) have banks of twelve: kf13..kf24 are
//   Shift-F1..F12, kf25.. Ctrl, kf37.. Ctrl-Shift, kf49.. Alt, kf61.. Alt-Shift.
//   Their kf13 carries the xterm modifier (ESC [ 1 ; 2 P), which tells them.
// - The Linux console, rxvt, PuTTY and the VT220 define twenty keys, and
//   Shift-F1..F10 send what F11..F20 send: kf11..kf20 are Shift-F1..F10.
// - Others (screen, vt100) stop at kf12 or below: kf11, kf12 are F11, F12.
// cons25 has banks of twelve without the marker and is read as twenty keys.
// docs/TERMINALS.md, "Function key numbering".
void AddFunctionKeys(TerminalKeys& keys, EntryString stringOf)
{
    const char* kf13 = KeyString(stringOf, "kf13");
    bool banksOf12 = kf13 != nullptr && std::strchr(kf13, ';') != nullptr;
    bool banksOf10 = !banksOf12 && KeyString(stringOf, "kf20") != nullptr;
    for (int n = 1; n <= 63; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "kf%d", n);
        const char* s = KeyString(stringOf, name);
        if (s == nullptr) continue;
        if (banksOf12)
            AddKey(keys, s, static_cast<NamedKey>(keyF1 + (n - 1) % 12), BankMods[(n - 1) / 12]);
        else if (banksOf10 && n <= 20)
            AddKey(keys, s, static_cast<NamedKey>(keyF1 + (n - 1) % 10), n > 10 ? ModShift : 0);
        else if (!banksOf10 && n <= 12)
            AddKey(keys, s, static_cast<NamedKey>(keyF1 + n - 1), 0);
    }
}

}  // namespace

TerminalKeys TerminalKeysFrom(EntryString stringOf)
{
    TerminalKeys keys;
    for (const CapMeaning& cap : PlainCaps) AddKey(keys, KeyString(stringOf, cap.Name), cap.Key, cap.Mods);
    AddFunctionKeys(keys, stringOf);
    for (const ExtendedCap& cap : ExtendedCaps) {
        for (int modifier = 2; modifier <= 8; ++modifier) {
            char name[16];
            std::snprintf(name, sizeof name, "%s%d", cap.Stem, modifier);
            AddKey(keys, KeyString(stringOf, name), cap.Key, static_cast<uint8_t>(modifier - 1));
        }
    }
    // kUP and kDN (Shift-Up, Shift-Down) have no standard name.
    AddKey(keys, KeyString(stringOf, "kUP"), keyUp, ModShift);
    AddKey(keys, KeyString(stringOf, "kDN"), keyDown, ModShift);
    return keys;
}
