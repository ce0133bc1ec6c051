/*
 * Fits the evaluation's weights to game results by gradient descent. Labelled FEN lines become a
 * sparse linear model: a position keeps its phase, its result and the range of a shared term array
 * that holds its non-zero weight counts, so the board is not needed again. The error is the mean
 * squared gap between the result and a logistic curve of the score, whose steepness k is an input
 * to the weight fit. The fitted weights are at last rounded and written out as C++ source.
 */
#include "tune/fit.h"

#include <cmath>
#include <iomanip>
#include <string>

#include "board/fen.h"
#include "board/position.h"

namespace {

using fitted_eval::MAX_PHASE;
using fitted_eval::WEIGHT_COUNT;

constexpr double ADAM_BETA1 = 0.9;
constexpr double ADAM_BETA2 = 0.999;
// Keeps the division in the step finite when the second moment is near zero.
constexpr double ADAM_EPSILON = 1e-8;

// Maps a score to an expected result between 0 and 1: with k = 1, score 0 gives 0.5 and score 400
// gives 1 / 1.1, about 0.91.
double expected(double score, double k) { return 1.0 / (1.0 + std::pow(10.0, -k * score / 400.0)); }

double scoreOf(const TuningSet& set, const TracedPosition& p, const FitWeights& w) {
    double mg = 0, eg = 0;
    for (uint32_t i = p.firstTerm; i < p.firstTerm + p.termCount; ++i) {
        const TermCount& t = set.terms[i];
        mg += t.count * w.mg[t.weight];
        eg += t.count * w.eg[t.weight];
    }
    // At phase MAX_PHASE only the middlegame sum counts, at 0 only the endgame sum. Nothing is
    // rounded, so the error stays smooth in the weights.
    return (mg * p.phase + eg * (MAX_PHASE - p.phase)) / MAX_PHASE;
}

// The result at the end of a line: "1.0", "0.5" or "0.0"; -1 for anything else.
float resultOf(const std::string& text) {
    if (text == "1.0") return 1.0f;
    if (text == "0.5") return 0.5f;
    if (text == "0.0") return 0.0f;
    return -1.0f;
}

}  // namespace

TuningSet readTuningSet(std::istream& in, int64_t& skipped) {
    TuningSet set;
    std::string line;
    skipped = 0;
    while (std::getline(in, line)) {
        size_t bar = line.find(" | ");
        // The label must match to the last character: a trailing space makes the line a skipped
        // one.
        float result = bar == std::string::npos ? -1.0f : resultOf(line.substr(bar + 3));
        Position pos;
        if (result >= 0) setupFromFen(pos, line.substr(0, bar));
        // The result is tested first, because pos is set up only when the label was read.
        if (result < 0 || !positionIsPlayable(pos)) {
            ++skipped;
            continue;
        }
        fitted_eval::EvalTrace trace;
        fitted_eval::evaluate(pos, trace);
        // firstTerm is taken before this position's terms are appended, so its terms lie in one
        // run, in position order; takeTail relies on that.
        TracedPosition p{static_cast<uint32_t>(set.terms.size()), 0, static_cast<int16_t>(trace.phase), result};
        for (int w = 0; w < WEIGHT_COUNT; ++w) {
            if (trace.count[w] == 0) continue;
            set.terms.push_back(TermCount{static_cast<uint16_t>(w), static_cast<int16_t>(trace.count[w])});
            ++p.termCount;
        }
        set.positions.push_back(p);
    }
    return set;
}

FitWeights weightsOf(const fitted_eval::Weight* weights) {
    FitWeights w;
    for (int i = 0; i < WEIGHT_COUNT; ++i) {
        w.mg[i] = weights[i].mg;
        w.eg[i] = weights[i].eg;
    }
    return w;
}

double meanError(const TuningSet& set, const FitWeights& w, double k) {
    if (set.positions.empty()) return 0;
    double sum = 0;
    for (const TracedPosition& p : set.positions) {
        double diff = p.result - expected(scoreOf(set, p, w), k);
        sum += diff * diff;
    }
    return sum / static_cast<double>(set.positions.size());
}

double fitScaling(const TuningSet& set, const FitWeights& w) {
    // The error is smooth and has one minimum in k: a golden-section search.
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    // The answer stays within these bounds. Forty steps shrink the bracket from 4.9 to about 2e-8.
    double lo = 0.1, hi = 5.0;
    double a = hi - ratio * (hi - lo), b = lo + ratio * (hi - lo);
    double ea = meanError(set, w, a), eb = meanError(set, w, b);
    for (int i = 0; i < 40; ++i) {
        if (ea < eb) {
            // Since ratio squared equals 1 - ratio, the old a lies where the new b belongs, so
            // each step costs one new meanError. The assignments run left to right: hi must take b
            // before b is overwritten.
            hi = b, b = a, eb = ea;
            a = hi - ratio * (hi - lo);
            ea = meanError(set, w, a);
        } else {
            lo = a, a = b, ea = eb;
            b = lo + ratio * (hi - lo);
            eb = meanError(set, w, b);
        }
    }
    return (lo + hi) / 2;
}

