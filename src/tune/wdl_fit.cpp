/*
 * Turns packed game records into samples of score, material and result, then fits a win/draw/loss
 * model to them. Control starts in runWdlFit, which reads the records, sets the tail aside and
 * hands the rest to fitWdl. Each loss or gradient pass takes every sample through curveAt, which
 * gives the centre and width for its material, and sampleLoss, which turns them and the score into
 * a cost with derivatives. The solver sees the coefficients as one flat vector, so toVector,
 * fromVector and meanGradient must agree on its layout.
 */
#include "tune/wdl_fit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <istream>
#include <ostream>

#include "tune/compact.h"
#include "util/bytes.h"

namespace {

constexpr int OCCUPANCY_BYTES = 8;
constexpr int CODES_OFFSET = 8;
constexpr int SCORE_OFFSET = 28;
constexpr int RESULT_OFFSET = 30;
// The fourth bit of a code is dropped, so codes 1 and 9 both weigh 3.
constexpr uint8_t KIND_MASK = 7;
// The material of each 4-bit kind: pawn, knight, bishop, rook, queen,
// king, a rook that may still castle.
constexpr uint8_t KindWorth[] = {1, 3, 3, 5, 9, 0, 5};

constexpr double MIN_CHANCE = 1e-9;  // no outcome is ever impossible

constexpr int PARAMETERS = 2 * WDL_TERMS;

// Lies between 0 and 1, with 0.5 at u = 0; a very negative u makes the exponential overflow to
// infinity and the result 0.
double logistic(double u) { return 1.0 / (1.0 + std::exp(-u)); }

// The centre and width at material x (already scaled), held as the engine
// holds them, and the powers of x for the gradient.
struct Curve {
    double a, b, powers[WDL_TERMS];
    bool aHeld, bHeld;
};

Curve curveAt(const WdlModel& m, int material) {
    Curve c{};
    // Material outside the model's range counts as the nearest bound, so the polynomials are not
    // evaluated beyond it.
    double x = std::clamp(material, WDL_MATERIAL_MIN, WDL_MATERIAL_MAX) / WDL_MATERIAL_SCALE;
    double a = 0, b = 0, p = 1;
    for (int i = 0; i < WDL_TERMS; ++i, p *= x) {
        // The derivative of a in m.a[i] is x to the power i, and likewise for b, so one table
        // serves both: x = 0.5 gives 1, 0.5, 0.25 and so on.
        c.powers[i] = p;
        a += m.a[i] * p;
        b += m.b[i] * p;
    }
    // Noted before the limits are applied, since afterwards a held value looks like one that
    // landed on the limit by itself.
    c.aHeld = a < WDL_MIN_CENTRE;
    c.bHeld = b < WDL_MIN_WIDTH;
    c.a = std::max(a, WDL_MIN_CENTRE);
    c.b = std::max(b, WDL_MIN_WIDTH);
    return c;
}

// -log P(result) of one sample, and its derivatives in a and b.
double sampleLoss(const WdlSample& s, const Curve& c, double& dA, double& dB) {
    // The loss chance is the win chance with the score negated, and a draw takes what is left. At
    // score = a, u is 0 and win 0.5, so a won sample costs -log 0.5 = 0.693 and dA is (0.25 / b) /
    // 0.5 = 0.5 / b.
    double u = (s.score - c.a) / c.b, v = (-s.score - c.a) / c.b;
    double win = logistic(u), loss = logistic(v);
    // dP/da and dP/db of the win and the loss chances.
    double winA = -win * (1 - win) / c.b, winB = -win * (1 - win) * u / c.b;
    double lossA = -loss * (1 - loss) / c.b, lossB = -loss * (1 - loss) * v / c.b;
    double p, pA, pB;
    switch (s.result) {
        case WdlResult::Win: p = win, pA = winA, pB = winB; break;
        case WdlResult::Loss: p = loss, pA = lossA, pB = lossB; break;
        default: p = 1 - win - loss, pA = -winA - lossA, pB = -winB - lossB; break;
    }
    // A chance can round to zero far from the curve; the floor limits one sample's cost to about
    // 20.7 where the logarithm would be infinite.
    p = std::max(p, MIN_CHANCE);
    // A held centre or width does not move when its coefficients do, so it adds nothing to the
    // gradient.
    dA = c.aHeld ? 0 : -pA / p;
    dB = c.bHeld ? 0 : -pB / p;
    return -std::log(p);
}

}  // namespace

