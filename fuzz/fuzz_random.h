// SPDX-License-Identifier: MIT
// The fuzz targets' own choices (where a read is cut, when time passes):
// xorshift32, seeded from the input so that every input replays alike.
#pragma once

#include <cstdint>

struct Random {
    uint32_t State;  // a state of 0 stays 0: seed it with anything else
    uint32_t Next()
    {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        return State;
    }
    // 0..n-1; 0 for n 0.
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : Next() % n; }
};
