// Perft: the number of leaf positions reached by legal move sequences of a
// given length from `pos`, legality tested as everywhere in the engine (make
// the move, then ask inCheck for the side that moved).
#pragma once

#include <cstdint>

uint64_t perft(int depth);