bool sampleOfRecord(const uint8_t* r, WdlSample& sample) {
    if (r[RESULT_OFFSET] > static_cast<uint8_t>(WdlResult::Win)) return false;
    int16_t score = static_cast<int16_t>(getLittleEndian(&r[SCORE_OFFSET], 2));
    if (std::abs(score) > WDL_FIT_SCORE_LIMIT) return false;
    uint64_t occupied = getLittleEndian(&r[0], OCCUPANCY_BYTES);
    int men = std::popcount(occupied), material = 0;
    for (int i = 0; i < men; ++i) {
        // Two codes share a byte, low nibble first: man 5 is the high nibble of byte 8 + 2 = 10.
        uint8_t code = (r[CODES_OFFSET + i / 2] >> (4 * (i % 2))) & KIND_MASK;
        material += code < std::size(KindWorth) ? KindWorth[code] : 0;
    }
    sample = {score, static_cast<uint8_t>(material), static_cast<WdlResult>(r[RESULT_OFFSET])};
    return true;
}

void addWdlSamples(const std::vector<PackedPosition>& records, std::vector<WdlSample>& samples, int64_t& skipped) {
    for (const PackedPosition& record : records) {
        WdlSample s;
        if (sampleOfRecord(record.data(), s)) samples.push_back(s);
        else ++skipped;
    }
}

double wdlLoss(const std::vector<WdlSample>& samples, const WdlModel& model) {
    double total = 0, dA, dB;
    for (const WdlSample& s : samples) total += sampleLoss(s, curveAt(model, s.material), dA, dB);
    // An empty set gives 0, which is what a held-out set without samples reports.
    return samples.empty() ? 0 : total / static_cast<double>(samples.size());
}

namespace {

// The coefficients as one vector: a's, then b's.
void toVector(const WdlModel& m, double* w) {
    for (int i = 0; i < WDL_TERMS; ++i) w[i] = m.a[i], w[WDL_TERMS + i] = m.b[i];
}

WdlModel fromVector(const double* w) {
    WdlModel m{};
    for (int i = 0; i < WDL_TERMS; ++i) m.a[i] = w[i], m.b[i] = w[WDL_TERMS + i];
    return m;
}

// The mean gradient of the loss in the coefficients.
void meanGradient(const std::vector<WdlSample>& samples, const WdlModel& model, double* gradient) {
    std::fill(gradient, gradient + PARAMETERS, 0.0);
    for (const WdlSample& s : samples) {
        Curve c = curveAt(model, s.material);
        double dA, dB;
        sampleLoss(s, c, dA, dB);
        // Chain rule: the derivative in a coefficient is the derivative in a or b times the
        // matching power of x.
        for (int i = 0; i < WDL_TERMS; ++i) {
            gradient[i] += dA * c.powers[i];
            gradient[WDL_TERMS + i] += dB * c.powers[i];
        }
    }
    // Needs at least one sample; fitWdl returns before calling this when there are none.
    for (int k = 0; k < PARAMETERS; ++k) gradient[k] /= static_cast<double>(samples.size());
}

// Solves h x = g in place of g (Gaussian elimination with partial
// pivoting); false when h is singular.
bool solve(double h[PARAMETERS][PARAMETERS], double* g) {
    for (int col = 0; col < PARAMETERS; ++col) {
        int pivot = col;
        for (int r = col + 1; r < PARAMETERS; ++r)
            if (std::abs(h[r][col]) > std::abs(h[pivot][col])) pivot = r;
        if (std::abs(h[pivot][col]) < 1e-300) return false;
        std::swap(h[col], h[pivot]);
        std::swap(g[col], g[pivot]);
        for (int r = col + 1; r < PARAMETERS; ++r) {
            double f = h[r][col] / h[col][col];
            for (int k = col; k < PARAMETERS; ++k) h[r][k] -= f * h[col][k];
            g[r] -= f * g[col];
        }
    }
    // Back substitution from the last row up: the entries of g below row r already hold solved
    // unknowns.
    for (int r = PARAMETERS - 1; r >= 0; --r) {
        for (int k = r + 1; k < PARAMETERS; ++k) g[r] -= h[r][k] * g[k];
        g[r] /= h[r][r];
    }
    return true;
}

constexpr double HESSIAN_STEP = 1e-3;  // the coefficients' nudge for the Hessian's differences
constexpr double DAMPING_START = 1e-3, DAMPING_GROWTH = 10, DAMPING_MAX = 1e12;

}  // namespace

