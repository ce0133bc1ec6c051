// A chosen playing strength: how a level on the Elo scale weakens the search.
//
// A level plays as people lose, not by random blunders: it searches a node
// budget that shrinks as the level falls (so it misses the deeper tactics),
// with several best lines, then picks one of the lines whose score lies
// within a margin of the best, the margin growing as the level falls and the
// pick weighted toward the best (so it plays plausible second-best moves).
// It never picks a move the search did not score, so never an illegal one,
// and the clock's limits still apply over the node budget. A level with no
// margin left (the top of the range) searches one line as usual, on its
// budget.
//
// A level also fixes what its budget buys: the style, the evaluation, the
// table size and one search thread are the level's own, whatever the
// engine's settings are, so that a level plays alike in every folder and
// under every interface.
#pragma once

#include <cstdint>

#include "util/settings.h"

constexpr int32_t MIN_PLAYING_ELO = 1350;
constexpr int32_t MAX_PLAYING_ELO = 2200;  // the engine's whole strength at 10+0.1

constexpr int32_t LEVEL_HASH_MB = 64;  // the shipped size: a smaller table weakens the highest levels

struct StrengthLevel {
    int64_t nodes = 0;   // the budget after the first iteration
    int lines = 1;       // the best lines searched, to choose from
    int32_t margin = 0;  // centipawns below the best a chosen line may score
    int32_t style = STYLE_MODERN;
    int32_t flavour = FLAVOUR_NNUE;  // the network in use (EvalFile's, else the built-in one)
    int32_t hashMegabytes = LEVEL_HASH_MB;
    int threads = 1;
};

// The level's search; elo is held to MIN_PLAYING_ELO..MAX_PLAYING_ELO.
StrengthLevel strengthLevel(int32_t elo);

// Which of `count` lines, best first with their scores, a level with
// `margin` plays, given `random` in 0..RANDOM_MAX: a line within the margin
// of the best, with a weight that falls from the best's to nothing at the
// margin. Returns an index below count (0 when count is 0 or 1).
int chooseLine(const int32_t* scores, int count, int32_t margin, int32_t random);

// The next value of the choice's generator (seeded from the clock).
int32_t strengthRandom();
