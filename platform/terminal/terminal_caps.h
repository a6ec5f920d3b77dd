// SPDX-License-Identifier: MIT
// What the current terminal can do, from its terminfo entry: colours, cursor
// visibility and shape, keypad mode, the bell, and the erase behaviour the
// renderer relies on.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/pc/key_tables.h"

// Every member has a default, so that a description can name only what it
// sets.
struct TerminalCaps {
    int Colours = 0;            // terminfo colors; 0 when the entry has none
    bool DirectColour = false;  // RGB (or tmux's Tc), extended: 24-bit SGR colours drawn as asked
    bool Bce = false;           // erases fill with the current background
    bool Ech = false;           // ECH (erase characters) is understood
    bool LateWrap = false;      // xenl: writing the last column does not wrap yet
    bool AutoMargins = false;   // am: writing the last column goes on to the next row
    bool LinuxConsole = false;  // TERM=linux*: its own cursor and bell sequences
    std::string Civis{};        // hide the cursor ("" when the terminal cannot)
    std::string Cnorm{};        // show it in its normal form
    std::string ShapeBlock{};   // blinking block; all three "" when no shapes
    std::string ShapeUnderline{};
    std::string ShapeDefault{};  // the user's own cursor shape back
    std::string Bell{};
    std::string KeypadOn{};  // smkx: the key strings of terminfo are sent
    std::string KeypadOff{};
    bool CursorAddressing = true;  // cup: the cursor can be put anywhere (dumb and glass terminals cannot)
    bool HardCopy = false;         // hc: a terminal that prints on paper
    std::string Acsc{};            // the VT100 line-drawing letters and what this terminal sends for each
    std::string Smacs{};           // the alternate character set on,
    std::string Rmacs{};           // off,
    std::string Enacs{};           // and made ready (once, before the first smacs)
    std::string MarginsOff{};      // rmam: automatic margins off,
    std::string MarginsOn{};       // smam: on again
    std::string InsertChar{};      // ich1 (or ich of 1): one blank in at the cursor
    std::string InsertOn{};        // smir: insert mode on,
    std::string InsertOff{};       // rmir: off
    std::string AltScreenOn{};     // smcup: the alternate screen, where a full-screen program draws,
    std::string AltScreenOff{};    // rmcup: left, the screen from before it shown again

    bool operator==(const TerminalCaps&) const = default;
};

// Whether the parameterised string cap can be expanded (tiparm) with these
// numbers: every % code in it is one terminfo knows, it takes only numbers
// (no %s, %l) and no parameter beyond those passed, its conditionals nest,
// and run on these numbers it neither pops an empty stack nor overflows one,
// nor divides by 0. A capability that fails is taken as absent, so that no
// entry can crash the expansion or have it read what was never passed.
bool ParametersFit(const char* cap, std::initializer_list<int> numbers);

// How a character goes into the bottom-right cell of the terminal. With
// automatic margins and no late wrap, a plain write there wraps at once and
// scrolls the whole screen up a row (docs/TERMINALS.md, "Late wrap").
enum CornerWrite : uint8_t {
    cornerPlain,       // late wrap, or no automatic margins: written as any cell
    cornerMarginsOff,  // rmam, the character, smam
    cornerInsert,      // written one column left, then inserted into place
    cornerUnwritten,   // no way to write it safely: left as it is
};

CornerWrite CornerWriteFor(const TerminalCaps& caps);

// Whether the terminal draws 24-bit SGR colours (38;2;R;G;B) as asked: its
// entry says so, or COLORTERM does ("truecolor" or "24bit"), as the
// terminals that keep TERM=xterm-256color set it.
bool DrawsDirectColour(const TerminalCaps& caps, const char* colorterm);

// Terminal families that take DECSCUSR (CSI n SP q) for the cursor shape even
// where their terminfo entry lacks Ss.
bool IsXtermLike(const char* term);

// One terminal as its terminfo entry describes it: what it can do and the
// strings its keys send, read together from that one entry.
struct TerminalDescription {
    bool OwnEntry = false;  // the entry of the name asked for; else xterm's stands in
    TerminalCaps Caps{};
    TerminalKeys Keys{};  // for the key decoder
};

// Reads the terminfo entry of term (the program passes TERM). An unknown,
// empty or missing name falls back to "xterm": most terminals met over ssh
// with an entry missing on the host are xterm-compatible, and they take
// xterm's sequences, its alternate screen included; an entry refused as
// hard-copy (hc) stays marked so. With no xterm entry either, the caps are an 8-colour
// xterm's and the keys none. Nothing of the entry stays loaded: whatever
// terminal was set up before (setupterm) is set up again after.
TerminalDescription LoadTerminal(const char* term);
