// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_charset.h"

#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "platform/terminal/ascii_glyphs.h"
#include "platform/terminal/charset_choice.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/terminal_state.h"
#include "platform/terminal/utf8_probe.h"
#include "platform/visible_text.h"

namespace {

// Keys typed while the terminal is asked; static, as it is large.
Utf8Probe Probe;

const char* LocaleCodeset()
{
    std::setlocale(LC_CTYPE, "");
    return nl_langinfo(CODESET);
}

// Writes the probe and waits for the answer, at most Utf8ProbeWaitMs. A
// Ctrl+Break or an ending signal cuts the wait short; they are acted on at
// the next console call.
bool AskTerminalForUtf8()
{
    WriteTty(Utf8ProbeRequest());
    int64_t deadline = NowMs() + Utf8ProbeWaitMs;
    while (!Probe.Answered && !BreakSignalled && EndSignal == 0) {
        int64_t left = deadline - NowMs();
        size_t room = Utf8ProbeRoom(Probe);
        if (left <= 0 || room == 0) break;
        pollfd fd{Console.Tty, POLLIN, 0};
        int ready = poll(&fd, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        uint8_t buf[4096];
        ssize_t n = read(Console.Tty, buf, room < sizeof buf ? room : sizeof buf);
        if (n > 0)
            FeedUtf8Probe(Probe, buf, size_t(n), NowMs());
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            break;  // a hang-up: the next read finds it too
    }
    return ProbeFoundUtf8(Probe);
}

}  // namespace

void RefuseTerminalWithoutScreen()
{
    if (Console.Style.Caps.CursorAddressing && !Console.Style.Caps.HardCopy) return;
    const char* term = std::getenv("TERM");
    std::fputs("configmaker: this terminal (TERM=", stderr);
    WriteVisible(stderr, term != nullptr ? term : "");
    std::fputs(") cannot move its cursor; run ConfigMaker in a terminal such as xterm, or set TERM to match yours\n",
               stderr);
    std::exit(1);
}

void TakeCharset(Charset chosen)
{
    Charset charset = CharsetWithoutAsking(chosen, LocaleCodeset(), std::getenv("TERM"));
    // Keys typed beyond what the probe keeps wait in the console's
    // read-ahead, empty until now, for the decoder to take after the kept.
    StartUtf8Probe(Probe, Console.Unread, UnreadCapacity);
    if (charset == csAuto) charset = AskTerminalForUtf8() ? csUtf8 : csAscii;
    EndUtf8Probe(Probe);
    Console.UnreadHead = 0;
    Console.UnreadCount = Probe.PassedCount;
    RenderStyle& style = Console.Style;
    style.Glyphs = charset;
    if (charset == csAscii) {
        const TerminalCaps& caps = Console.Style.Caps;
        style.Ascii = AsciiGlyphsFor(caps.Acsc.c_str(), caps.Smacs.c_str(), caps.Rmacs.c_str(), caps.Enacs.c_str());
    }
    // Typed text is UTF-8 only where the output is.
    Console.Decoder = CreateKeyDecoder(Console.Keys, charset == csUtf8);
    HandKeptKeys(Probe, Console.Decoder);
}

std::string AlternateSetOff()
{
    return Console.Style.Glyphs == csAscii ? Console.Style.Ascii.LeaveAlternate : std::string();
}
