// SPDX-License-Identifier: MIT
// A digest of a run of PC key bytes that changes when one is lost, added or
// moved: the refusing driver keeps it, the tests compute what it must be.
#pragma once

#include <cstdint>

// FNV-1a, one byte at a time; start from KeyDigestStart.
constexpr uint32_t KeyDigestStart = 2166136261u;
constexpr uint32_t AddToKeyDigest(uint32_t digest, uint8_t byte) { return (digest ^ byte) * 16777619u; }
