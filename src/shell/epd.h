// The EPD test-suite runner: loads a file of test positions with their best
// moves ("bm" first, SAN texts), searches each for a fixed time with the
// normal root search, and reports how many it solved and how the beta
// cutoffs of the last search spread over the first moves of the lists.
// Everything goes to standard output, for a person at a console.
//
// A record is one line: the position (board, side, castling, en passant),
// "bm" and the best moves up to ";", then normally an id field up to its
// ";", which is echoed; anything after that on the line is skipped.
#pragma once

#include <cstdint>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "board/state.h"

constexpr int EPD_MAX_POSITIONS = 300;

struct EpdSuite {
    std::vector<std::string> positionText;
    std::vector<MoveList> bestMoves;  // unrecognised texts hold the empty move
    int32_t positionCount = 0;
    std::vector<Move> guessedMove;
    std::vector<int32_t> usedPerPosition;     // milliseconds the search took
    std::vector<int32_t> reachedPerPosition;  // the deepest iteration it completed
    std::vector<int32_t> solved;
};

// Reads up to EPD_MAX_POSITIONS records. Loading ends, with a line saying
// where and why, at a record cut short by the end of the file, one whose
// first operation is not "bm", or one whose best moves lack their ";"; the
// records before it stay loaded. A record whose position the board cannot
// play (see positionIsPlayable) is skipped with a line that says so. False
// when the file cannot be opened, which `errors` is told.
bool loadSuite(SearchState& st, EpdSuite& suite, const std::string& fileName, std::ostream& errors = std::cout);

// Searches each loaded position for `seconds` and compares the move found
// with the best moves. Stops early when "quit" comes in during a search.
void runSuite(SearchState& st, EpdSuite& suite, int32_t seconds);

// The totals, and the cutoff percentages of st's last search.
void reportSuite(const SearchState& st, const EpdSuite& suite);
