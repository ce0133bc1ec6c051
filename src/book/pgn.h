// PGN games as a tournament manager writes them, read for the openings of
// self-play games and for the tuner.
//
// A game is its headers, of which only FEN, Variant and Result are kept,
// and its moves in SAN, each with the text of the comment in braces that
// follows it ("book", "+0.31/9 0.120s"). Move numbers ("1.", "1..."), NAGs, ';'
// comments and variations in parentheses are passed over. A game ends at its
// result token ("1-0", "0-1", "1/2-1/2", "*"), at the next header line, or at
// the end of the text.
//
// moveFromPgnSan reads a PGN move in a position: the engine writes SAN a
// little differently (no "=" before a promotion letter, and a second man of
// the mover's kind counts for the disambiguation even when it is pinned), so
// the text is brought to the engine's form first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "board/state.h"

struct PgnMove {
    std::string san;
    std::string comment;  // the braces' text, trimmed; empty when none follows
};

struct PgnGame {
    std::string fen;      // the FEN header; empty when the game starts from the initial position
    std::string variant;  // the Variant header ("fischerandom"); empty when there is none
    std::string result;   // the Result header, else the result token; empty when neither stands
    std::vector<PgnMove> moves;
};

// Reads a text of games one at a time.
struct PgnReader {
    std::string_view text;
    size_t at = 0;
};

// The next game of the text; false when none is left.
bool readPgnGame(PgnReader& reader, PgnGame& game);

// The legal move of the side to move that a PGN move text stands for; the
// empty move when there is none or the text fits more than one.
Move moveFromPgnSan(SearchState& st, std::string_view text);
