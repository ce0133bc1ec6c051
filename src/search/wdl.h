// Win, draw and loss chances of a search score.
//
// The model is a logistic curve in the score whose centre and width depend
// on the material left on the board: the side to move wins with chance
// 1 / (1 + exp(-(score - a) / b)), loses with the chance the other side
// would win with the negated score, and draws otherwise. a and b are cubic
// polynomials in the material count (pawn 1, knight and bishop 3, rook 5,
// queen 9, both sides, held to WDL_MATERIAL_MIN..WDL_MATERIAL_MAX) over
// WDL_MATERIAL_SCALE; their coefficients are fitted to the engine's own
// games by `quib-tune wdl`. a stays positive, so the win and loss chances
// never sum above one.
#pragma once

#include <cstdint>

#include "board/position.h"

constexpr int WDL_MATERIAL_MIN = 17;
constexpr int WDL_MATERIAL_MAX = 78;
constexpr double WDL_MATERIAL_SCALE = 58.0;
constexpr int WDL_TERMS = 4;            // a cubic
constexpr double WDL_MIN_CENTRE = 1.0;  // centipawns; a is held at least this far from 0
constexpr double WDL_MIN_WIDTH = 1.0;   // b is held at least this wide

struct WdlModel {
    double a[WDL_TERMS];  // the centre: the score at which a win is an even chance
    double b[WDL_TERMS];  // the width: centipawns per unit of log-odds
};

// The chances in per mille, summing to exactly 1000.
struct WinDrawLoss {
    int win = 0;
    int draw = 1000;
    int loss = 0;
};

// The model built in (fitted to self-play games; wdl.cpp says which).
extern const WdlModel WdlBuiltIn;

// The material count of pos, both sides, not yet held to the model's range.
int wdlMaterial(const Position& pos);

// The chance, from 0 to 1, that the side with `score` (centipawns, its own
// view) wins, with `material` on the board (held to the model's range).
double winChance(const WdlModel& model, double score, int material);

// The side to move's chances with `score` from its view: a mate score gives
// a certain win or loss.
WinDrawLoss winDrawLoss(int32_t score, int material, const WdlModel& model = WdlBuiltIn);
