// Move notation: coordinate text for the interface and SAN for people.
//
// The readers and moveToSan work on the position before the move. moveToSan
// makes and takes back test moves on st (it uses plyHistory at itcount and
// itcount + 1) and leaves st.pos and itcount as it found them, so the
// command handler may call it inside a search.
#pragma once

#include <string>
#include <string_view>

#include "board/state.h"

// "e2e4"; a promotion adds the piece in lower case ("e7e8q"); castling is one
// of four fixed texts with a trailing space ("e1g1 "). With chess960 set, a
// castling move of a Chess960 position is written as the king taking its
// own rook ("b1a1", "e1h1").
std::string moveToCoordinates(Move m, bool chess960 = false);

// Reads "e2e4", "e7e8q" (also "r", "b", and "k" or "n" for a knight),
// inferring the castling and en-passant flags from `pos`. Text shorter than
// four characters or naming squares off the board gives the empty move. In
// a Chess960 position castling reads as the king taking its own rook
// ("b1a1"), as the king going two files or more to g or c ("e1g1"), or as
// "O-O" / "O-O-O"; it gives the move the generator makes, or the empty move
// without the right.
Move coordinatesToMove(const Position& pos, std::string_view text);

// SAN without "=" before a promotion letter, with "+" and "#"; ". " when the
// position's move list holds no such move.
std::string moveToSan(SearchState& st, Move m);

// The first generated move of the side to move whose SAN text is `text`
// (as moveToSan writes it); the empty move when there is none.
Move moveFromSan(SearchState& st, std::string_view text);

// The square name of 0..63 ("a8".."h1").
std::string squareName(int sq);

// The square a name such as "e4" stands for (the first two characters of
// the text); -1 when they name no square.
int squareFromText(std::string_view text);
