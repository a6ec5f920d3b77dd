// SPDX-License-Identifier: MIT
// The terminal console under a flood of keys the program refuses, each one a
// beep: a Ctrl-C behind a long paste, every key of a paste in order, and one
// bell per refused key when they come at a human pace. The refusing driver
// beeps for every key and shows, on Enter, how many key bytes it read and a
// digest of them in order.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/platform/terminal/drivers/key_digest.h"
#include "tests/support/pc_keys.h"
#include "tests/support/pty_session.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/strace_attach.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int WaitMsLimit = 5000;

bool StartRefusingDriver(PtySession& s, int busyMs = 0, bool controlling = true)
{
    PtyOptions o;
    o.ControllingTerminal = controlling;
    o.Program = DriverPath(DRIVER_DIR, "refusing_driver");
    if (busyMs > 0) o.Args = {std::to_string(busyMs)};
    o.Env = {"LC_ALL=C.UTF-8"};
    return s.Start(o) && s.WaitForText("refusing every key", WaitMsLimit);
}

// What the driver shows on Enter after reading these PC key bytes.
std::string Summary(const std::string& pcBytes)
{
    uint32_t digest = KeyDigestStart;
    for (char b : pcBytes) digest = AddToKeyDigest(digest, uint8_t(b));
    char text[48];
    std::snprintf(text, sizeof text, "keys %zu digest %08X", pcBytes.size(), unsigned(digest));
    return text;
}

// A paste as the terminal sends it, and the PC key bytes it must give.
struct Paste {
    std::string Sent;
    std::string PcKeys;
};

// Refused keys of every kind in a fixed pseudo-random order: printable
// characters, cursor, function and editing keys (escape sequences, which a
// boundary of the console's reading may split), and control keys other than
// those the terminal turns into signals.
Paste RefusedKeys(size_t bytes)
{
    struct Kind {
        const char* Sent;
        std::string Pc;
    };
    const Kind sequences[] = {
        {"\x1b[A", PcKeys::Up},
        {"\x1bOP", PcKeys::F1},
        {"\x1b[3~", PcKeys::Del},
        {"\x1b[H", PcKeys::Home},
        {"\x01", "\x01"},
        {"\x7f", PcKeys::Backspace},
        {"\t", PcKeys::Tab},
    };
    Paste p;
    uint32_t seed = 12345;
    while (p.Sent.size() < bytes) {
        seed = seed * 1103515245u + 12345u;
        uint32_t pick = (seed >> 16) % 100;
        if (pick < 80) {
            char ch = char(0x20 + (seed >> 8) % 95);
            p.Sent += ch;
            p.PcKeys += ch;
        } else {
            const Kind& k = sequences[pick % std::size(sequences)];
            p.Sent += k.Sent;
            p.PcKeys += k.Pc;
        }
    }
    return p;
}

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST(ConsoleFlood, CtrlCBehindAPasteOfRefusedKeysEndsTheRunAtOnce)
{
    // The keys ahead of the Ctrl-C are not waited for, they are thrown away
    // with the run: neither their beeps nor, when every key keeps the program
    // busy (5 ms, over eight minutes for the paste), the work they cause.
    // Without a controlling terminal (su -c, setsid) the console itself finds
    // the Ctrl-C among the bytes.
    for (bool controlling : {true, false})
        for (int busyMs : {0, 5}) {
            SCOPED_TRACE(testing::Message() << "busy " << busyMs << " ms, controlling " << controlling);
            PtySession s;
            ASSERT_TRUE(StartRefusingDriver(s, busyMs, controlling)) << s.Error() << s.ScreenText();
            const Paste paste = RefusedKeys(100 * 1024);
            // The terminal sees the Ctrl-C only once the console has read its way
            // to it: the whole paste must go in within the bound.
            ASSERT_TRUE(s.SendWithin(paste.Sent + "\x03", 3000)) << "the console stopped reading the terminal";
            // Taken is not yet read: the pseudo-terminal may still hold up to
            // 64 KB that the console reads before it comes to the Ctrl-C.
            // Milliseconds on an idle machine; the bound leaves room for a
            // sanitizer build on a loaded one, and stays far below the
            // minutes that the keys' beeps or work would take.
            EXPECT_EQ(s.WaitExit(10000), 255);
        }
}

// The state letter of a process (R, S, T, ...) and whether SIGINT waits to
// be delivered to it.
char ProcessState(pid_t pid)
{
    auto stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat ? stat->rfind(')') : std::string::npos;
    return close != std::string::npos && close + 2 < stat->size() ? (*stat)[close + 2] : '?';
}

