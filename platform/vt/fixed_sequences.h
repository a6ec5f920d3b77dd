// SPDX-License-Identifier: MIT
// The escape sequences the terminal console sends as they are, without
// asking terminfo: everything else it sends comes from the terminal's entry.
// Each says why it is safe to send so; docs/TERMINALS.md lists the terminals
// and where each fact comes from. The C0 controls CR, LF and BS are sent as
// themselves too: with output processing off, every one of those terminals
// moves the cursor by them (their entries' cr, cud1 or ind, cub1).
#pragma once

// --- ECMA-48 control sequences, for the screen ------------------------------

// ESC [, the control sequence introducer: every terminal in the table reads
// ECMA-48 sequences, and each of them takes the cursor moves, erases and
// colours below with parameters in decimal, as their entries' cup, cuu, cud,
// cuf, cub, ed, ech and setaf/setab show.
constexpr char Csi[] = "\x1b[";

// The final bytes after Csi and the parameters. Cursor position (CUP) and the
// relative moves are the same in every entry of the table, vt100 onward.
constexpr char CsiCursorPosition = 'H';
constexpr char CsiCursorUp = 'A';
constexpr char CsiCursorDown = 'B';
constexpr char CsiCursorForward = 'C';
constexpr char CsiCursorBack = 'D';
// Erase characters (ECH): sent only to a terminal whose entry has ech, so only
// its form is fixed here, and every entry that has ech writes it this way.
constexpr char CsiEraseChars = 'X';
// Select graphic rendition (SGR) with the parameters below: every entry's
// sgr0, bold, blink, rev, setaf and setab are built from them.
constexpr char CsiSgr = 'm';

// SGR parameters. 30-37 and 40-47 are the eight colours of every colour entry
// (setaf, setab); 90-97, the bright foregrounds, go only to a terminal with 16
// colours or more, all of which take them (xterm's and tmux's setaf use them
// for colours 8-15).
constexpr int SgrReset = 0;
constexpr int SgrBold = 1;
constexpr int SgrBlink = 5;
constexpr int SgrReverse = 7;
constexpr int SgrForeground = 30;
constexpr int SgrBrightForeground = 90;
constexpr int SgrBackground = 40;

// SGR 0 in its short form: the terminal's own colours back. Every entry's sgr0
// starts with it (some add a character-set reset the program never needs).
constexpr char ResetAttributes[] = "\x1b[m";

// Home, then erase to the end of the screen: every entry's clear is this or
// ESC [ H ESC [ 2 J, which does the same from home.
constexpr char ClearWholeScreen[] = "\x1b[H\x1b[J";

// Line feed back to a plain move down (reset LNM, ECMA-48 mode 20): a terminal
// left in newline mode takes a bare line feed as a new line, to column 1, and
// the renderer moves down by line feeds. vt100 onward, xterm and the Linux
// console reset the mode by it, libvterm and pyte too; a terminal without the
// mode lets it pass, as ECMA-48 has it; no entry in the table sets the mode.
constexpr char ResetNewlineMode[] = "\x1b[20l";

// Erase from the cursor to the end of the screen: every entry's ed.
constexpr char EraseBelow[] = "\x1b[J";

// Erase from the cursor to the end of its row (EL): every entry's el.
constexpr char EraseRowEnd[] = "\x1b[K";

// CUP as a format, row then column, counted from 1.
constexpr char CursorPositionFormat[] = "\x1b[%d;%dH";

// The cursor to row 25, column 1, below which the shell's "Stopped" line
// comes: CUP with the column left at its default.
constexpr char CursorToLastPcRow[] = "\x1b[25H";

// --- The cursor's shape -------------------------------------------------------

