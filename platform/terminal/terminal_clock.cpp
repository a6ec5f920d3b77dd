// SPDX-License-Identifier: MIT
// Nothing but the clock: a program that defines NowMs itself leaves this
// object out of its link.
#include "platform/terminal/terminal_clock.h"

#include <ctime>

int64_t NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
