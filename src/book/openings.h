// The starts of self-play games, for the data generator and for the
// `genfens` command: an opening (the final position of a book line, a
// position of an EPD file, or a Chess960 setup), a few random legal plies
// played from it, and a short search that refuses a start without play
// left in it or with a clear winner.
//
// A start is decided by a random stream alone: each draw takes one number
// for the opening, one for each random ply, and the search that checks it
// is fully determined by the table's contents (the caller clears the table
// when it wants starts that do not depend on one another). A start refused
// is drawn again from the same stream, up to MAX_OPENING_TRIES times.
//
// The same searches play the generator's games: the best move of a search
// that starts no iteration once `nodes` nodes have been searched, and stops
// at HARD_NODE_FACTOR times that.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "board/state.h"
#include "util/random.h"  // splitmix64 draws every start

constexpr int32_t OPENING_SCORE_LIMIT = 400;  // a start scored beyond it (either way) is refused
constexpr int32_t MAX_OPENING_TRIES = 100;    // draws for one start before it is given up
constexpr int64_t HARD_NODE_FACTOR = 10;
constexpr int CHESS960_SETUPS = 960;
constexpr int CHESS960_STANDARD_SETUP = 518;  // the standard back rank's number

// The state that start (or game) `gameIndex` of a run with `seed` starts its stream from.
uint64_t gameStream(uint64_t seed, int64_t gameIndex);

// A start for the games: a position, its move counters and the moves that
// led there from the game's first position (the game record holds them).
struct Opening {
    Position start;
    int32_t halfmoveClock = 0;
    int32_t fullmoveNumber = 1;
    std::vector<Move> moves;
};

// The games of a PGN text as openings; a game with a move that cannot be
// read is left out.
std::vector<Opening> readOpenings(std::string_view pgnText);

// The positions of an EPD (or FEN) text as openings, one a line: the four
// fields of the position, then the move counters as a FEN's last two fields
// or as the "hmvc" and "fmvn" operations (the defaults when neither). With
// chess960 set, castling rights read by the Chess960 rules; a line whose
// rights only make sense that way reads so anyway. Lines that do not set up
// a playable position are left out.
std::vector<Opening> readEpdOpenings(std::string_view text, bool chess960);

// The Chess960 setup with White's back rank numbered `white` and Black's
// `black` (0..CHESS960_SETUPS - 1, the usual numbering of the 960 setups:
// CHESS960_STANDARD_SETUP is the standard one); the same number twice is a
// Chess960 start, two numbers a double Chess960 start.
Opening chess960Opening(int white, int black);

// Where a run's starts come from: its openings, or the Chess960 setups (one
// for both sides, or a double Chess960 setup: one drawn for each side).
enum class StartVariant : uint8_t { Standard, Chess960, DoubleChess960 };

// The move counters the game record needs, which a Position does not keep.
struct MoveCounters {
    int32_t halfmoveClock = 0;
    int32_t fullmoveNumber = 1;
};

// The counters after `m` is played from `before`.
MoveCounters countersAfter(const Position& before, Move m, MoveCounters counters);

// Plays m into the game and its counters; false when the record is full.
bool playMove(GameRecord& game, MoveCounters& counters, Move m);

// How the rules end a game: mate, stalemate, threefold repetition, fifty
// moves or insufficient material.
enum class GameEnd : uint8_t { None, Draw, WhiteWins, BlackWins };

GameEnd gameEndByRules(const GameRecord& game, int32_t halfmoveClock);

struct SearchResult {
    Move best = NO_MOVE;
    int32_t score = 0;      // the side to move's view
    bool complete = false;  // at least one iteration ended: the score means something
};

// The search of the game position with a soft budget of `nodes` nodes.
// It uses the process-wide search control, which it leaves set for itself.
SearchResult searchGamePosition(SearchState& st, const GameRecord& game, int64_t nodes);

// What a start is made of beyond its opening.
struct OpeningRule {
    int32_t randomPlies = 8;
    int64_t nodes = 5000;  // the checking search's soft node budget
};

// The opening of one draw, from the stream.
using OpeningPicker = std::function<const Opening&(uint64_t& random)>;

// The picker of a run's starts: one of `openings` (kept by reference), or
// when there are none a setup of the variant's (White's number drawn, then
// for a double Chess960 setup Black's). The opening it returns lasts until
// its next draw.
OpeningPicker startPicker(const std::vector<Opening>& openings, StartVariant variant);

// Sets the game and its counters up from a start drawn from the stream;
// false when no start was found in MAX_OPENING_TRIES draws.
bool startGame(SearchState& st, GameRecord& game, MoveCounters& counters, const OpeningPicker& pick,
               const OpeningRule& rule, uint64_t& random);
