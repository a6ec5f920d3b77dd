// SPDX-License-Identifier: MIT
// Compiled terminfo entries -> the console's capability and key-string
// readers. The input describes an entry; the target compiles it (the
// storage format setupterm reads, with the extended section for names such
// as Ss and kUP5), puts it in a terminfo directory of its own, points TERM
// at it and reads it as the console does at start-up; then draws a screen
// with what was read and decodes every key string.
//
// Input: two bytes, then capabilities.
//   byte 0 bits 0-3  am, xenl, bce, hc
//   byte 0 bits 4-6  the terminal's name, see Names (the console treats
//                    linux* and the xterm family apart)
//   byte 0 bit 7     numbers as 32-bit integers (the newer magic number)
//   byte 1           colors, see ColourCounts
//   then, any number of times: a selector byte, a length byte, the value.
//     selector < CapCount: that capability of Caps; otherwise a standard
//     string capability by its index. Length 255 cancels the capability.
//
// What must hold:
// - no entry crashes the program or makes it read or write out of bounds;
// - what the entry says arrives: colours, bce, xenl, am, cursor addressing
//   (never without a cup, always with a plain one), and a hard-copy entry
//   is taken for one;
// - no string the console keeps carries padding ($<n>) or a NUL;
// - every key string is one the entry gave a key capability, starts with
//   Esc, fits its room, and none is there twice;
// - a screen drawn with these caps, and the key strings decoded, give only
//   PC keys and no crash.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "platform/console.h"
#include "platform/pc/pc_screen.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminfo_keys.h"
#include "platform/vt/screen_renderer.h"

#include <term.h>  // last: its macros clash with ordinary names; for the names of the capabilities