TuningSet takeTail(TuningSet& set, double share) {
    // The tail's size is rounded down: a share of 0.25 of 10 positions moves 2 and keeps 8.
    size_t kept = set.positions.size() - static_cast<size_t>(static_cast<double>(set.positions.size()) * share);
    TuningSet tail;
    for (size_t i = kept; i < set.positions.size(); ++i) {
        TracedPosition p = set.positions[i];
        auto terms = set.terms.begin() + p.firstTerm;
        // Rebased to the tail's own array, after the old offset has served to find the terms.
        p.firstTerm = static_cast<uint32_t>(tail.terms.size());
        tail.terms.insert(tail.terms.end(), terms, terms + p.termCount);
        tail.positions.push_back(p);
    }
    // Must come before the positions are cut, as it reads the first moved one.
    if (kept < set.positions.size()) set.terms.resize(set.positions[kept].firstTerm);
    set.positions.resize(kept);
    return tail;
}

void fitWeights(const TuningSet& set, FitWeights& w, double k, int epochs, double rate, double ridge, std::ostream& log,
                int reportEvery) {
    // The anchor of the ridge penalty, which pulls weights back to where they began, not to zero.
    const FitWeights start = w;
    FitWeights firstMoment{}, secondMoment{};
    const double n = static_cast<double>(set.positions.size());
    for (int epoch = 1; epoch <= epochs && n > 0; ++epoch) {
        // Step 1. The gradient of the mean squared error over the whole set.
        FitWeights gradient{};
        for (const TracedPosition& p : set.positions) {
            double e = expected(scoreOf(set, p, w), k);
            // The chain rule through the logistic curve. With e = 0.5, result 1 and k = 1 it is
            // about -0.00144 / n: negative, so the step raises the score.
            double slope = 2 * (e - p.result) * e * (1 - e) * k * std::log(10.0) / 400.0 / n;
            double mgShare = slope * p.phase / MAX_PHASE, egShare = slope * (MAX_PHASE - p.phase) / MAX_PHASE;
            for (uint32_t i = p.firstTerm; i < p.firstTerm + p.termCount; ++i) {
                const TermCount& t = set.terms[i];
                gradient.mg[t.weight] += mgShare * t.count;
                gradient.eg[t.weight] += egShare * t.count;
            }
        }
        // Step 2. Adam's step for every weight, its moments corrected for
        // their start at zero.
        double correction1 = 1 - std::pow(ADAM_BETA1, epoch), correction2 = 1 - std::pow(ADAM_BETA2, epoch);
        // In epoch 1 the corrections cancel the factors 0.1 and 0.001, so a weight moves by about
        // the full rate whatever its gradient's size.
        auto step = [&](double& weight, double g, double& m, double& v) {
            m = ADAM_BETA1 * m + (1 - ADAM_BETA1) * g;
            v = ADAM_BETA2 * v + (1 - ADAM_BETA2) * g * g;
            weight -= rate * (m / correction1) / (std::sqrt(v / correction2) + ADAM_EPSILON);
        };
        for (int i = 0; i < WEIGHT_COUNT; ++i) {
            // A weight no position uses has a zero gradient and keeps its starting value.
            if (gradient.mg[i] != 0) {
                double g = gradient.mg[i] + 2 * ridge * (w.mg[i] - start.mg[i]);
                step(w.mg[i], g, firstMoment.mg[i], secondMoment.mg[i]);
            }
            if (gradient.eg[i] != 0) {
                double g = gradient.eg[i] + 2 * ridge * (w.eg[i] - start.eg[i]);
                step(w.eg[i], g, firstMoment.eg[i], secondMoment.eg[i]);
            }
        }
        // Measured after the step and without the ridge penalty.
        if (reportEvery > 0 && epoch % reportEvery == 0)
            log << "epoch " << epoch << ": error " << std::setprecision(8) << meanError(set, w, k) << "\n";
    }
}

void writeWeightsSource(std::ostream& out, const FitWeights& w) {
    out << "// The fitted evaluation's weights, middlegame and endgame, in centipawns.\n"
           "// Written by quib-tune fit (the fit to game results); refit rather than edit.\n"
           "#include \"eval/fitted.h\"\n\nnamespace fitted_eval {\n\n// clang-format off\n"
           "Weight Weights[WEIGHT_COUNT] = {\n";
    for (int i = 0; i < WEIGHT_COUNT; ++i) {
        int index = fitted_eval::groupIndex(i);
        if (index == 0) out << "    // " << fitted_eval::groupName(i) << "\n";
        // Square tables a row of four to a line, other groups eight.
        bool squares = std::string(fitted_eval::groupName(i)).ends_with("Squares");
        int perLine = squares ? 4 : 8;
        if (index % perLine == 0) out << "   ";
        out << " {" << std::lround(w.mg[i]) << ", " << std::lround(w.eg[i]) << "},";
        // The bound is tested first, so groupIndex is not asked about an index past the last
        // weight.
        bool lastOfGroup = i + 1 == WEIGHT_COUNT || fitted_eval::groupIndex(i + 1) == 0;
        if (lastOfGroup || index % perLine == perLine - 1) out << "\n";
    }
    out << "};\n// clang-format on\n\n}  // namespace fitted_eval\n";
}
