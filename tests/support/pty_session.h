// SPDX-License-Identifier: MIT
// A program run on a pseudo-terminal, its output read through libvterm (a
// real terminal emulator), so that tests can look at the screen a user would
// see: cells with their colours and attributes, the cursor, the bell. Every
// wait is bounded.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/emulated_screen.h"

struct VTerm;
struct VTermScreen;

// What becomes of the emulator's answers to the program's requests (the
// cursor-position report the console's UTF-8 probe asks for): libvterm gives
// them as the terminal it emulates would, a UTF-8 one unless Utf8 is false.
enum PtyAnswers : uint8_t {
    paSilent,  // dropped: a terminal that does not answer
    paAtOnce,  // sent back to the program as soon as they come
    paHeld,    // kept until SendHeldAnswers, so keys can be typed before them
};

struct PtyOptions {
    std::string Program;
    std::vector<std::string> Args;
    std::string Term = "xterm-256color";
    int Rows = 25;
    int Columns = 80;
    // NAME=VALUE added to the environment. LANG, LC_*, NO_COLOR, COLUMNS and
    // LINES are taken out of the inherited one first, so a test sets them.
    std::vector<std::string> Env;
    std::string WorkDir;     // "" keeps the current directory
    std::string StdoutFile;  // standard output redirected there; "" the pty
    bool Utf8 = true;        // how libvterm reads the output
    PtyAnswers Answers = paSilent;
    // Runs the program under a tiny job-control shell: in its own foreground
    // process group, and continued (as by "fg") a moment after it stops.
    // Pid() is then the shell's.
    bool JobControl = false;
    // false: the program runs in a session of its own with the pty as its
    // standard input, output and error but not as its controlling terminal,
    // as under su -c or setsid (so the terminal's keys and resizes send it
    // no signals).
    bool ControllingTerminal = true;
    // Runs in the child just before the program starts, in WorkDir (to drop
    // privileges, or mount a file system for it alone); false ends the child
    // with exit code 125 instead.
    std::function<bool()> BeforeExec;
};

struct CursorState {
    int Row;     // 1-based
    int Column;  // 1-based
    bool Visible;
    int Shape;  // VTERM_PROP_CURSORSHAPE_*: 1 block, 2 underline, 3 bar
    bool Blinking;
};

class PtySession {
public:
    PtySession();
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Starts the program; false (with Error() set) when it cannot.
    bool Start(const PtyOptions& options);
    const std::string& Error() const { return error_; }

    void Send(std::string_view bytes);
    // The answers kept under paHeld, sent now; how many bytes they were.
    size_t SendHeldAnswers();
    // Sends bytes as a paste reaches a program: as fast as the terminal takes
    // them, reading what the program writes meanwhile. A program that reads
    // slowly holds the paste up, for at most timeoutMs; false if not all of
    // it went in by then.
    bool SendWithin(std::string_view bytes, int timeoutMs);
    // Reads what the program wrote for up to ms milliseconds (less when it
    // ends); returns as soon as ms have passed.
    void Pump(int ms);
    // Pumps until the screen shows text (UTF-8) anywhere, or the timeout.
    bool WaitForText(std::string_view text, int timeoutMs);
    // Pumps until done() holds (checked after each read), or the timeout.
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs);
    // Pumps until no output came for quietMs, at most timeoutMs in all.
    void WaitQuiet(int quietMs, int timeoutMs);
    // Pumps until the program ends; its exit code, 128 + signal when killed,
    // -1 on timeout.
    int WaitExit(int timeoutMs);
    bool Running() const { return pid_ > 0 && !exited_; }

    // The pty's new size, as a user resizing the window: the program gets
    // SIGWINCH, the emulator is resized.
    void Resize(int rows, int columns);

    ScreenCell Cell(int row, int column) const;                       // 1-based
    std::string RowText(int row, int first = 1, int last = 0) const;  // UTF-8
    std::string ScreenText() const;                                   // all rows, for failure messages
    CursorState Cursor() const { return cursor_; }
    // The emulator shows its alternate screen (as xterm does, it keeps the
    // screen from before it apart and shows it again when it is left);
    // Cell, RowText and ScreenText read the screen shown.
    bool OnAltScreen() const { return altScreen_; }
    int BellCount() const { return bells_; }
    // Everything the program wrote to the terminal since Start (or the last
    // ClearRaw).
    const std::string& Raw() const { return raw_; }
    void ClearRaw() { raw_.clear(); }
    // The pty's modes as the program left them / as they were at Start.
    termios CurrentModes() const;
    const termios& InitialModes() const { return initialModes_; }
    pid_t Pid() const { return pid_; }
    // The pty's master side, for a caller that waits on it beside other
    // input (Pump then reads what came).
    int MasterFd() const { return master_; }

private:
    bool ReadOnce(int timeoutMs);
    void Reap(bool wait);

    int master_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    CursorState cursor_{1, 1, true, 1, true};
    bool altScreen_ = false;
    int bells_ = 0;
    std::string raw_;
    PtyAnswers answers_ = paSilent;
    std::string heldAnswers_;
    std::string error_;
    termios initialModes_{};
    int rows_ = 25;
    int columns_ = 80;

    friend struct PtyCallbacks;
};

// The path of a program built next to the test binary (DRIVER_DIR).
std::string DriverPath(const char* dir, const char* name);
