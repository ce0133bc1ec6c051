// The fitted evaluation: every term has two weights, one for the
// middlegame and one for the endgame, blended by the phase (the knights,
// bishops, rooks and queens left). The score is linear in the weights: a
// trace of how often each term counts (White's count minus Black's) and the
// phase give it back exactly, which is what the tuner fits the weights
// from (Texel's method). The weights live in fitted_weights.cpp, which the
// tuner writes.
//
// Terms: material; a square table per kind of man, mirrored between the
// wings; mobility per kind of piece (squares it attacks that hold no own
// man and no enemy pawn guards); passed pawns by rank, more when the path
// ahead is free; doubled, isolated and supported pawns; the bishop pair;
// rooks on open and half-open files; attacks on the enemy king's zone by
// kind of attacker; the pawn shield and an open file at the king; threats
// of pawns on pieces, of minor pieces on rooks and queens, of rooks on
// queens; the distance of each king to the square in front of a passed
// pawn, by the pawn's rank; a danger that grows with the square of the
// attack on a king once two pieces join in; the move (tempo).
#pragma once

#include <cstdint>

#include "board/position.h"

namespace fitted_eval {

// The weights, in groups; each group's entries follow its first.
constexpr int MATERIAL = 0;  // pawn, knight, bishop, rook, queen
constexpr int SQUARE_TABLE_SIZE = 32;
constexpr int PAWN_SQUARES = MATERIAL + 5;  // 32 entries per kind: row * 4 + file from the nearer edge
constexpr int KNIGHT_SQUARES = PAWN_SQUARES + SQUARE_TABLE_SIZE;
constexpr int BISHOP_SQUARES = KNIGHT_SQUARES + SQUARE_TABLE_SIZE;
constexpr int ROOK_SQUARES = BISHOP_SQUARES + SQUARE_TABLE_SIZE;
constexpr int QUEEN_SQUARES = ROOK_SQUARES + SQUARE_TABLE_SIZE;
constexpr int KING_SQUARES = QUEEN_SQUARES + SQUARE_TABLE_SIZE;
constexpr int KNIGHT_MOBILITY = KING_SQUARES + SQUARE_TABLE_SIZE;  // by squares: 0..8
constexpr int BISHOP_MOBILITY = KNIGHT_MOBILITY + 9;               // 0..13
constexpr int ROOK_MOBILITY = BISHOP_MOBILITY + 14;                // 0..14
constexpr int QUEEN_MOBILITY = ROOK_MOBILITY + 15;                 // 0..27
constexpr int PASSED_PAWN = QUEEN_MOBILITY + 28;                   // by rank from the pawn's side: 0..7
constexpr int FREE_PASSED_PAWN = PASSED_PAWN + 8;                  // by rank, when nothing stands ahead
constexpr int DOUBLED_PAWN = FREE_PASSED_PAWN + 8;
constexpr int ISOLATED_PAWN = DOUBLED_PAWN + 1;
constexpr int SUPPORTED_PAWN = ISOLATED_PAWN + 1;
constexpr int BISHOP_PAIR = SUPPORTED_PAWN + 1;
constexpr int ROOK_OPEN_FILE = BISHOP_PAIR + 1;
constexpr int ROOK_HALF_OPEN_FILE = ROOK_OPEN_FILE + 1;
constexpr int KING_ZONE_ATTACK = ROOK_HALF_OPEN_FILE + 1;  // per attacked zone square: knight, bishop, rook, queen
constexpr int PAWN_SHIELD = KING_ZONE_ATTACK + 4;
constexpr int KING_OPEN_FILE = PAWN_SHIELD + 1;
constexpr int PAWN_THREAT = KING_OPEN_FILE + 1;
constexpr int MINOR_THREAT = PAWN_THREAT + 1;
constexpr int ROOK_THREAT = MINOR_THREAT + 1;
constexpr int PASSED_OWN_KING = ROOK_THREAT + 1;        // by the pawn's rank, per square of distance
constexpr int PASSED_ENEMY_KING = PASSED_OWN_KING + 8;  // the same for the enemy king
constexpr int KING_DANGER = PASSED_ENEMY_KING + 8;      // per unit of the squared attack (see fitted.cpp)
constexpr int TEMPO = KING_DANGER + 1;                  // the side to move
constexpr int WEIGHT_COUNT = TEMPO + 1;

constexpr int32_t MAX_PHASE = 24;  // all pieces on the board: a knight or bishop 1, a rook 2, a queen 4

struct Weight {
    int32_t mg, eg;
};

extern Weight Weights[WEIGHT_COUNT];

// How often each term counted in one position (White's count minus
// Black's), and the phase: the score is the sum over the terms of
// count x (mg x phase + eg x (MAX_PHASE - phase)) / MAX_PHASE.
struct EvalTrace {
    int32_t count[WEIGHT_COUNT];
    int32_t phase;
};

// The score in centipawns from White's point of view.
int32_t evaluate(const Position& pos);

// The same score, and the trace it was summed from.
int32_t evaluate(const Position& pos, EvalTrace& trace);

// The group a weight belongs to, as the tuner's output names it, and the
// weight's index within it.
const char* groupName(int weight);
int groupIndex(int weight);

}  // namespace fitted_eval
