// The fitted evaluation's weights, fitted to game results (Texel's method).
//
// Every position of the data set is traced once: the fitted evaluation is
// linear in its weights, so the term counts and the phase give the score for
// any weights. The expected result of a score e is the logistic
// 1 / (1 + 10^(-k e / 400)); first the scaling k is chosen that best fits
// the present weights, then the weights are moved, with k fixed, to lower
// the mean squared difference between the expected and the real results
// (full-batch gradient descent with Adam's step rule). A weight whose term
// never counts in the set stays as it was.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "eval/fitted.h"

struct TracedPosition {
    uint32_t firstTerm;  // its terms in TuningSet::terms, from here...
    uint32_t termCount;  // ...this many
    int16_t phase;
    float result;  // White's: 1, 0.5 or 0
};

struct TermCount {
    uint16_t weight;
    int16_t count;
};

struct TuningSet {
    std::vector<TracedPosition> positions;
    std::vector<TermCount> terms;
};

// The weights while they are fitted: middlegame and endgame, unrounded.
struct FitWeights {
    double mg[fitted_eval::WEIGHT_COUNT];
    double eg[fitted_eval::WEIGHT_COUNT];
};

// Reads the data set's lines ("FEN | result"); a line that does not read
// is skipped and counted in `skipped`.
TuningSet readTuningSet(std::istream& in, int64_t& skipped);

FitWeights weightsOf(const fitted_eval::Weight* weights);

// The mean squared difference between the results and the expected
// results at scaling k.
double meanError(const TuningSet& set, const FitWeights& w, double k);

// The scaling in [0.1, 5] that fits the weights best.
double fitScaling(const TuningSet& set, const FitWeights& w);

// Moves the last `share` of the set's positions into a set of their own,
// which the fit does not see: its error tells how well the weights carry
// over to games they were not fitted to (the positions of one game stand
// together in a data set, so few games are split).
TuningSet takeTail(TuningSet& set, double share);

// Moves the weights for `epochs` passes over the set; reports the error
// every `reportEvery` passes to `log` (none when 0). `ridge` adds to the
// error ridge x (w - w0)^2 for every weight, w0 its value at the start, so a
// weight that the set says little about stays near where it was.
void fitWeights(const TuningSet& set, FitWeights& w, double k, int epochs, double rate, double ridge, std::ostream& log,
                int reportEvery);

// The weights, rounded, as the source file fitted_weights.cpp.
void writeWeightsSource(std::ostream& out, const FitWeights& w);
