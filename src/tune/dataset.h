// The tuner's data set: quiet positions of played games, each labelled with
// its game's result, for fitting the evaluation's weights to the results.
//
// Each game is replayed with the engine's board code from its FEN header,
// else from the initial position. A position is written when it is quiet and
// says something of the game's own play: the move that led to it is not a
// book move, it lies beyond the opening's first OPENING_PLIES plies and
// within MAX_DATA_PLY plies, its fifty-move count is below FIFTY_MOVE_PLIES,
// the side to move is not in check and has no capture that wins material by
// static exchange. A position is written at most once per game.
//
// A game without a result is skipped, and so is one whose FEN sets up no
// playable position; a game whose move does not read ends there, the
// positions before it kept. Each line is the FEN, " | ", and the result
// from White's point of view: "1.0", "0.5" or "0.0".
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "book/pgn.h"

constexpr int OPENING_PLIES = 8;   // the opening set's plies: its positions are not the engine's play
constexpr int MAX_DATA_PLY = 300;  // later positions are mostly long endgame shuffles

struct DataSetCounts {
    int64_t gamesRead = 0;
    int64_t noResult = 0;         // skipped: result "*" or none
    int64_t unplayableStart = 0;  // skipped: the FEN header sets up no playable position
    int64_t unreadableMove = 0;   // cut short at a move that does not read
    int64_t positionsWritten = 0;
    std::vector<std::string> problems;  // the first few unreadable moves, for the report
};

// Writes the positions of one game to `out`, one a line.
void writeGamePositions(const PgnGame& game, std::ostream& out, DataSetCounts& counts);

// Writes the positions of every game of a PGN text.
void writeDataSet(std::string_view pgnText, std::ostream& out, DataSetCounts& counts);

// The counts, and the unreadable moves kept, for people.
void printCounts(std::ostream& out, const DataSetCounts& counts);
