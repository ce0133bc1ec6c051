// Pseudo-legal move generation.
//
// Generators never clear the list they are given: they append, so a caller
// builds one list from several generators in a fixed order (queens, knights,
// pawns, rooks, bishops, castling, king for a full list). Each generator
// walks its men from the highest square down and, for each man, its targets
// from the highest square down; that order decides among equal ordering
// scores, so it is part of the search's behaviour. Every move is appended
// through appendScored with its ordering score. Only castling tests the
// king's path; every other legality test is the caller's (make, then ask
// inCheck for the side that moved).
#pragma once

#include "board/position.h"

void appendScored(MoveList& list, Move m);

// Full generators.
template <Side S> void genQueenMoves(MoveList& list);
template <Side S> void genKnightMoves(MoveList& list);
template <Side S> void genPawnMoves(MoveList& list);
template <Side S> void genRookMoves(MoveList& list);
template <Side S> void genBishopMoves(MoveList& list);
template <Side S> void genCastling(MoveList& list);
template <Side S> void genKingMoves(MoveList& list);

// Capture generators for the quiescence search (knight and king captures
// are formed by the search itself).
template <Side S> void genPawnCaptures(MoveList& list);
template <Side S> void genRookCaptures(MoveList& list);
template <Side S> void genBishopCaptures(MoveList& list);
template <Side S> void genQueenCaptures(MoveList& list);

// Appends every pseudo-legal move of `side` in the full-list order.
void generateMoves(Side side, MoveList& list);

// A fresh list with every pseudo-legal move of the side to move; empty for a
// side value other than +1 or -1.
MoveList generateAllMoves();

// True when the move is legal in `pos` for the side to move: the generators
// produce a move with the same squares and flags (castling is matched by its
// flags alone, since generated castling moves carry codes) and it does not
// leave the mover's king attacked. Leaves `pos` and itcount as they were.
bool isLegalMove(Move m);

// True when `side`, to move in `pos`, has a move that does not leave its
// king attacked. Leaves `pos` and itcount as they were.
bool hasLegalMove(Side side);
