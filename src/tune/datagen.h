// The self-play data generator: games of the modern search against itself
// from varied openings, each position it keeps labelled with the search's
// score and the game's result, in the trainers' record (tune/marlin.h).
// The search scores with the fitted evaluation, or with a network file
// (data scored by a network trains the next one).
//
// A game is decided by the recipe and its number alone: its random choices
// come from a generator seeded with (seed, game number), and each game
// starts with an empty table, history and killers. So a run is repeatable,
// and the same recipe gives the same bytes whatever the number of workers.
//
// A game: a start drawn as book/openings.h draws them, from an opening of
// the openings file (the final position of one of its games) or, by the
// recipe's variant, from a Chess960 or double Chess960 setup, with
// `randomPlies` random legal plies and the node budget for the checking
// search. Then each move is the best move of a search that starts no
// iteration once `nodes` nodes have been searched (and stops at
// HARD_NODE_FACTOR times that). A position is kept when the side to move is not in check, the best
// move is neither a capture nor a promotion and the score is not a mate
// score; the opening's positions are not kept. The game ends at mate,
// stalemate, threefold repetition, the fifty-move rule, insufficient
// material, MAX_GAME_PLIES, or by adjudication: a win once White's score has
// stayed beyond +-WIN_SCORE for WIN_PLIES plies in a row (or is a mate
// score), a draw from game ply DRAW_MIN_PLY on once it has stayed within
// +-DRAW_SCORE for DRAW_PLIES plies in a row.
//
// A run writes two files in its folder: the data, appended one whole game at
// a time in game order (DATA_FILE, the records; or with the compact form,
// COMPACT_DATA_FILE, the games: tune/compact.h), and PROGRESS_FILE, a short
// text replaced (by a rename) after each game, which holds the recipe, the
// games done, the bytes of the data file they fill and the positions kept.
// A run in a folder that has them resumes: the data file is cut back to the
// bytes the progress file vouches for, and the run goes on with the next
// game. A run stopped in any way loses at most the games being played. The
// form does not change the games: a compact file expands to the records.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "board/state.h"
#include "book/openings.h"
#include "tune/compact.h"
#include "tune/marlin.h"

constexpr const char* DATA_FILE = "positions.bin";
constexpr const char* COMPACT_DATA_FILE = "games.bin";
constexpr const char* PROGRESS_FILE = "progress.txt";

constexpr int32_t MAX_GAME_PLIES = 600;  // game plies, opening included; beyond them a draw
constexpr int32_t WIN_SCORE = 2000;
constexpr int32_t WIN_PLIES = 4;
constexpr int32_t DRAW_SCORE = 10;
constexpr int32_t DRAW_PLIES = 10;
constexpr int32_t DRAW_MIN_PLY = 80;

// What decides the data: the same recipe (and openings) gives the same bytes.
struct DatagenRecipe {
    uint64_t seed = 1;
    int64_t nodes = 5000;  // the soft node budget of a move
    int32_t randomPlies = 8;
    int32_t hashMegabytes = 16;
    // The starts: the openings file's, or the Chess960 setups (the file then unread).
    StartVariant variant = StartVariant::Standard;
    // The evaluation: the fitted one when empty, else the network of this
    // file, named in the recipe by its payload's hash.
    std::string network;
};

enum class DataForm { Marlin, Compact };

struct DatagenOptions {
    std::string outDir;
    DataForm form = DataForm::Marlin;  // part of the recipe's text: a folder holds one form
    std::string openingsPath = "tools/match/openings.pgn";
    DatagenRecipe recipe;
    int64_t games = 0;  // the games the folder should hold in the end; 0: until stopped
    int32_t workers = 1;
    int32_t reportMillis = 10000;  // between two progress lines
};

// One game's kept records, its result already in them, and its length; and
// the game as the compact form keeps it (no moves when no opening was found).
struct PlayedGame {
    std::vector<PackedPosition> records;
    uint8_t result = RESULT_DRAW;
    int32_t plies = 0;  // plies played after the opening
    CompactGame compact;
};

// The process-wide set-up a game needs: the modern style and the fitted evaluation,
// a table of the recipe's size, thinking lines sent nowhere and no engine
// log. For a worker process: it changes all of these for good.
void prepareGamePlayer(const DatagenRecipe& recipe);

// Plays game `gameIndex` of the recipe (after prepareGamePlayer); the
// openings are the file's (none for a Chess960 variant).
PlayedGame playGame(const DatagenRecipe& recipe, const std::vector<Opening>& openings, int64_t gameIndex);

// The position filter: true when a position with this best move and score
// (the side to move's view) is worth training on.
bool keepsPosition(const Position& pos, Move best, int32_t score);

// The result when the game in `game` has ended by the rules (mate,
// stalemate, threefold repetition, fifty moves, insufficient material);
// false when it goes on.
bool gameOverByRules(const GameRecord& game, int32_t halfmoveClock, uint8_t& result);

// The run adjudication watches: White's scores so far.
struct Adjudication {
    int32_t whiteWinPlies = 0;
    int32_t blackWinPlies = 0;
    int32_t quietPlies = 0;
};

// Notes White's score at game ply `gamePly`; true, with the result, when the
// game is adjudicated.
bool adjudicate(Adjudication& a, int32_t whiteScore, int32_t gamePly, uint8_t& result);

// Runs (or resumes) the generator in options.outDir with options.workers
// worker processes, reporting on `progress`; returns the process's exit
// status (0 when the games were played or the run was stopped by a signal).
int runDatagen(const DatagenOptions& options, std::ostream& progress);
