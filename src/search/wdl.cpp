#include "search/wdl.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "search/root.h"

// Fitted by `quib-tune wdl` on 2026-12-16 to the self-play records of the
// data generator (the modern style and evaluation, 5000 nodes a move, 8
// random opening plies): 31,522 records of about 420 games, 28,091 samples
// fitted and the last 3,121 held out. Mean -log P(result): 0.6146 fitted,
// 0.5509 held out (docs/strength.md).
const WdlModel WdlBuiltIn = {
    {529.961, -1340.177, 1327.997, -441.765},
    {267.333, -634.910, 751.170, -257.611},
};

namespace {

constexpr int PAWN_WORTH = 1, MINOR_WORTH = 3, ROOK_WORTH = 5, QUEEN_WORTH = 9;
constexpr int PER_MILLE = 1000;

double polynomial(const double* c, double x) {
    double value = 0;
    for (int i = WDL_TERMS - 1; i >= 0; --i) value = value * x + c[i];
    return value;
}

}  // namespace

int wdlMaterial(const Position& p) {
    return PAWN_WORTH * std::popcount(p.whitePawns | p.blackPawns) +
           MINOR_WORTH * std::popcount(p.whiteKnights | p.blackKnights | p.whiteBishops | p.blackBishops) +
           ROOK_WORTH * std::popcount(p.whiteRooks | p.blackRooks) +
           QUEEN_WORTH * std::popcount(p.whiteQueens | p.blackQueens);
}

double winChance(const WdlModel& model, double score, int material) {
    double x = std::clamp(material, WDL_MATERIAL_MIN, WDL_MATERIAL_MAX) / WDL_MATERIAL_SCALE;
    double a = std::max(polynomial(model.a, x), WDL_MIN_CENTRE);
    double b = std::max(polynomial(model.b, x), WDL_MIN_WIDTH);
    return 1.0 / (1.0 + std::exp(-(score - a) / b));
}

WinDrawLoss winDrawLoss(int32_t score, int material, const WdlModel& model) {
    if (score > MATE_STOP_BOUND) return {PER_MILLE, 0, 0};
    if (score < -MATE_STOP_BOUND) return {0, 0, PER_MILLE};
    WinDrawLoss r;
    r.win = static_cast<int>(std::lround(PER_MILLE * winChance(model, score, material)));
    r.loss = static_cast<int>(std::lround(PER_MILLE * winChance(model, -score, material)));
    // The draw takes what the roundings leave; with a positive centre the
    // two chances never round up past 1000 together, but a draw below 0
    // would be taken from the larger.
    if (r.win + r.loss > PER_MILLE) (r.win > r.loss ? r.win : r.loss) -= r.win + r.loss - PER_MILLE;
    r.draw = PER_MILLE - r.win - r.loss;
    return r;
}
