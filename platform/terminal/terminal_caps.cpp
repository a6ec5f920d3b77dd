// SPDX-License-Identifier: MIT
// Terminal capabilities from terminfo, with the few fallbacks a missing
// string needs.
#include "platform/terminal/terminal_caps.h"

#include "platform/terminal/terminfo_keys.h"
#include "platform/vt/fixed_sequences.h"

#include <curses.h>
#include <term.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace {

// No terminal is passed to setupterm: the entry alone is read, and the
// terminal's size is the console's to ask.
constexpr int NoDescriptor = -1;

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

// RGB is a flag in most entries, but ncurses also knows it as a number (bits
// a channel) or a string (the channels' widths): any of the three says that
// the terminal takes direct colours.
bool DirectColourCap()
{
    if (FlagCap("RGB") || FlagCap("Tc")) return true;
    if (tigetnum("RGB") > 0) return true;
    return !StringCap("RGB").empty();
}

// A string of the entry setupterm loaded, as it stands, for its key strings.
const char* EntryStringCap(const char* name)
{
    const char* s = tigetstr(name);
    return s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

// --- Parameterised strings ----------------------------------------------------

// What one % code of a parameterised string does (terminfo(5), "Parameterized
// Strings").
enum CodeKind : uint8_t {
    codeBad,        // not a code terminfo knows, or cut off by the string's end
    codePercent,    // %%: a percent sign
    codeOutput,     // %c, %d and the other printf forms of a number: pops one
    codeString,     // %s, %l: pops a string; only numbers are ever passed
    codeParameter,  // %p1..%p9: pushes that parameter
    codeSet,        // %Pa..%Pz: pops into a variable
    codeGet,        // %ga..%gz: pushes it
    codeConstant,   // %'c', %{nn}
    codeBinary,     // %+ %- %* %/ %m %& %| %^ %= %> %< %A %O: pops two, pushes one
    codeUnary,      // %! %~
    codeIncrement,  // %i: the first two parameters one up
    codeIf,         // %?
    codeThen,       // %t: pops the condition
    codeElse,       // %e
    codeEnd,        // %;
};

struct ParameterCode {
    CodeKind Kind = codeBad;
    int Value = 0;  // the parameter's number, the variable's index, the constant
    char Op = 0;    // the operator of codeBinary and codeUnary
};

// The longest stack a parameterised string may build, and the widest field a
// printf form may ask for: what terminfo's own strings stay well within.
constexpr int ParameterStackDepth = 20;
constexpr int WidestField = 99;

// Digits at p, at most maxDigits of them, into value; false when there are more.
bool ReadDigits(const char*& p, int maxDigits, int& value)
{
    value = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > maxDigits) return false;
        value = value * 10 + (*p - '0');
    }
    return true;
}

// [:][flags][width[.precision]] then d, o, x, X or s, after the %.
ParameterCode ReadPrintfForm(const char*& p)
{
    if (*p == ':') ++p;
    while (*p == '-' || *p == '+' || *p == '#' || *p == ' ') ++p;
    int width = 0;
    if (!ReadDigits(p, 3, width) || width > WidestField) return {};
    if (*p == '.') {
        ++p;
        int precision = 0;
        if (!ReadDigits(p, 3, precision) || precision > WidestField) return {};
    }
    char conversion = *p;
    if (conversion == '\0') return {};
    ++p;
    if (conversion == 's') return {codeString};
    if (std::strchr("doxX", conversion) != nullptr) return {codeOutput};
    return {};
}

// The code at p, which is just past its %; p moves past the code. Static
// variables (%PA..%PZ) are refused: they keep their values from one expansion
// to the next, so one run of the string cannot vouch for the following.
ParameterCode ReadParameterCode(const char*& p)
{
    char c = *p;
    if (c == '\0') return {};
    const char* after = p + 1;
    switch (c) {
    case '%':
        p = after;
        return {codePercent};
    case 'c':
        p = after;
        return {codeOutput};
    case 'l':
        p = after;
        return {codeString};
    case 'p':
        if (*after < '1' || *after > '9') return {};
        p = after + 1;
        return {codeParameter, *after - '0'};
    case 'P':
    case 'g':
        if (*after < 'a' || *after > 'z') return {};
        p = after + 1;
        return {c == 'P' ? codeSet : codeGet, *after - 'a'};
    case '\'':
        // One character, not itself a quote or the start of a code.
        if (after[0] == '\0' || after[0] == '\'' || after[0] == '%' || after[1] != '\'') return {};
        p = after + 2;
        return {codeConstant, static_cast<unsigned char>(after[0])};
    case '{': {
        int value = 0;
        const char* q = after;
        if (*q < '0' || *q > '9' || !ReadDigits(q, 9, value) || *q != '}') return {};
        p = q + 1;
        return {codeConstant, value};
    }
    case 'i':
        p = after;
        return {codeIncrement};
    case '?':
        p = after;
        return {codeIf};
    case 't':
        p = after;
        return {codeThen};
    case 'e':
        p = after;
        return {codeElse};
    case ';':
        p = after;
        return {codeEnd};
    case '!':
    case '~':
        p = after;
        return {codeUnary, 0, c};
    default:
        break;
    }
    if (std::strchr("+-*/m&|^=><AO", c) != nullptr) {
        p = after;
        return {codeBinary, 0, c};
    }
    return ReadPrintfForm(p);
}

