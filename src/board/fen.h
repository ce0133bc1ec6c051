// Position input from FEN text, and FEN output.
//
// setupFromFen replaces the whole of a position: placement, side to move,
// castling rights and the en-passant square are read, the rest derived by
// rebuildPosition. A castling right is kept only when its king and rook
// stand on their home squares, and an en-passant square only when a pawn
// can just have made the double step past it. With chess960 set, the
// position castles by the Chess960 rules: the field may name the rooks by
// their files (Shredder-FEN "HAha") or by K/Q/k/q for the outermost rook on
// that wing (X-FEN), and a right needs its king on the first rank and the
// rook on the named side of it. Beyond that it checks nothing
// (positionIsPlayable and fenProblem do) and never fails; it never reads
// past the end of its text. The game record is not touched.
#pragma once

#include <string>
#include <string_view>

#include "board/position.h"

// The standard initial position.
inline constexpr const char* INITIAL_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The piece code of a FEN letter; 0 for any other character.
Piece pieceOfLetter(char c);

void setupFromFen(Position& pos, std::string_view text, bool chess960 = false);

// Why a FEN text describes no position a game can reach, or an empty text
// when it describes one. The text: a placement of eight ranks of eight
// files each, of piece letters and digits for empty squares; a side to
// move "w" or "b"; castling rights of K, Q, k, q (or the rooks' files A to
// H, a to h) or "-"; an en-passant square on the third or sixth rank or
// "-"; at most six fields, the last two not read here. The position:
// playable (unplayableReason), at most 8 pawns and 16 men a side, and the
// side that has just moved not in check. Rights and an en-passant square
// that the men do not back are no fault: setupFromFen drops them.
std::string fenProblem(std::string_view text, bool chess960 = false);

// True when the text's castling rights only make sense as Chess960 rights:
// read by the Chess960 rules, it keeps rights that standard chess drops.
bool fenIsChess960(std::string_view text);

// The move counters of a FEN text, its fifth and sixth fields; those it
// lacks (or that are not numbers) stay as given.
void readFenCounters(std::string_view text, int& halfmoveClock, int& fullmoveNumber);

// The fifty-move count a game starts from: the FEN's half-move clock, held
// to 0..FIFTY_MOVE_PLIES; 0 when the text has none.
int fenFiftyCount(std::string_view text);

// The FEN text of a position. A Position keeps no move counters: the caller
// gives them. The en-passant square is written only when a pawn of the side
// to move stands ready to take there (make-move sets it after every double
// step), so that one placement has one text. A Chess960 position writes
// its rights in X-FEN: K/Q/k/q for an outermost rook, else the rook's file.
std::string positionToFen(const Position& pos, int halfmoveClock, int fullmoveNumber);
