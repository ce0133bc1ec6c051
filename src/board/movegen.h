// Pseudo-legal move generation.
//
// Generators never clear the list they are given: they append, so a caller
// builds one list from several generators in a fixed order (queens, knights,
// pawns, rooks, bishops, castling, king for a full list). Each generator
// walks its men from the highest square down and, for each man, its targets
// from the highest square down; that order decides among equal ordering
// scores, so it is part of the search's behaviour. Every move is appended
// through appendScored with its ordering score. Only castling tests the
// king's path; every other legality test is the caller's (keepsKingSafe).
#pragma once

#include "board/state.h"

// Appends m with its ordering score in st (0 for an unordered list).
void appendScored(const SearchState& st, MoveList& list, Move m);

// Full generators, on st.pos.
template <Side S> void genQueenMoves(const SearchState& st, MoveList& list);
template <Side S> void genKnightMoves(const SearchState& st, MoveList& list);
template <Side S> void genPawnMoves(const SearchState& st, MoveList& list);
template <Side S> void genRookMoves(const SearchState& st, MoveList& list);
template <Side S> void genBishopMoves(const SearchState& st, MoveList& list);
template <Side S> void genCastling(const SearchState& st, MoveList& list);
template <Side S> void genKingMoves(const SearchState& st, MoveList& list);

// Capture generators (a pawn's captures come with its promotions).
template <Side S> void genPawnCaptures(const SearchState& st, MoveList& list);
template <Side S> void genRookCaptures(const SearchState& st, MoveList& list);
template <Side S> void genBishopCaptures(const SearchState& st, MoveList& list);
template <Side S> void genQueenCaptures(const SearchState& st, MoveList& list);

// Appends every pseudo-legal move of `side` in the full-list order.
void generateMoves(const SearchState& st, Side side, MoveList& list);

// Appends the captures of `side`, the side to move, for the capture search,
// in its order: king, knights, pawns, rooks, bishops, queens.
void generateCaptures(const SearchState& st, Side side, MoveList& list);

// True when `side` attacks any man of the other side.
bool anyCapture(const Position& pos, Side side);

// A fresh list with every pseudo-legal move of the side to move; empty for a
// side value other than +1 or -1.
MoveList generateAllMoves(const SearchState& st);

// True when the pseudo-legal move m of the side to move does not leave the
// mover's king attacked: made, tested and taken back.
bool keepsKingSafe(SearchState& st, Move m);

// True when `m` (read from text, or generated) names the generated move `g`:
// castling by its flags alone, since generated castling moves carry codes
// and read ones the king's squares (or, in Chess960, the rook's), every
// other move by all three bytes.
inline bool sameMove(Move g, Move m) { return (m.flags & MF_CASTLE) ? g.flags == m.flags : g == m; }

// True when the move is legal in st.pos for the side to move: the generators
// produce the same move (sameMove) and it does not leave the mover's king
// attacked. In a Chess960 position a castling move
// read from text is legal just as well, whatever its squares.
bool isLegalMove(SearchState& st, Move m);

// True when `side`, which must be the side to move in st.pos, has a move
// that does not leave its king attacked.
bool hasLegalMove(SearchState& st, Side side);

// The first legal move in ordering order, or the empty move: what a search
// stopped before it settled on any move plays, so that a legal move always
// goes out.
Move firstLegalMove(SearchState& st);