namespace {

using namespace FuzzFiles;

[[noreturn]] void Fail(const char* what, const std::string& detail = "")
{
    std::fprintf(stderr, "broken invariant: terminfo: %s %s\n", what, detail.c_str());
    std::abort();
}

const char* const Names[] = {"fz", "xterm-fz", "linux-fz", "screen-fz", "vt100-fz", "rxvt-fz", "ansi-fz", "st-fz"};
const int ColourCounts[] = {-1, 0, 2, 8, 16, 88, 256, 32767, 1, 7, 15, 255, 65536};

// The capabilities the console reads, and a few beside them. Extended ones
// (not in the standard tables) go into the extended section.
const char* const Caps[] = {
    "cup",   "civis", "cnorm", "bel",   "smkx",  "rmkx",  "acsc",  "smacs", "smacs", "rmacs", "enacs", "rmam",  "smam",
    "ich1",  "ich",   "ich",   "smir",  "rmir",  "ech",   "Ss",    "Ss",    "Ss",    "Se",    "kcuu1", "kcud1", "kcuf1",
    "kcub1", "khome", "kend",  "kpp",   "knp",   "kich1", "kdch1", "kcbt",  "kfnd",  "kslt",  "kLFT",  "kRIT",  "kHOM",
    "kEND",  "kPRV",  "kNXT",  "kIC",   "kDC",   "kri",   "kind",  "kf1",   "kf2",   "kf10",  "kf11",  "kf12",  "kf13",
    "kf20",  "kf21",  "kf24",  "kf25",  "kf37",  "kf49",  "kf61",  "kf63",  "kUP",   "kDN",   "kUP2",  "kUP5",  "kDN3",
    "kDN8",  "kRIT5", "kLFT3", "kHOM2", "kEND7", "kPRV5", "kNXT6", "kIC4",  "kDC5",  "kUP9",  "kf64",
};
constexpr int CapCount = sizeof Caps / sizeof Caps[0];

int StandardIndex(const char* const* names, const char* name)
{
    for (int i = 0; names[i] != nullptr; ++i)
        if (std::strcmp(names[i], name) == 0) return i;
    return -1;
}

int Count(const char* const* names)
{
    int n = 0;
    while (names[n] != nullptr) ++n;
    return n;
}

// An entry as the target builds it: the value -2 is "cancelled".
struct Entry {
    bool Flags[4] = {};  // am, xenl, bce, hc
    int Colours = -1;
    bool Wide = false;
    std::map<int, std::string> Strings;           // standard, by index
    std::map<std::string, std::string> Extended;  // by name
    std::set<int> CancelledStrings;
    std::set<std::string> CancelledExtended;
};

void Short(std::string& out, int value)
{
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

void Number(std::string& out, int value, bool wide)
{
    Short(out, value & 0xFFFF);
    if (wide) Short(out, (value >> 16) & 0xFFFF);
}

void Even(std::string& out)
{
    if (out.size() % 2 != 0) out += '\0';
}

std::string Compile(const Entry& e, const char* name)
{
    static const int BoolAt[4] = {StandardIndex(boolnames, "am"),
                                  StandardIndex(boolnames, "xenl"),
                                  StandardIndex(boolnames, "bce"),
                                  StandardIndex(boolnames, "hc")};
    static const int ColoursAt = StandardIndex(numnames, "colors");
    int boolCount = 1 + *std::max_element(BoolAt, BoolAt + 4);
    int numCount = ColoursAt + 1;
    int strCount = 0;
    for (const auto& [index, value] : e.Strings) strCount = std::max(strCount, index + 1);
    for (int index : e.CancelledStrings) strCount = std::max(strCount, index + 1);

    std::string table;
    std::vector<int> offsets(size_t(strCount), -1);
    for (int index : e.CancelledStrings) offsets[size_t(index)] = -2;
    for (const auto& [index, value] : e.Strings) {
        offsets[size_t(index)] = int(table.size());
        table += value;
        table += '\0';
    }
    std::string names = std::string(name) + "|fuzzed entry";
    std::string out;
    Short(out, e.Wide ? 01036 : 0432);
    Short(out, int(names.size() + 1));
    Short(out, boolCount);
    Short(out, numCount);
    Short(out, strCount);
    Short(out, int(table.size()));
    out += names;
    out += '\0';
    for (int i = 0; i < boolCount; ++i) {
        bool set = false;
        for (int f = 0; f < 4; ++f) set = set || (BoolAt[f] == i && e.Flags[f]);
        out += char(set ? 1 : 0);
    }
    Even(out);
    for (int i = 0; i < numCount; ++i) Number(out, i == ColoursAt ? e.Colours : -1, e.Wide);
    for (int offset : offsets) Short(out, offset);
    out += table;

    // The extended section: string values, then the names, each set in order.
    std::vector<std::pair<std::string, int>> extended;  // name, offset or -2
    std::string extTable;
    for (const auto& [capName, value] : e.Extended) {
        extended.push_back({capName, int(extTable.size())});
        extTable += value;
        extTable += '\0';
    }
    for (const std::string& capName : e.CancelledExtended)
        if (!e.Extended.count(capName)) extended.push_back({capName, -2});
    std::sort(extended.begin(), extended.end());
    if (extended.empty()) return out;
    std::string extNames;
    std::vector<int> nameOffsets;
    for (const auto& [capName, offset] : extended) {
        nameOffsets.push_back(int(extNames.size()));
        extNames += capName;
        extNames += '\0';
    }
    int valued = 0;
    for (const auto& item : extended) valued += item.second >= 0;
    Even(out);
    Short(out, 0);  // booleans
    Short(out, 0);  // numbers
    Short(out, int(extended.size()));
    Short(out, valued + int(extended.size()));  // the values, then every name
    Short(out, int(extTable.size() + extNames.size()));
    for (const auto& item : extended) Short(out, item.second);
    for (int offset : nameOffsets) Short(out, offset);
    out += extTable;
    out += extNames;
    return out;
}

bool HasPadding(const std::string& s)
{
    size_t at = s.find("$<");
    return at != std::string::npos && s.find('>', at) != std::string::npos;
}

void CheckString(const std::string& s, const char* what)
{
    if (s.find('\0') != std::string::npos) Fail(what, "holds a NUL");
    if (HasPadding(s)) Fail(what, "keeps its padding");
}

std::string TerminfoDirectory;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MakeWorkDirectory();
    TerminfoDirectory = WorkDirectory() + "/terminfo";
    mkdir(TerminfoDirectory.c_str(), 0755);
    for (const char* name : Names) mkdir((TerminfoDirectory + "/" + name[0]).c_str(), 0755);
    setenv("TERMINFO", TerminfoDirectory.c_str(), 1);
    unsetenv("TERMINFO_DIRS");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    static const int StringCount = Count(strnames);
    Entry e;
    for (int f = 0; f < 4; ++f) e.Flags[f] = (data[0] >> f) & 1;
    const char* name = Names[(data[0] >> 4) & 7];
    e.Wide = (data[0] & 0x80) != 0;
    e.Colours = ColourCounts[data[1] % (sizeof ColourCounts / sizeof ColourCounts[0])];
    if (!e.Wide && e.Colours > 32767) e.Colours = 32767;
    // Every value given a key capability, to find each key string among.
    std::set<std::string> keyValues;
    for (size_t at = 2; at + 2 <= size;) {
        int selector = data[at];
        int length = data[at + 1];
        at += 2;
        bool cancelled = length == 255;
        if (cancelled) length = 0;
        length = int(std::min<size_t>(size_t(length), size - at));
        std::string value(reinterpret_cast<const char*>(data + at), size_t(length));
        at += size_t(length);
        value = value.substr(0, value.find('\0'));
        std::string capName;
        int index = -1;
        if (selector < CapCount) {
            capName = Caps[selector];
            index = StandardIndex(strnames, capName.c_str());
        } else {
            index = (selector - CapCount) % StringCount;
            capName = strnames[index];
        }
        if (index >= 0) {
            e.Strings.erase(index);
            e.CancelledStrings.erase(index);
            if (cancelled)
                e.CancelledStrings.insert(index);
            else
                e.Strings[index] = value;
        } else {
            e.Extended.erase(capName);
            e.CancelledExtended.erase(capName);
            if (cancelled)
                e.CancelledExtended.insert(capName);
            else
                e.Extended[capName] = value;
        }
        if (!cancelled && capName[0] == 'k') keyValues.insert(value);
    }
    const std::string compiled = Compile(e, name);
    const std::string path = TerminfoDirectory + "/" + name[0] + "/" + name;
    if (!WriteWhole(path.c_str(), compiled.data(), compiled.size())) Fail("cannot write", path);
    setenv("TERM", name, 1);

    static TerminalDescription terminal;
    terminal = LoadTerminal(name);
    const TerminalCaps& caps = terminal.Caps;
    const TerminalKeys& keys = terminal.Keys;

    // The entry as the console took it. A hard-copy entry is turned down
    // and xterm's is read in its place.
    const bool hardCopy = e.Flags[3];
    if (caps.HardCopy != hardCopy) Fail("hard copy", hardCopy ? "missed" : "made up");
    if (!hardCopy) {
        const int colours = e.Colours > 0 ? e.Colours : 0;
        if (caps.Colours != colours)
            Fail("colours", std::to_string(caps.Colours) + " for " + std::to_string(e.Colours));
        if (caps.AutoMargins != e.Flags[0] || caps.LateWrap != e.Flags[1] || caps.Bce != e.Flags[2])
            Fail("a flag of the entry is not as it says");
        static const int CupAt = StandardIndex(strnames, "cup");
        const bool cup = e.Strings.count(CupAt) && !e.Strings.at(CupAt).empty();
        // A cup that fails the check of its parameters is as none; the
        // common forms pass it.
        static const std::set<std::string> PlainCups = {
            "\033[%i%p1%d;%p2%dH", "\033[%i%p1%d;%p2%dH$<5>", "\033=%p1%' '%+%c%p2%' '%+%c"};
        if (caps.CursorAddressing && !cup) Fail("cursor addressing made up");
        if (!caps.CursorAddressing && cup && PlainCups.count(e.Strings.at(CupAt))) Fail("cursor addressing missed");
        if (caps.LinuxConsole != (std::strncmp(name, "linux", 5) == 0)) Fail("the Linux console is mistaken");
    }
    const std::pair<const std::string*, const char*> strings[] = {
        {&caps.Civis, "civis"},
        {&caps.Cnorm, "cnorm"},
        {&caps.ShapeBlock, "the block shape"},
        {&caps.ShapeUnderline, "the underline shape"},
        {&caps.ShapeDefault, "the default shape"},
        {&caps.Bell, "bel"},
        {&caps.KeypadOn, "smkx"},
        {&caps.KeypadOff, "rmkx"},
        {&caps.Acsc, "acsc"},
        {&caps.Smacs, "smacs"},
        {&caps.Rmacs, "rmacs"},
        {&caps.Enacs, "enacs"},
        {&caps.MarginsOff, "rmam"},
        {&caps.MarginsOn, "smam"},
        {&caps.InsertChar, "the insert"},
        {&caps.InsertOn, "smir"},
        {&caps.InsertOff, "rmir"},
    };
    for (const auto& [s, what] : strings) CheckString(*s, what);

    if (keys.Count < 0 || keys.Count > MaxTerminalKeys) Fail("key count", std::to_string(keys.Count));
    std::set<std::string> seen;
    for (int i = 0; i < keys.Count; ++i) {
        const TerminalKey& k = keys.Keys[i];
        if (k.Len < 1 || k.Len > MaxKeyStringLen) Fail("a key string of length", std::to_string(k.Len));
        std::string s(reinterpret_cast<const char*>(k.Bytes), k.Len);
        if (s[0] != '\033') Fail("a key string that does not start with Esc");
        if (!seen.insert(s).second) Fail("a key string twice");
        if (!hardCopy && !keyValues.count(s)) Fail("a key string the entry does not give");
        if (k.Key >= keyCount) Fail("a key string for no key");
    }

    // The caps at work: a whole screen drawn, every key string decoded.
    RenderStyle style{.Mono = caps.Colours < 8, .Glyphs = csAscii, .Caps = caps};
    style.Ascii = AsciiGlyphsFor(caps.Acsc.c_str(), caps.Smacs.c_str(), caps.Rmacs.c_str(), caps.Enacs.c_str());
    ResetPcScreen();
    for (int i = 0; i < ScreenRows * ScreenColumns; ++i) {
        uint8_t ch = uint8_t(i * 7);
        WriteChars(&ch, 1);
    }
    static TerminalView view;
    ForgetTerminalView(view);
    view.TerminalRows = ScreenRows;
    view.TerminalColumns = ScreenColumns;
    std::string out;
    RenderScreen(PcScreen, view, style, out);
    KeyDecoder decoder(keys, false);
    for (int i = 0; i < keys.Count; ++i) {
        decoder.Feed(keys.Keys[i].Bytes, keys.Keys[i].Len, 1000 + i * 1000);
        uint8_t key[2];
        int n;
        while ((n = decoder.TakeKey(1000 + i * 1000 + 999, key)) > 0)
            if (n == 1 && key[0] == 0) Fail("a plain key 0 from", "a key string");
    }
    return 0;
}