// DECSCUSR, ESC [ n SP q: 1 blinking block, 3 blinking underline, 0 the
// user's own shape. Sent only to the xterm-like families (IsXtermLike) whose
// entry lacks Ss: xterm and its kin implement it, tmux passes it on to the
// outer terminal, and a terminal that lacks it ignores the whole sequence.
constexpr char DecscusrBlock[] = "\x1b[1 q";
constexpr char DecscusrUnderline[] = "\x1b[3 q";
constexpr char DecscusrDefault[] = "\x1b[0 q";

// The Linux console's own cursor sequence, ESC [ ? n c: 6 a block, 2 an
// underline, 0 the default. Sent only when TERM is linux*: its entry's cnorm
// and civis use the same sequence (ESC [ ? 0 c, ESC [ ? 1 c).
constexpr char LinuxCursorBlock[] = "\x1b[?6c";
constexpr char LinuxCursorUnderline[] = "\x1b[?2c";
constexpr char LinuxCursorDefault[] = "\x1b[?0c";

// --- The Linux console's bell ---------------------------------------------------

// ESC [ 10 ; n ] sets the bell's pitch in Hz, ESC [ 11 ; n ] its length in
// milliseconds; without n each goes back to its default. Sent only when TERM
// is linux*; the console_codes manual page of Linux documents both.
constexpr char LinuxBellPitchAndLength[] = "\x1b[10;%u]\x1b[11;%u]";
constexpr char LinuxBellDefaults[] = "\x1b[10]\x1b[11]";

// --- The character-set probe ---------------------------------------------------

// CUP to row 2, column 1, where the probe writes its character (utf8_probe.h):
// row 2, so that the answer cannot be taken for F3 with a modifier, which
// xterm sends as ESC [ 1 ; n R.
constexpr char CursorToProbeCell[] = "\x1b[2;1H";
// Device status report 6, ESC [ 6 n: the terminal answers with the cursor's
// position, ESC [ row ; column R (the u7 and u6 of the entries that have
// them, xterm's and the vt100's kin). Sent only when neither the locale nor
// TERM tells the character set; a terminal that does not know it sends
// nothing back, and the probe gives up after its wait.
constexpr char CursorPositionRequest[] = "\x1b[6n";

// --- The keyboard protocols ------------------------------------------------------

// The kitty keyboard protocol: ESC [ ? u asks for its flags, and a terminal
// that has the protocol (kitty, foot) answers ESC [ ? flags u; one without
// it reads a private-marked sequence it does not know and ignores it, as
// ECMA-48 parsers do (the Linux console among them). Flags are a stack of
// each screen's own: ESC [ > 1 u pushes flag 1, "disambiguate escape codes"
// (Esc as ESC [ 27 u), and ESC [ < u pops it, giving back what was there.
constexpr char KittyKeysQuery[] = "\x1b[?u";
constexpr char KittyKeysPush[] = "\x1b[>1u";
constexpr char KittyKeysPop[] = "\x1b[<u";

// xterm's modifyOtherKeys: ESC [ ? 4 m asks for its level, answered ESC [ >
// 4 ; level m, and ESC [ > 4 ; level m sets it. Level 1 sends as ESC [ 27 ;
// modifier ; code ~ only the Ctrl and Alt combinations that have no legacy
// form, so Ctrl-C stays the byte the driver turns into the interrupt. Not
// sent to the Linux console, which reads ESC [ ? n m as its pointer's
// colours.
constexpr char OtherKeysQuery[] = "\x1b[?4m";
constexpr char OtherKeysFormat[] = "\x1b[>4;%dm";
constexpr int OtherKeysLevel = 1;

// --- With no terminfo entry at all ----------------------------------------------

// When neither TERM's entry nor xterm's can be loaded, the terminal is taken
// as an xterm: DECTCEM hides and shows the cursor (ESC [ ? 25 l / h, the civis
// and cnorm of xterm, the vt220 and their kin), and BEL rings the bell.
constexpr char XtermHideCursor[] = "\x1b[?25l";
constexpr char XtermShowCursor[] = "\x1b[?25h";
constexpr char PlainBell[] = "\a";