bool InterruptPending(pid_t pid)
{
    auto status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    if (!status) return false;
    for (const char* field : {"\nSigPnd:\t", "\nShdPnd:\t"}) {
        size_t at = status->find(field);
        if (at != std::string::npos &&
            (std::strtoull(status->c_str() + at + std::strlen(field), nullptr, 16) & (1ull << (SIGINT - 1))) != 0)
            return true;
    }
    return false;
}

TEST(ConsoleFlood, ACtrlCBetweenThePollThatFoundAKeyAndItsReadEndsTheRun)
{
    // The terminal empties its input queue for the Ctrl-C it signals: a key
    // that a poll has just found is gone by the read that follows. Here the
    // program is held by strace right after such a poll, the Ctrl-C typed
    // then, and the program let go once the signal waits for it.
    ScratchDirectory scratch("ctrlc");
    ASSERT_FALSE(scratch.Path.empty());
    const std::filesystem::path log = scratch.Path / "trace";
    Strace strace;  // goes after the program, which the session ends
    PtySession s;
    ASSERT_TRUE(StartRefusingDriver(s)) << s.Error() << s.ScreenText();
    const pid_t program = s.Pid();
    // Stopped, so that the key waits until strace watches its polls.
    ASSERT_EQ(kill(program, SIGSTOP), 0);
    ASSERT_TRUE(s.WaitUntil([&] { return ProcessState(program) == 'T'; }, WaitMsLimit));
    ASSERT_TRUE(strace.Attach(program, {"-e", "trace=poll", "-e", "inject=poll:delay_exit=60000000"}, log))
        << strace.Error();
    s.Send("x");
    ASSERT_EQ(kill(program, SIGCONT), 0);
    ASSERT_TRUE(s.WaitUntil(
        [&] {
            // The first poll strace holds: the key was there before it.
            auto text = ReadFile(log);
            size_t held = text ? text->find("(DELAYED)") : std::string::npos;
            if (held == std::string::npos) return false;
            size_t line = text->rfind('\n', held);
            return text->find("revents=POLLIN", line == std::string::npos ? 0 : line) < held;
        },
        WaitMsLimit))
        << ReadFile(log).value_or("no trace");
    s.Send("\x03");
    ASSERT_TRUE(s.WaitUntil([&] { return InterruptPending(program); }, WaitMsLimit)) << "no SIGINT came";
    strace.Stop();
    EXPECT_EQ(s.WaitExit(WaitMsLimit), 255) << ReadFile(log).value_or("no trace");
}

TEST(ConsoleFlood, APasteOfRefusedKeysIsDecodedWholeAndInOrder)
{
    // More than the console reads ahead of its decoder, so that its buffer
    // fills, wraps round and holds the terminal up.
    PtySession s;
    ASSERT_TRUE(StartRefusingDriver(s)) << s.Error() << s.ScreenText();
    const Paste paste = RefusedKeys(600 * 1024);
    auto start = Clock::now();
    ASSERT_TRUE(s.SendWithin(paste.Sent + "\r", 30000)) << "the paste was not taken";
    EXPECT_TRUE(s.WaitForText(Summary(paste.PcKeys), 30000)) << s.RowText(25) << " want " << Summary(paste.PcKeys);
    // The keys do not wait for their beeps, and the bells are spaced: at most
    // one per 50 ms while more keys wait, and one more for each that waits.
    double ms = MsSince(start);
    EXPECT_GE(s.BellCount(), 1);
    EXPECT_LE(s.BellCount(), 2 * int(ms / 50) + 2) << ms << " ms";
}

TEST(ConsoleFlood, RefusedKeysAtAHumanPaceBeepOnceEach)
{
    PtySession s;
    ASSERT_TRUE(StartRefusingDriver(s)) << s.Error() << s.ScreenText();
    const std::string keys = "asdf;";
    for (size_t i = 0; i < keys.size(); ++i) {
        s.Send(std::string(1, keys[i]));
        ASSERT_TRUE(s.WaitUntil([&] { return s.BellCount() == int(i + 1); }, WaitMsLimit)) << "key " << i + 1;
        s.Pump(80);  // longer than the beep: the next key comes after it
    }
    s.Send("\r");
    EXPECT_TRUE(s.WaitForText(Summary(keys), WaitMsLimit)) << s.RowText(25);
    EXPECT_EQ(s.BellCount(), int(keys.size()));
}

}  // namespace