// The loss never rises from one accepted step to the next, so the result is no worse on these
// samples than the starting model. Each step costs two gradient passes per coefficient plus one
// loss pass per attempt.
WdlModel fitWdl(const std::vector<WdlSample>& samples, WdlModel model, int steps) {
    if (samples.empty()) return model;
    double w[PARAMETERS];
    toVector(model, w);
    double loss = wdlLoss(samples, model), damping = DAMPING_START;
    for (int step = 0; step < steps && damping < DAMPING_MAX; ++step) {
        // Step 1. The gradient, and the Hessian from central differences of it.
        double g[PARAMETERS], h[PARAMETERS][PARAMETERS];
        meanGradient(samples, fromVector(w), g);
        for (int k = 0; k < PARAMETERS; ++k) {
            double up[PARAMETERS], down[PARAMETERS], gUp[PARAMETERS], gDown[PARAMETERS];
            std::copy(w, w + PARAMETERS, up);
            std::copy(w, w + PARAMETERS, down);
            up[k] += HESSIAN_STEP, down[k] -= HESSIAN_STEP;
            meanGradient(samples, fromVector(up), gUp);
            meanGradient(samples, fromVector(down), gDown);
            for (int j = 0; j < PARAMETERS; ++j) h[j][k] = (gUp[j] - gDown[j]) / (2 * HESSIAN_STEP);
        }
        // Step 2. A damped Newton step (Levenberg-Marquardt): taken when it
        // lowers the loss, else tried again with more damping.
        for (;;) {
            double damped[PARAMETERS][PARAMETERS], x[PARAMETERS];
            for (int j = 0; j < PARAMETERS; ++j) {
                // The Hessian is symmetric but its differences are not quite, so the two halves
                // are averaged.
                for (int k = 0; k < PARAMETERS; ++k) damped[j][k] = (h[j][k] + h[k][j]) / 2;
                // The added 1 damps even a zero diagonal entry. An entry of 4 at damping 0.001
                // grows by 0.005; heavy damping shrinks the step and turns it towards the downhill
                // gradient.
                damped[j][j] += damping * (1 + std::abs(damped[j][j]));
                x[j] = g[j];
            }
            double next[PARAMETERS];
            bool solved = solve(damped, x);
            // A failed solve leaves x half reduced, so it is not used; the attempt is then
            // rejected and the damping raised.
            for (int k = 0; k < PARAMETERS; ++k) next[k] = w[k] - (solved ? x[k] : 0);
            double nextLoss = wdlLoss(samples, fromVector(next));
            if (solved && nextLoss < loss) {
                std::copy(next, next + PARAMETERS, w);
                loss = nextLoss;
                // Success relaxes the damping tenfold, down to 1e-9, so later steps come closer to
                // plain Newton steps.
                damping = std::max(damping / DAMPING_GROWTH, DAMPING_START * 1e-6);
                break;
            }
            damping *= DAMPING_GROWTH;
            // No step lowers the loss any more: w stays as it is, and the outer loop's condition
            // ends the fit too.
            if (damping >= DAMPING_MAX) break;
        }
    }
    return fromVector(w);
}

void writeWdlModel(std::ostream& out, const WdlModel& model) {
    auto terms = [&](const double* c) {
        out << "{";
        // Coefficients are rounded to three decimals, so the printed model can differ slightly
        // from the one whose errors were reported.
        for (int i = 0; i < WDL_TERMS; ++i) out << (i > 0 ? ", " : "") << std::fixed << std::setprecision(3) << c[i];
        out << "}";
    };
    out << "const WdlModel WdlBuiltIn = {\n    ";
    terms(model.a);
    out << ",\n    ";
    terms(model.b);
    out << ",\n};\n";
}

namespace {
constexpr int WDL_FIT_STEPS = 100;
constexpr double WDL_HELD_OUT_SHARE = 0.1;
}  // namespace

int runWdlFit(int fileCount, char** files) {
    std::vector<WdlSample> samples;
    int64_t skipped = 0;
    std::vector<PackedPosition> records;
    if (!readRecords(std::vector<std::string>(files, files + fileCount), records, std::cerr)) return 1;
    addWdlSamples(records, samples, skipped);
    // The records come game by game: the tail holds whole games the fit never saw.
    size_t fitted = samples.size() - static_cast<size_t>(static_cast<double>(samples.size()) * WDL_HELD_OUT_SHARE);
    std::vector<WdlSample> heldOut(samples.begin() + static_cast<std::ptrdiff_t>(fitted), samples.end());
    // Only after the tail has been copied, as this drops it from the fitted set.
    samples.resize(fitted);
    std::cerr << "samples: " << samples.size() << " fitted, " << heldOut.size() << " held out (" << skipped
              << " records left out)\n";
    // Without samples the "fit" would write the built-in model back as if fitted.
    if (samples.empty()) {
        std::cerr << "quib-tune: no records to fit the model to; nothing is written\n";
        return 1;
    }
    auto errors = [&](const WdlModel& m) {
        return std::to_string(wdlLoss(samples, m)) + ", held out " + std::to_string(wdlLoss(heldOut, m));
    };
    std::cerr << "error (mean -log P) before: " << errors(WdlBuiltIn) << "\n";
    WdlModel model = fitWdl(samples, WdlBuiltIn, WDL_FIT_STEPS);
    std::cerr << "error after: " << errors(model) << "\n";
    // Only the model goes to standard output, so it can be redirected without the reports.
    writeWdlModel(std::cout, model);
    if (std::cout.flush()) return 0;
    std::cerr << "quib-tune: cannot write the output\n";
    return 1;
}
