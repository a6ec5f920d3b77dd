// SPDX-License-Identifier: MIT
// Terminal capabilities from terminfo, with the few fallbacks a missing
// string needs.
#include "platform/terminal/terminal_caps.h"

#include "platform/terminal/fixed_sequences.h"
#include "platform/terminal/terminfo_keys.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Families that implement DECSCUSR whatever their terminfo says: xterm and
// the emulators that copy it, the multiplexers (which pass it on to the outer
// terminal), and PuTTY; one that lacks it ignores it (screen, PuTTY).
// docs/TERMINALS.md, "Cursor shape".
constexpr std::string_view XtermLikePrefixes[] = {
    "xterm",
    "tmux",
    "screen",
    "rxvt",
    "putty",
    "vte",
    "gnome",
    "konsole",
    "alacritty",
    "kitty",
    "foot",
    "st-",
    "wezterm",
    "iterm",
    "mintty",
};

// terminfo strings may carry padding ("$<5>") meant for tputs; the console
// writes strings itself and today's terminals need no padding (vt100's
// entry has it; docs/TERMINALS.md).
std::string WithoutPadding(const char* s)
{
    std::string out;
    for (const char* p = s; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

std::string StringCap(const char* name)
{
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
    return WithoutPadding(s);
}

bool FlagCap(const char* name) { return tigetflag(name) > 0; }

std::string ShapeFromSs(const std::string& ss, int shape) { return WithoutPadding(tiparm(ss.c_str(), shape)); }

void FillShapes(const char* term, TerminalCaps& caps)
{
    if (caps.LinuxConsole) {  // docs/TERMINALS.md, the Linux console
        caps.ShapeBlock = LinuxCursorBlock;
        caps.ShapeUnderline = LinuxCursorUnderline;
        caps.ShapeDefault = LinuxCursorDefault;
        return;
    }
    std::string ss = StringCap("Ss");
    if (!ss.empty()) {
        caps.ShapeBlock = ShapeFromSs(ss, 1);
        caps.ShapeUnderline = ShapeFromSs(ss, 3);
        caps.ShapeDefault = ShapeFromSs(ss, 0);
        return;
    }
    if (IsXtermLike(term)) {
        caps.ShapeBlock = DecscusrBlock;
        caps.ShapeUnderline = DecscusrUnderline;
        caps.ShapeDefault = DecscusrDefault;
    }
}

// An xterm as far as the console can tell without any terminfo entry.
TerminalCaps FallbackCaps()
{
    return TerminalCaps{
        .Colours = 8,
        .Bce = true,
        .Ech = true,
        .LateWrap = true,
        .AutoMargins = true,
        .Civis = XtermHideCursor,
        .Cnorm = XtermShowCursor,
        .ShapeBlock = DecscusrBlock,
        .ShapeUnderline = DecscusrUnderline,
        .ShapeDefault = DecscusrDefault,
        .Bell = PlainBell,
    };
}

}  // namespace

bool IsXtermLike(const char* term)
{
    if (term == nullptr) return false;
    std::string_view name(term);
    for (std::string_view prefix : XtermLikePrefixes)
        if (name.substr(0, prefix.size()) == prefix) return true;
    return false;
}

CornerWrite CornerWriteFor(const TerminalCaps& caps)
{
    if (!caps.AutoMargins || caps.LateWrap) return cornerPlain;
    if (!caps.MarginsOff.empty() && !caps.MarginsOn.empty()) return cornerMarginsOff;
    if (!caps.InsertChar.empty() || (!caps.InsertOn.empty() && !caps.InsertOff.empty())) return cornerInsert;
    return cornerUnwritten;
}

TerminalCaps CapsFromTerminfo(const char* term)
{
    int colours = tigetnum("colors");
    std::string bellCap = StringCap("bel");
    TerminalCaps caps{
        .Colours = colours > 0 ? colours : 0,
        .Bce = FlagCap("bce"),
        .Ech = !StringCap("ech").empty(),
        .LateWrap = FlagCap("xenl"),
        .AutoMargins = FlagCap("am"),
        .LinuxConsole = term != nullptr && std::strncmp(term, "linux", 5) == 0,
        .Civis = StringCap("civis"),
        .Cnorm = StringCap("cnorm"),
        .Bell = bellCap.empty() ? std::string(PlainBell) : bellCap,
        .KeypadOn = StringCap("smkx"),
        .KeypadOff = StringCap("rmkx"),
        .CursorAddressing = !StringCap("cup").empty(),
        .HardCopy = FlagCap("hc"),
        .Acsc = StringCap("acsc"),
        .Smacs = StringCap("smacs"),
        .Rmacs = StringCap("rmacs"),
        .Enacs = StringCap("enacs"),
        .MarginsOff = StringCap("rmam"),
        .MarginsOn = StringCap("smam"),
        .InsertChar = StringCap("ich1"),
        .InsertOn = StringCap("smir"),
        .InsertOff = StringCap("rmir"),
        .AltScreenOn = StringCap("smcup"),
        .AltScreenOff = StringCap("rmcup"),
    };
    // ich of one is ich1 where the entry has only the counted form (ansi).
    std::string ich = StringCap("ich");
    if (caps.InsertChar.empty() && !ich.empty()) caps.InsertChar = WithoutPadding(tiparm(ich.c_str(), 1));
    FillShapes(term, caps);
    return caps;
}

bool LoadTerminalCaps(int fd, TerminalCaps& caps, TerminalKeys& keys)
{
    const char* term = std::getenv("TERM");
    int err = 0;
    bool hardCopy = false;
    if (term != nullptr && *term != '\0') {
        if (setupterm(term, fd, &err) == OK) {
            caps = CapsFromTerminfo(term);
            keys = ReadTerminfoKeys();
            return true;
        }
        // setupterm turns down an entry marked hc with 1: it is known, and
        // prints on paper; the xterm stand-in below must not hide that. The
        // entry it loaded all the same goes.
        hardCopy = err == 1;
        if (hardCopy && cur_term != nullptr) del_curterm(cur_term);
    }
    bool loaded = setupterm("xterm", fd, &err) == OK;
    caps = loaded ? CapsFromTerminfo("xterm") : FallbackCaps();
    caps.HardCopy = hardCopy;
    // The stand-in's alternate screen is not taken: a terminal without an
    // entry of its own keeps its screen as it always has.
    caps.AltScreenOn.clear();
    caps.AltScreenOff.clear();
    keys = ReadTerminfoKeys();
    return loaded;
}
