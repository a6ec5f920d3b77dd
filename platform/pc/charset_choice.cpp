// SPDX-License-Identifier: MIT
// The character set from the explicit choice, the locale and TERM.
#include "platform/pc/charset_choice.h"

#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Lower case, without '-' and '_': "UTF-8" and "utf8" read alike.
std::string Folded(const char* name)
{
    std::string out;
    for (const char* p = name; p != nullptr && *p != '\0'; ++p)
        if (*p != '-' && *p != '_') out += char(std::tolower(static_cast<unsigned char>(*p)));
    return out;
}

// The names and aliases the character set registry gives code page 437,
// and the spellings iconv and glibc's charmaps use.
constexpr std::string_view Cp437Names[] = {"ibm437", "cp437", "437", "cspc8codepage437", "oem437", "pc437"};

struct TermFamily {
    std::string_view Name;
    bool Prefix;  // the name starts so; otherwise it is exactly so
};

// Terminals that draw bytes 128-255 with the PC's own font, so CP437 goes
// out as it is. Each row says where it comes from; the terminfo entries among
// them map their line drawing (acsc) onto the CP437 codes themselves.
constexpr TermFamily Cp437Terms[] = {
    {"ansi", false},       // terminfo's "ansi/pc-term compatible": ANSI.SYS on a PC
    {"ansi-m", false},     // the same in monochrome
    {"ansi-mono", false},  //
    {"ansi.sys", true},    // MS-DOS ANSI.SYS, and ansi.sysk, ansi.sys-old
    {"ansisys", true},     //
    {"nansi.sys", true},   // NANSI.SYS, the faster ANSI.SYS replacement
    {"nansisys", true},    //
    {"pcansi", true},      // pcansi, pcansi-m, pcansi25 ...: PC ANSI terminals and DOS telnet clients
    {"ansi80x", true},     // FreeBSD syscons by screen size: ansi80x25, ansi80x50 ...
    {"cons25", false},     // FreeBSD syscons, 25 lines (not cons25l1/cons25r: Latin-1, KOI8-R fonts)
    {"cons25-m", false},   //
    {"cons25-debian", false}, {"cons30", true},  // syscons at 30, 43, 50 and 60 lines, colour and mono
    {"cons43", true},         {"cons50", true}, {"cons60", true}, {"pc3", true},  // BSD/OS PC console
    {"ibmpc3", false},                                                            //
    {"bsdos-pc", true},                                                           //
    {"scoansi", true},                                                            // SCO console, its "Extended ANSI"
    {"syncterm", true},  // SyncTERM, the BBS client (its TERM over telnet, rlogin and ssh): a CP437 font
    {"avatar", true},    // AVATAR, the BBS protocol of DOS-era mailers and clients
};

bool Matches(const TermFamily& family, std::string_view term)
{
    if (family.Prefix) return term.substr(0, family.Name.size()) == family.Name;
    return term == family.Name;
}

}  // namespace

bool CodesetIsUtf8(const char* codeset) { return Folded(codeset) == "utf8"; }

bool LocaleIsUtf8()
{
    std::setlocale(LC_CTYPE, "");
    return CodesetIsUtf8(nl_langinfo(CODESET));
}

bool CodesetIsCp437(const char* codeset)
{
    std::string folded = Folded(codeset);
    for (std::string_view name : Cp437Names)
        if (folded == name) return true;
    return false;
}

bool TermDrawsCp437(const char* term)
{
    if (term == nullptr) return false;
    for (const TermFamily& family : Cp437Terms)
        if (Matches(family, term)) return true;
    return false;
}

Charset CharsetWithoutAsking(Charset chosen, const char* codeset, const char* term)
{
    if (chosen != csAuto) return chosen;
    if (CodesetIsUtf8(codeset)) return csUtf8;
    if (CodesetIsCp437(codeset) || TermDrawsCp437(term)) return csCp437;
    return csAuto;
}
