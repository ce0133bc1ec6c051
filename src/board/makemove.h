// Make and take back (copy-make).
//
// makeMove saves the whole of st.pos in st.plyHistory[st.itcount] and its
// search key in st.pathKeys[st.itcount], increments itcount, and then
// updates every redundant field incrementally; takeBack is one block copy
// back. The move is not
// tested for legality. Castling is recognised by its flags alone, so both
// the generators' coded castling moves and castling read from text (the
// king's real squares) play correctly; in a Chess960 position the rook is
// the one the position's castling files name (position.h), whatever the
// move's squares say.
//
// After a promotion the key is the sum over the men minus the key of the new
// piece on the from-square, where it never stood; that key is the one the
// search, the game record and the book files see, so it must not be "fixed".
#pragma once

#include "board/state.h"

void makeMove(SearchState& st, Move m);

// A capture or a pawn move (before it is made): the fifty-move count starts again.
bool resetsFiftyCount(const Position& pos, Move m);
void takeBack(SearchState& st);

// The null move: the side to move passes. It is saved and taken back like
// a move (takeBack); after a pass no en-passant capture exists, since the
// pawn that made the double step is not the one the square would now let a
// pawn of the other side take.
void makeNullMove(SearchState& st);

// The incremental bitboard, key and castling-rights update for one man of
// kind `piece` going from a to b; b = NO_SQUARE takes it off the board. The
// mailbox and materialsc are the caller's.
void movePiece(Position& pos, int a, int b, Piece piece);

// Plays m, a legal move, into the game record: the position before it joins
// the history (which grows as the game does), and a capture moves the
// last-capture index. Returns false, recording nothing, only when there is
// no memory for a longer history.
bool appendGameMove(GameRecord& game, Move m);
