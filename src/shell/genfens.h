// The `genfens` command: starts for the games of a test framework's data
// generation (OpenBench's), drawn as the engine's own data generator draws
// its games' starts (book/openings.h):
//
//   genfens N seed S book <None|FILE> [chess960|dfrc]
//
// prints N lines "info string genfens FEN", each flushed as it is found,
// then returns. The starts come from the initial position or from the
// positions of FILE (a PGN file's games by their final positions, any other
// file read as EPD lines); without a book, "chess960" ("frc") starts from a
// Chess960 setup and "dfrc" from a double Chess960 one (each side's own
// back rank), and with one they read its positions by the Chess960 rules.
// Each start has GENFENS_RANDOM_PLIES random plies and passes a search of
// GENFENS_NODES nodes that scores it within OPENING_SCORE_LIMIT, with the
// modern search and the network in use, on one thread, with a table of
// GENFENS_HASH_MB of its own (the game's table is kept), cleared before
// each start. So start k of seed S is the same whatever N and whatever the
// engine's other settings, and seeds give different starts.
//
// Words that make no request print one line "info string error: genfens
// ..." saying what is wrong, and no start; so does a book without a
// playable position, and a book whose starts keep failing stops the command
// with such a line.
// Everything the command changed (settings, threads, table) is put back.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

constexpr int32_t GENFENS_RANDOM_PLIES = 8;
constexpr int64_t GENFENS_NODES = 5000;
constexpr int32_t GENFENS_HASH_MB = 16;
constexpr int64_t MAX_GENFENS_COUNT = 100000000;
constexpr int32_t MAX_FAILED_STARTS = 10;  // starts in a row that found nothing in MAX_OPENING_TRIES draws

// Carries out the command line `line` (its first word "genfens"), writing
// on `out`. Returns the error its info string gave ("genfens ..."), empty
// when every start was written.
std::string runGenfensCommand(const std::string& line, std::ostream& out);
