// SPDX-License-Identifier: MIT
// What a terminal driven by escape sequences can do: colours, cursor
// visibility and shape, keypad mode, the bell, and the erase behaviour the
// renderer relies on. Filled from a terminfo entry on Unix, or written out
// for a terminal whose abilities are known without one.
#pragma once

#include <cstdint>
#include <string>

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
