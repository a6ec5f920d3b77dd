// SPDX-License-Identifier: MIT
// How a run on the in-memory console ends, and the tones it plays: what
// its back end makes and its tests catch and read (memory_console.h).
#pragma once

#include <cstdint>
#include <stdexcept>

namespace MemoryConsole {

// Thrown out of EndProgram / EndWithReport so a run ends inside the test.
struct ProgramEnded {
    int ExitCode;
};

// Thrown when the program waits for a key and the test has queued none.
struct KeysRanOut : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Tone {
    uint16_t Hz;
    uint16_t Ms;
    bool operator==(const Tone&) const = default;
};

}  // namespace MemoryConsole
