// SPDX-License-Identifier: MIT
// The terminal console's clock: the key decoder's timeouts and the bell's
// spacing run on it. An object of its own, so that a test program can link
// a clock of its own in its place.
#pragma once

#include <cstdint>

// Any monotonic millisecond clock.
int64_t NowMs();
