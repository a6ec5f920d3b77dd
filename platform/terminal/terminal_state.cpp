// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_state.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

TerminalConsoleState Console;

int64_t NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 2 s and 345678901 ns give 2345; the cast comes first so that the product is 64 bits wide.
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // the terminal is gone; nothing more can be shown
        }
        // write may take only part of the bytes; the next pass sends the rest.
        data += n;
        size -= size_t(n);
    }
}

void WriteTty(const std::string& bytes) { WriteAll(Console.TtyOut, bytes.data(), bytes.size()); }
