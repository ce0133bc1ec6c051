// The engine's pseudo-random generators, each user keeping its own state.
//
// randomStep, a linear congruential step whose 15-bit outputs build the hash
// keys (and so the book files) and drive the book's choice: its sequence is
// part of those files and never changes.
//
// splitmix64, for the tools (self-play data, the network's trainer): a small
// generator whose every seed gives a good stream, so that neighbouring seeds
// (game numbers, epochs) do not correlate.
#pragma once

#include <cstdint>

constexpr int32_t RANDOM_MAX = 32767;  // the largest value a step returns

// Advances the state and returns the next value, 0..RANDOM_MAX.
inline int32_t randomStep(uint32_t& state) {
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & RANDOM_MAX);
}

// Advances the state and returns the next 64 random bits.
inline uint64_t splitmix64(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