// Every code of s is known, takes numbers only and at most the count passed,
// and the conditionals nest: %? condition %t then [%e [condition %t] ...] %;.
bool WellFormed(const char* s, int count)
{
    enum Place : uint8_t { inCondition, inThen, inElse };
    Place open[ParameterStackDepth];
    int depth = 0;
    for (const char* p = s; *p != '\0';) {
        if (*p++ != '%') continue;
        ParameterCode code = ReadParameterCode(p);
        switch (code.Kind) {
        case codeBad:
        case codeString:
            return false;
        case codeParameter:
            if (code.Value > count) return false;
            break;
        case codeIf:
            if (depth == ParameterStackDepth) return false;
            open[depth++] = inCondition;
            break;
        case codeThen:
            if (depth == 0 || open[depth - 1] == inThen) return false;
            open[depth - 1] = inThen;
            break;
        case codeElse:
            if (depth == 0 || open[depth - 1] != inThen) return false;
            open[depth - 1] = inElse;
            break;
        case codeEnd:
            if (depth == 0 || open[depth - 1] == inCondition) return false;
            --depth;
            break;
        default:
            break;
        }
    }
    return depth == 0;
}

// Moves p past the rest of a branch not taken: to just past the %e or %; of
// its own conditional (past the %; only, with toElse false).
void SkipBranch(const char*& p, bool toElse)
{
    int nested = 0;
    while (*p != '\0') {
        if (*p++ != '%') continue;
        ParameterCode code = ReadParameterCode(p);
        if (code.Kind == codeIf) ++nested;
        if (code.Kind == codeEnd && nested-- == 0) return;
        if (code.Kind == codeElse && nested == 0 && toElse) return;
    }
}

// x op y as the expansion computes it; false where it would divide by 0 or
// leave the range of an int.
bool Apply(char op, int64_t x, int64_t y, int64_t& result)
{
    switch (op) {
    case '+':
        result = x + y;
        break;
    case '-':
        result = x - y;
        break;
    case '*':
        result = x * y;
        break;
    case '/':
    case 'm':
        if (y == 0 || (y == -1 && x == INT32_MIN)) return false;
        result = op == '/' ? x / y : x % y;
        break;
    case '&':
        result = x & y;
        break;
    case '|':
        result = x | y;
        break;
    case '^':
        result = x ^ y;
        break;
    case '=':
        result = x == y;
        break;
    case '>':
        result = x > y;
        break;
    case '<':
        result = x < y;
        break;
    case 'A':
        result = x != 0 && y != 0;
        break;
    default:
        result = x != 0 || y != 0;
        break;  // 'O'
    }
    return result >= INT32_MIN && result <= INT32_MAX;
}

// Runs s on the numbers as the expansion will: nothing is popped from an
// empty stack, nothing pushed onto a full one, no arithmetic fails.
bool RunsWith(const char* s, std::initializer_list<int> numbers)
{
    int64_t parameters[9] = {};
    int count = 0;
    for (int n : numbers) parameters[count++] = n;
    int64_t stack[ParameterStackDepth];
    int depth = 0;
    int64_t variables[26] = {};
    auto push = [&](int64_t v) {
        if (depth == ParameterStackDepth) return false;
        stack[depth++] = v;
        return true;
    };
    auto pop = [&](int64_t& v) {
        if (depth == 0) return false;
        v = stack[--depth];
        return true;
    };
    for (const char* p = s; *p != '\0';) {
        if (*p++ != '%') continue;
        ParameterCode code = ReadParameterCode(p);
        int64_t x = 0;
        int64_t y = 0;
        bool ok = true;
        switch (code.Kind) {
        case codeOutput:
            ok = pop(x);
            break;
        case codeParameter:
            ok = push(parameters[code.Value - 1]);
            break;
        case codeSet:
            ok = pop(variables[code.Value]);
            break;
        case codeGet:
            ok = push(variables[code.Value]);
            break;
        case codeConstant:
            ok = push(code.Value);
            break;
        case codeBinary:
            ok = pop(y) && pop(x) && Apply(code.Op, x, y, x) && push(x);
            break;
        case codeUnary:
            ok = pop(x) && push(code.Op == '!' ? int64_t(x == 0) : int64_t(~x));
            break;
        case codeIncrement:
            ++parameters[0];
            ++parameters[1];
            break;
        case codeThen:
            ok = pop(x);
            if (ok && x == 0) SkipBranch(p, true);
            break;
        case codeElse:
            SkipBranch(p, false);
            break;
        default:
            break;
        }
        if (!ok) return false;
    }
    return true;
}

