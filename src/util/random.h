// The engine's one pseudo-random generator: a linear congruential step whose
// 15-bit outputs build the hash keys (and so the book files) and drive the
// book's choice. Each user keeps its own state.
#pragma once

#include <cstdint>

constexpr int32_t RANDOM_MAX = 32767;  // the largest value a step returns

// Advances the state and returns the next value, 0..RANDOM_MAX.
inline int32_t randomStep(uint32_t& state) {
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & RANDOM_MAX);
}
