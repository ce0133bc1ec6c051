// The engine's entry: start-up in its fixed order, then the game driver.
#pragma once

#include <cstdint>
#include <ostream>

// The start-up position, a test position with Black to move; "new" sets up
// the standard initial position.
inline constexpr const char* STARTUP_FEN = "rnbqkb1r/pppppppp/7B/8/8/3P4/PPP1PPPP/RN1QKBNR b KQkq - 0 2";

int engineMain();

// The greeting: the engine's name, the table size in Mb and the book.
void printBanner(std::ostream& out, uint64_t tableEntries);