// The expansion of cap with one number, "" when its string does not fit it
// (then the entry is taken as one without cap).
std::string Expanded(const std::string& cap, int number)
{
    if (!ParametersFit(cap.c_str(), {number})) return "";
    const char* s = tiparm(cap.c_str(), number);
    return s != nullptr ? WithoutPadding(s) : "";
}

// The capability when its string fits the numbers the program would pass it
// (each list one use), else "".
std::string ParameterCap(const char* name, std::initializer_list<std::initializer_list<int>> uses)
{
    std::string cap = StringCap(name);
    for (std::initializer_list<int> numbers : uses)
        if (!ParametersFit(cap.c_str(), numbers)) return "";
    return cap;
}

void FillShapes(const char* term, TerminalCaps& caps)
{
    if (caps.LinuxConsole) {  // docs/TERMINALS.md, the Linux console
        caps.ShapeBlock = LinuxCursorBlock;
        caps.ShapeUnderline = LinuxCursorUnderline;
        caps.ShapeDefault = LinuxCursorDefault;
        return;
    }
    std::string ss = ParameterCap("Ss", {{1}, {3}, {0}});
    if (!ss.empty()) {
        caps.ShapeBlock = Expanded(ss, 1);
        caps.ShapeUnderline = Expanded(ss, 3);
        caps.ShapeDefault = Expanded(ss, 0);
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

// The caps of the entry setupterm loaded, term being its name.
TerminalCaps CapsOfLoadedEntry(const char* term)
{
    int colours = tigetnum("colors");
    std::string bellCap = StringCap("bel");
    TerminalCaps caps{
        .Colours = colours > 0 ? colours : 0,
        .DirectColour = DirectColourCap(),
        .Bce = FlagCap("bce"),
        // ech and cup are sent in their fixed forms (fixed_sequences.h), but
        // only where the entry has a string that fits them.
        .Ech = !ParameterCap("ech", {{1}, {80}}).empty(),
        .LateWrap = FlagCap("xenl"),
        .AutoMargins = FlagCap("am"),
        .LinuxConsole = term != nullptr && std::strncmp(term, "linux", 5) == 0,
        .Civis = StringCap("civis"),
        .Cnorm = StringCap("cnorm"),
        .Bell = bellCap.empty() ? std::string(PlainBell) : bellCap,
        .KeypadOn = StringCap("smkx"),
        .KeypadOff = StringCap("rmkx"),
        .CursorAddressing = !ParameterCap("cup", {{0, 0}, {24, 79}}).empty(),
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
    std::string ich = ParameterCap("ich", {{1}});
    if (caps.InsertChar.empty() && !ich.empty()) caps.InsertChar = Expanded(ich, 1);
    FillShapes(term, caps);
    return caps;
}

}  // namespace

bool ParametersFit(const char* cap, std::initializer_list<int> numbers)
{
    int count = int(numbers.size());
    return count <= 9 && WellFormed(cap, count) && RunsWith(cap, numbers);
}

bool IsXtermLike(const char* term)
{
    if (term == nullptr) return false;
    std::string_view name(term);
    for (std::string_view prefix : XtermLikePrefixes)
        if (name.substr(0, prefix.size()) == prefix) return true;
    return false;
}

TerminalDescription LoadTerminal(const char* term)
{
    // The terminal set up before, if any, is set up again at the end.
    TERMINAL* before = cur_term;
    auto unload = [before] {
        if (cur_term != before && cur_term != nullptr) del_curterm(cur_term);
        set_curterm(before);
    };
    TerminalDescription terminal;
    int err = 0;
    bool hardCopy = false;
    if (term != nullptr && *term != '\0') {
        if (setupterm(term, NoDescriptor, &err) == OK) {
            terminal.OwnEntry = true;
            terminal.Caps = CapsOfLoadedEntry(term);
            terminal.Keys = TerminalKeysFrom(EntryStringCap);
            unload();
            return terminal;
        }
        // setupterm turns down an entry marked hc with 1: it is known, and
        // prints on paper; the xterm stand-in below must not hide that. The
        // entry it loaded all the same goes.
        hardCopy = err == 1;
        unload();
    }
    bool loaded = setupterm("xterm", NoDescriptor, &err) == OK;
    terminal.Caps = loaded ? CapsOfLoadedEntry("xterm") : FallbackCaps();
    terminal.Caps.HardCopy = hardCopy;
    // The stand-in's alternate screen is taken with the rest of xterm's
    // sequences: the terminals that reach a host without their entry, kitty
    // (xterm-kitty) and ghostty (xterm-ghostty, in ncurses only from
    // 6.5-20241228) over ssh, take xterm's mode 1049 (docs/TERMINALS.md).
    if (loaded) terminal.Keys = TerminalKeysFrom(EntryStringCap);
    unload();
    return terminal;
}
