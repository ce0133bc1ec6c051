// Training records from played games: the PGN files a tournament manager
// writes with the engines' scores in the move comments (fastchess's, as
// OpenBench's data-generation workloads return them), turned into the
// records the data generator writes (tune/datagen.h), so that games played
// on other machines train the network as the generator's own do.
//
// A move's comment carries the mover's search score first, in pawns from
// the mover's view ("+0.31/9 0.120s, n=5000, sd=12", or "-0.63/4" in the
// compact form; a mate "+M5/12"). Each move with such a score stands for a
// position the engine searched: the one before the move, its best move the
// move played. It is kept by the generator's own filter (keepsPosition: not
// in check, the move neither a capture nor a promotion, no mate score), as
// a record with White's score in centipawns (held to 16 bits), the move
// counters and the game's result. Book moves ("book"), moves without a
// score ("unknown", or no comment) and so the opening's plies are never
// kept.
//
// A game without a result ("*", or none) is skipped whole, and so is one
// whose FEN sets up no playable position; a game whose move does not read
// ends there, its records before that move kept. A game castles by the
// Chess960 rules when its Variant header says "fischerandom" or its FEN's
// rights only make sense so.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

#include "book/pgn.h"
#include "tune/marlin.h"

struct PgnImportCounts {
    int64_t games = 0;
    int64_t noResult = 0;         // skipped: no result
    int64_t unplayableStart = 0;  // skipped: the FEN sets up no playable position
    int64_t unreadableMove = 0;   // cut short at a move that does not read
    int64_t scoredMoves = 0;      // moves that carried a score
    int64_t records = 0;
};

// The score at the front of a move comment, in centipawns from the mover's
// view; false when the comment has none. A mate score sets `mate` (and
// gives 0 centipawns).
bool readCommentScore(std::string_view comment, int32_t& centipawns, bool& mate);

// Appends the records of one game.
void importGame(const PgnGame& game, std::vector<PackedPosition>& records, PgnImportCounts& counts);

// Appends the records of every game of a PGN text.
void importPgnText(std::string_view text, std::vector<PackedPosition>& records, PgnImportCounts& counts);

void printImportCounts(std::ostream& out, const PgnImportCounts& counts);
