// The EPD test-suite runner: loads a file of test positions with their best
// moves ("bm" first, SAN texts), searches each for a fixed time with the
// normal root search, and reports how many it solved and how the beta
// cutoffs of the last search spread over the first moves of the lists.
// Everything goes to standard output, for a person at a console.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/types.h"

constexpr int EPD_MAX_POSITIONS = 300;

struct EpdSuite {
    std::vector<std::string> positionText;
    std::vector<MoveList> bestMoves;
    int32_t positionCount = 0;
    std::vector<Move> guessedMove;
    std::vector<int32_t> usedPerPosition;     // milliseconds the search took
    std::vector<int32_t> reachedPerPosition;  // the deepest iteration it started
    std::vector<int32_t> solved;
};

// Reads up to EPD_MAX_POSITIONS records; stops at the end of the file or at
// a record that is cut short.
void loadSuite(EpdSuite& suite, const std::string& fileName);
void runSuite(EpdSuite& suite, int32_t seconds);
void reportSuite(const EpdSuite& suite);
