#include "tune/nnue_train.h"

#include <algorithm>
#include <barrier>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <thread>

#include "board/position.h"
#include "eval/fitted.h"
#include "util/bytes.h"
#include "util/files.h"
#include "util/platform.h"
#include "util/random.h"

namespace {

constexpr double HELD_OUT_SHARE = 0.1;
constexpr uint64_t HELD_OUT_GAMES = 10;  // one game in ten is held out
constexpr double LR_DROP = 0.3;
constexpr float CLIP = 1.98f;  // |w| * QA and |w| * QB stay inside int16 and MAX_OUTPUT_WEIGHT
constexpr double ADAM_BETA1 = 0.9;
constexpr double ADAM_BETA2 = 0.999;
constexpr double ADAM_EPSILON = 1e-8;
constexpr char CHECKPOINT_MAGIC[4] = {'Q', 'B', 'C', 'K'};
constexpr uint32_t CHECKPOINT_VERSION = 3;  // version 1 had no bucket count (one bucket), 2 no king buckets

// Whether a training record is read mirrored in an epoch: a coin from the
// seed, the epoch and the record alone, so a resumed run draws the same.
bool mirrorDrawn(uint64_t seed, int32_t epoch, size_t record) {
    // The epoch sits above bit 40, so it does not overlap record indices below 2^40.
    uint64_t state = seed * 0xd1b54a32d192ed03ull ^ (static_cast<uint64_t>(epoch) << 40) ^ record;
    return splitmix64(state) & 1;
}

// All the weights in one block: input weights (a row of N per input, the
// king buckets' inputs one after the other), input biases, output weights
// (a row of 2N per bucket), output biases (one per bucket); Adam's moments
// and the gradient share the layout.
struct Layout {
    int32_t hidden;
    int32_t buckets = 1;
    int32_t kingBuckets = 1;
    size_t inputBias() const { return static_cast<size_t>(kingBuckets) * nnue::INPUTS * hidden; }
    size_t outputWeights(int32_t bucket = 0) const {
        return inputBias() + hidden + 2 * static_cast<size_t>(hidden) * bucket;
    }
    size_t outputBias(int32_t bucket = 0) const { return outputWeights(buckets) + bucket; }
    size_t size() const { return outputBias(buckets); }
};

float screlu(float x) {
    float c = std::clamp(x, 0.0f, 1.0f);
    return c * c;
}

// The trainer's inner loops, compiled for the widest vectors the processor
// has. They only add and multiply element by element (the build keeps
// products and sums apart), so every version gives the same floats.
// (Not under the thread sanitizer, whose instrumented resolvers would run
// before its runtime is up.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QUIB_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define QUIB_VECTOR_CLONES
#endif

inline void addRow(float* to, const float* row, int32_t n) {
    for (int32_t j = 0; j < n; ++j) to[j] += row[j];
}

// The accumulator's gradient for one half of a record, from its
// pre-activation values `a` and the output weights `ow` of its bucket.
QUIB_VECTOR_CLONES void accumulatorGradient(const float* a, const float* ow, float dOut, float* g, int32_t n) {
    for (int32_t j = 0; j < n; ++j) g[j] = a[j] > 0.0f && a[j] < 1.0f ? dOut * ow[j] * 2.0f * a[j] : 0.0f;
}

QUIB_VECTOR_CLONES void adamRange(float* w, float* m, float* v, float* grad, size_t first, size_t end, float step,
                                  float scale) {
    for (size_t i = first; i < end; ++i) {
        float g = grad[i] * scale;
        grad[i] = 0.0f;
        m[i] = float(ADAM_BETA1) * m[i] + float(1 - ADAM_BETA1) * g;
        v[i] = float(ADAM_BETA2) * v[i] + float(1 - ADAM_BETA2) * g * g;
        w[i] = std::clamp(w[i] - step * m[i] / (std::sqrt(v[i]) + float(ADAM_EPSILON)), -CLIP, CLIP);
    }
}

// The output (score / SCALE) of a record; acc receives the side to move's
// and the other side's accumulators, hidden values each.
QUIB_VECTOR_CLONES float forward(const Layout& L, const float* w, const RecordFeatures& f, float* acc) {
    int32_t n = L.hidden;
    int us = f.blackToMove ? 1 : 0;
    int32_t bucket = nnue::bucketOf(f.count, L.buckets);
    float out = w[L.outputBias(bucket)];
    for (int half = 0; half < 2; ++half) {
        int perspective = half == 0 ? us : 1 - us;
        float* a = acc + half * n;
        std::copy(w + L.inputBias(), w + L.inputBias() + n, a);
        for (int32_t k = 0; k < f.count; ++k) addRow(a, w + static_cast<size_t>(f.index[perspective][k]) * n, n);
        const float* ow = w + L.outputWeights(bucket) + half * n;
        for (int32_t j = 0; j < n; ++j) out += screlu(a[j]) * ow[j];
    }
    return out;
}

// The gradients of the layers after the inputs, for the hidden units
// [first, end): the output weights' from the records' accumulators, the
// input biases' from their gradients, record by record.
QUIB_VECTOR_CLONES void backOutputs(const Layout& L, const RecordFeatures* features, const float* dOut,
                                    const float* accumulators, const float* gradients, size_t count, float* grad,
                                    int32_t first, int32_t end) {
    size_t n = static_cast<size_t>(L.hidden);
    for (size_t i = 0; i < count; ++i) {
        int32_t bucket = nnue::bucketOf(features[i].count, L.buckets);
        for (int half = 0; half < 2; ++half) {
            const float* a = accumulators + (2 * i + half) * n;
            float* gow = grad + L.outputWeights(bucket) + half * n;
            for (int32_t j = first; j < end; ++j) gow[j] += dOut[i] * screlu(a[j]);
            addRow(grad + L.inputBias() + first, gradients + (2 * i + half) * n + first, end - first);
        }
    }
}

// The input weights' gradients of the rows whose index leaves `owner`
// when divided by `owners`, whole rows, record by record: each thread owns
// every rows-th row, and its updates to one row follow each other closely
// only when the records share an input.
QUIB_VECTOR_CLONES void backInputs(const Layout& L, const RecordFeatures* features, const float* gradients,
                                   size_t count, float* grad, uint32_t owner, uint32_t owners) {
    size_t n = static_cast<size_t>(L.hidden);
    for (size_t i = 0; i < count; ++i) {
        const RecordFeatures& f = features[i];
        int us = f.blackToMove ? 1 : 0;
        for (int half = 0; half < 2; ++half) {
            const uint16_t* index = f.index[half == 0 ? us : 1 - us];
            const float* g = gradients + (2 * i + half) * n;
            for (int32_t k = 0; k < f.count; ++k)
                if (index[k] % owners == owner) addRow(grad + index[k] * n, g, static_cast<int32_t>(n));
        }
    }
}

struct Trainer {
    Layout L;
    nnue::KingBuckets kings;
    std::vector<float> w, m, v;
    uint64_t steps = 0;
    int32_t epochsDone = 0;
};

void initialise(Trainer& t, uint64_t seed) {
    t.w.assign(t.L.size(), 0.0f);
    t.m.assign(t.L.size(), 0.0f);
    t.v.assign(t.L.size(), 0.0f);
    uint64_t state = seed;
    auto uniform = [&state](double range) {
        // The top 53 bits divided by 2^53 lie in [0, 1), which is stretched to [-range, range).
        return static_cast<float>(range * (2.0 * (splitmix64(state) >> 11) / 9007199254740992.0 - 1.0));
    };
    // The input range keeps a position's accumulator (about 30 men) mostly inside the ReLU's clip.
    for (size_t i = 0; i < t.L.inputBias(); ++i) t.w[i] = uniform(1.0 / std::sqrt(double(PACKED_MAX_MEN)));
    // Both bias groups stay 0. With hidden = 256 this range is 1 / sqrt(512), about 0.044, so the
    // sum over all 512 outputs starts out moderate.
    for (size_t i = t.L.outputWeights(); i < t.L.outputBias(); ++i) t.w[i] = uniform(1.0 / std::sqrt(2.0 * t.L.hidden));
}

// Floats as their 32 bits, little-endian, through one buffer (a network of
// millions of weights).
void putFloats(std::ostream& out, const std::vector<float>& values) {
    std::vector<uint8_t> bytes(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i) {
        uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        putLittleEndian(&bytes[4 * i], bits, 4);
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool getFloats(std::istream& in, std::vector<float>& values) {
    std::vector<uint8_t> bytes(values.size() * 4);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return false;
    for (size_t i = 0; i < values.size(); ++i) {
        uint32_t bits = static_cast<uint32_t>(getLittleEndian(&bytes[4 * i], 4));
        std::memcpy(&values[i], &bits, 4);
    }
    return true;
}

// Written as a replacement, so a stop or a full disk mid-write keeps the old
// one. False, with the reason in `why`, when it could not be written.
bool saveCheckpoint(const Trainer& t, const std::filesystem::path& dir, std::string& why) {
    FileReplacement file;
    if (!beginReplacement(file, (dir / "checkpoint.bin").string(), why)) return false;
    {
        std::ostream& out = file.stream;
        out.write(CHECKPOINT_MAGIC, 4);
        writeLittleEndian(out, CHECKPOINT_VERSION, 4);
        writeLittleEndian(out, static_cast<uint32_t>(t.L.hidden), 4);
        writeLittleEndian(out, static_cast<uint32_t>(t.L.buckets), 4);
        writeLittleEndian(out, static_cast<uint32_t>(t.kings.count), 4);
        writeLittleEndian(out, t.kings.mirrored ? nnue::FLAG_MIRRORED : 0, 4);
        out.write(reinterpret_cast<const char*>(t.kings.layout.data()), 64);
        writeLittleEndian(out, static_cast<uint32_t>(t.epochsDone), 4);
        writeLittleEndian(out, t.steps, 8);
        putFloats(out, t.w);
        putFloats(out, t.m);
        putFloats(out, t.v);
    }
    return finishReplacement(file, why);
}

std::string loadCheckpoint(Trainer& t, const std::filesystem::path& dir) {
    std::ifstream in(dir / "checkpoint.bin", std::ios::binary);
    if (!in) return "no checkpoint in " + dir.string();
    char magic[4] = {};
    in.read(magic, 4);
    uint64_t version = std::equal(magic, magic + 4, CHECKPOINT_MAGIC) ? readLittleEndian(in, 4) : 0;
    if (version < 1 || version > CHECKPOINT_VERSION) return "not a checkpoint of this trainer";
    if (static_cast<int32_t>(readLittleEndian(in, 4)) != t.L.hidden) return "the checkpoint has another hidden size";
    int32_t buckets = version == 1 ? 1 : static_cast<int32_t>(readLittleEndian(in, 4));
    if (buckets != t.L.buckets) return "the checkpoint has another number of output buckets";
    nnue::KingBuckets kings;
    if (version >= 3) {
        kings.count = static_cast<int32_t>(readLittleEndian(in, 4));
        kings.mirrored = readLittleEndian(in, 4) & nnue::FLAG_MIRRORED;
        in.read(reinterpret_cast<char*>(kings.layout.data()), 64);
    }
    if (!(kings == t.kings)) return "the checkpoint has other king buckets";
    t.epochsDone = static_cast<int32_t>(readLittleEndian(in, 4));
    t.steps = readLittleEndian(in, 8);
    t.w.assign(t.L.size(), 0.0f);
    t.m.assign(t.L.size(), 0.0f);
    t.v.assign(t.L.size(), 0.0f);
    if (!getFloats(in, t.w) || !getFloats(in, t.m) || !getFloats(in, t.v)) return "the checkpoint is truncated";
    return "";
}

// The weights of a network file, the quantisation undone; an empty text
// when they were read, else why not.
std::string loadInitialWeights(Trainer& t, const std::string& path) {
    nnue::Network net;
    std::string why = nnue::readNetworkFile(path, net);
    if (!why.empty()) return path + ": " + why;
    if (net.hidden != t.L.hidden)
        return path + " has " + std::to_string(net.hidden) + " hidden neurons, not " + std::to_string(t.L.hidden);
    if (net.buckets != t.L.buckets)
        return path + " has " + std::to_string(net.buckets) + " output buckets, not " + std::to_string(t.L.buckets);
    if (!(net.kings == t.kings)) return path + " has other king buckets";
    t.w.assign(t.L.size(), 0.0f);
    t.m.assign(t.L.size(), 0.0f);
    t.v.assign(t.L.size(), 0.0f);
    auto copy = [&](const nnue::Weights& from, size_t to, double factor) {
        for (size_t i = 0; i < from.size(); ++i) t.w[to + i] = static_cast<float>(from[i] / factor);
    };
    copy(net.inputWeights, 0, nnue::QA);
    copy(net.inputBias, t.L.inputBias(), nnue::QA);
    copy(net.outputWeights, t.L.outputWeights(), nnue::QB);
    copy(net.outputBias, t.L.outputBias(), double(nnue::QA) * nnue::QB);
    return "";
}

FloatNetwork floatNetworkOf(const Trainer& t) {
    FloatNetwork net;
    net.hidden = t.L.hidden;
    net.buckets = t.L.buckets;
    net.kings = t.kings;
    net.inputWeights.assign(t.w.begin(), t.w.begin() + t.L.inputBias());
    net.inputBias.assign(t.w.begin() + t.L.inputBias(), t.w.begin() + t.L.outputWeights());
    net.outputWeights.assign(t.w.begin() + t.L.outputWeights(), t.w.begin() + t.L.outputBias());
    net.outputBias.assign(t.w.begin() + t.L.outputBias(), t.w.end());
    return net;
}

// Runs `work(thread)` on each of the threads, the calling one as thread 0.
template <typename F> void onThreads(int32_t threads, F work) {
    std::vector<std::thread> helpers;
    for (int32_t i = 1; i < threads; ++i) helpers.emplace_back(work, i);
    work(0);
    for (std::thread& h : helpers) h.join();
}

// The share [first, end) of `count` items that thread `thread` of `threads`
// takes, in multiples of `unit`.
std::pair<size_t, size_t> shareOf(size_t count, int32_t thread, int32_t threads, size_t unit = 1) {
    size_t units = (count + unit - 1) / unit;
    auto edge = [&](int32_t k) { return std::min(count, units * k / threads * unit); };
    return {edge(thread), edge(thread + 1)};
}

constexpr size_t LOSS_BLOCK = 4096;  // records summed apart, then the blocks in order

double validationLoss(const Trainer& t, const std::vector<PackedPosition>& records, const std::vector<size_t>& ids,
                      double wdl, int32_t threads) {
    if (ids.empty()) return std::nan("");
    std::vector<double> sums((ids.size() + LOSS_BLOCK - 1) / LOSS_BLOCK, 0.0);
    onThreads(threads, [&](int32_t thread) {
        std::vector<float> acc(2 * t.L.hidden);
        auto [first, end] = shareOf(sums.size(), thread, threads);
        for (size_t b = first; b < end; ++b)
            for (size_t i = b * LOSS_BLOCK; i < std::min(ids.size(), (b + 1) * LOSS_BLOCK); ++i) {
                const PackedPosition& r = records[ids[i]];
                float out = forward(t.L, t.w.data(), featuresOf(r, t.kings), acc.data());
                double diff = 1.0 / (1.0 + std::exp(-out)) - targetOf(r, wdl);
                sums[b] += diff * diff;
            }
    });
    double total = 0;
    for (double s : sums) total += s;
    return total / ids.size();
}

// The working memory of an epoch's batches.
struct BatchSpace {
    std::vector<RecordFeatures> features;
    std::vector<float> accumulators;  // 2N a record
    std::vector<float> gradients;     // the accumulators', 2N a record
    std::vector<float> dOut;
    std::vector<double> errors;
    std::vector<float> grad;
};

// One batch, `ids` its records, in four steps on the threads, each of
// which sums every value in a fixed order: the run does not depend on the
// number of threads. Returns the summed squared error.
double trainBatch(Trainer& t, const TrainOptions& o, int32_t epoch, double lr,
                  const std::vector<PackedPosition>& records, const size_t* ids, size_t count, BatchSpace& space) {
    const Layout& L = t.L;
    size_t n = static_cast<size_t>(L.hidden);
    ++t.steps;
    float step = static_cast<float>(lr * std::sqrt(1.0 - std::pow(ADAM_BETA2, double(t.steps))) /
                                    (1.0 - std::pow(ADAM_BETA1, double(t.steps))));
    std::barrier sync(o.threads);
    onThreads(o.threads, [&](int32_t thread) {
        // Step 1. By records: inputs, forward pass, the output's gradient.
        auto [first, end] = shareOf(count, thread, o.threads);
        for (size_t i = first; i < end; ++i) {
            const PackedPosition& r = records[ids[i]];
            bool flip = o.mirror && mirrorDrawn(o.seed, epoch, ids[i]);
            RecordFeatures& f = space.features[i];
            f = featuresOf(r, t.kings, flip);
            if (flip && f.castling) f = featuresOf(r, t.kings);  // castling tells the wings apart
            float* a = &space.accumulators[i * 2 * n];
            float out = forward(L, t.w.data(), f, a);
            float predicted = 1.0f / (1.0f + std::exp(-out));
            float diff = predicted - targetOf(r, o.wdl);
            float dOut = 2.0f * diff * predicted * (1.0f - predicted);
            space.dOut[i] = dOut;
            space.errors[i] = static_cast<double>(diff) * diff;
            const float* ow = &t.w[L.outputWeights(nnue::bucketOf(f.count, L.buckets))];
            for (int half = 0; half < 2; ++half)
                accumulatorGradient(a + half * n, ow + half * n, dOut, &space.gradients[(2 * i + half) * n], L.hidden);
        }
        sync.arrive_and_wait();

        // Step 2. The output biases, record by record.
        if (thread == 0)
            for (size_t i = 0; i < count; ++i)
                space.grad[L.outputBias(nnue::bucketOf(space.features[i].count, L.buckets))] += space.dOut[i];

        // Step 3. Every record's gradient: the thread's hidden units of the
        // later layers, the thread's rows of the input weights.
        auto [low, high] = shareOf(n, thread, o.threads, nnue::HIDDEN_STEP);
        backOutputs(L, space.features.data(), space.dOut.data(), space.accumulators.data(), space.gradients.data(),
                    count, space.grad.data(), static_cast<int32_t>(low), static_cast<int32_t>(high));
        backInputs(L, space.features.data(), space.gradients.data(), count, space.grad.data(),
                   static_cast<uint32_t>(thread), static_cast<uint32_t>(o.threads));
        sync.arrive_and_wait();

        // Step 4. By weights: Adam's step, which leaves the gradient at zero.
        auto [from, to] = shareOf(L.size(), thread, o.threads);
        adamRange(t.w.data(), t.m.data(), t.v.data(), space.grad.data(), from, to, step, 1.0f / float(count));
    });
    double error = 0;
    for (size_t i = 0; i < count; ++i) error += space.errors[i];
    return error;
}

// False, with the reason in `why`, when either file could not be written.
bool writeLossFiles(const std::filesystem::path& dir, const std::vector<EpochLoss>& losses, std::string& why) {
    std::ostringstream csv;
    csv << "epoch,train,validation\n" << std::setprecision(8);
    for (const EpochLoss& e : losses) csv << e.epoch << ',' << e.train << ',' << e.validation << '\n';

    // The plot: both losses against the epoch, each axis from its least to its greatest value.
    constexpr double WIDTH = 640, HEIGHT = 400, MARGIN = 60;
    double low = INFINITY, high = -INFINITY;
    for (const EpochLoss& e : losses)
        for (double x : {e.train, e.validation})
            if (std::isfinite(x)) low = std::min(low, x), high = std::max(high, x);
    if (!(high > low)) high = low + 1e-6;
    int32_t first = losses.empty() ? 1 : losses.front().epoch, last = losses.empty() ? 1 : losses.back().epoch;
    auto px = [&](int32_t epoch) {
        return MARGIN + (WIDTH - 2 * MARGIN) * (last > first ? double(epoch - first) / (last - first) : 0.5);
    };
    auto py = [&](double loss) { return HEIGHT - MARGIN - (HEIGHT - 2 * MARGIN) * (loss - low) / (high - low); };
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << WIDTH << "\" height=\"" << HEIGHT << "\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<path d=\"M" << MARGIN << ' ' << MARGIN << " V" << HEIGHT - MARGIN << " H" << WIDTH - MARGIN
        << "\" stroke=\"black\" fill=\"none\"/>\n"
        << "<text x=\"" << WIDTH / 2 << "\" y=\"" << HEIGHT - 20 << "\" text-anchor=\"middle\">epoch " << first
        << " to " << last << "</text>\n"
        << "<text x=\"5\" y=\"" << MARGIN - 10 << "\">" << high << "</text>\n"
        << "<text x=\"5\" y=\"" << HEIGHT - MARGIN + 15 << "\">" << low << "</text>\n"
        << "<text x=\"" << WIDTH - 200 << "\" y=\"30\" fill=\"blue\">training loss</text>\n"
        << "<text x=\"" << WIDTH - 200 << "\" y=\"48\" fill=\"red\">validation loss</text>\n";
    for (int series = 0; series < 2; ++series) {
        svg << "<polyline fill=\"none\" stroke=\"" << (series == 0 ? "blue" : "red") << "\" points=\"";
        for (const EpochLoss& e : losses) {
            double y = series == 0 ? e.train : e.validation;
            if (std::isfinite(y)) svg << px(e.epoch) << ',' << py(y) << ' ';
        }
        svg << "\"/>\n";
    }
    svg << "</svg>\n";
    return replaceFile((dir / "loss.csv").string(), csv.str(), why) &&
           replaceFile((dir / "loss.svg").string(), svg.str(), why);
}

bool writeNetworkFile(const std::filesystem::path& path, const FloatNetwork& net, std::string& why) {
    std::vector<uint8_t> bytes = nnue::serializeNetwork(quantise(net));
    return replaceFile(path.string(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), why);
}

}  // namespace

uint64_t splitRecords(const std::vector<PackedPosition>& records, uint64_t seed, std::vector<size_t>& training,
                      std::vector<size_t>& heldOut) {
    uint64_t game = 0;
    int previousMove = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        int move = static_cast<int>(getLittleEndian(&records[i][26], 2));
        if (move < previousMove) ++game;
        previousMove = move;
        uint64_t state = seed * 0x2545f4914f6cdd1dull + game;
        (splitmix64(state) % HELD_OUT_GAMES == 0 ? heldOut : training).push_back(i);
    }
    return records.empty() ? 0 : game + 1;
}

RecordCheck checkRecords(const std::vector<PackedPosition>& records, uint64_t seed) {
    std::vector<size_t> training, heldOut;
    RecordCheck check;
    check.games = splitRecords(records, seed, training, heldOut);
    auto sigmoid = [](double score) { return 1.0 / (1.0 + std::exp(-score / nnue::SCALE)); };
    auto add = [&](Prediction& p, double predicted, double score, double result) {
        p.scoreLoss += std::pow(sigmoid(predicted) - sigmoid(score), 2);
        p.resultLoss += std::pow(sigmoid(predicted) - result, 2);
        p.meanDifference += std::abs(predicted - score);
    };
    for (size_t i : heldOut) {
        Position pos = unpackPosition(records[i]);
        if (!positionIsPlayable(pos)) continue;
        double score = whiteScoreOf(records[i]), result = records[i][PACKED_RESULT_OFFSET] / 2.0;
        add(check.fitted, fitted_eval::evaluate(pos), score, result);
        add(check.network, nnue::evaluateWhite(pos), score, result);
        ++check.records;
    }
    for (Prediction* p : {&check.fitted, &check.network}) {
        double n = std::max<size_t>(check.records, 1);
        p->scoreLoss /= n, p->resultLoss /= n, p->meanDifference /= n;
    }
    return check;
}

namespace {

// The presets of kingBucketsOf, files a to d of ranks 1 to 8.
struct KingBucketPreset {
    int32_t count;
    uint8_t layout[32];
};
constexpr KingBucketPreset KING_BUCKET_PRESETS[] = {
    {1, {}},
    {2, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {4, {0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
    {8, {0, 1, 2, 3, 4, 4, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
    {16, {0,  1,  2,  3,  4,  5,  6,  7,  8,  8,  9,  9,  10, 10, 11, 11,
          12, 12, 13, 13, 12, 12, 13, 13, 14, 14, 15, 15, 14, 14, 15, 15}},
};

}  // namespace

bool kingBucketsOf(std::string_view text, nnue::KingBuckets& kings) {
    uint8_t half[32] = {};
    if (text.find(',') == std::string_view::npos) {
        const KingBucketPreset* preset = nullptr;
        for (const KingBucketPreset& p : KING_BUCKET_PRESETS)
            if (text == std::to_string(p.count)) preset = &p;
        if (!preset) return false;
        std::copy(preset->layout, preset->layout + 32, half);
    } else {
        std::istringstream in{std::string(text)};
        std::string field;
        int32_t n = 0;
        for (; std::getline(in, field, ','); ++n) {
            char* end = nullptr;
            long bucket = std::strtol(field.c_str(), &end, 10);
            if (n >= 32 || field.empty() || *end != '\0' || bucket < 0 || bucket >= nnue::MAX_KING_BUCKETS)
                return false;
            half[n] = static_cast<uint8_t>(bucket);
        }
        if (n != 32) return false;
    }
    kings = nnue::mirroredKingBuckets(half);
    return true;
}

RecordFeatures featuresOf(const PackedPosition& r, const nnue::KingBuckets& kings, bool mirrored) {
    // Step 1. The kings, which choose each perspective's view.
    RecordFeatures f;
    f.blackToMove = (r[24] & 0x80) != 0;
    int32_t kingSquare[2] = {NO_SQUARE, NO_SQUARE};
    forEachPackedMan(r, [&](int square, Piece piece, int code) {
        f.castling |= (code & 7) == CASTLING_ROOK_CODE;
        if (piece == KING || piece == -KING) kingSquare[piece > 0 ? 0 : 1] = square ^ (mirrored ? 7 : 0);
    });
    nnue::InputView views[2] = {nnue::viewOf(kings, WHITE, kingSquare[0]), nnue::viewOf(kings, BLACK, kingSquare[1])};

    // Step 2. Every man through both views.
    forEachPackedMan(r, [&](int square, Piece piece, int) {
        if (piece == EMPTY) return;
        square ^= mirrored ? 7 : 0;  // a mirror swaps the files
        f.index[0][f.count] = static_cast<uint16_t>(nnue::featureIndex(views[0], WHITE, piece, square));
        f.index[1][f.count] = static_cast<uint16_t>(nnue::featureIndex(views[1], BLACK, piece, square));
        ++f.count;
    });
    return f;
}

float targetOf(const PackedPosition& r, double wdl) {
    int16_t white = whiteScoreOf(r);
    bool black = (r[24] & 0x80) != 0;
    double score = black ? -white : white;
    double result = r[30] / 2.0;
    if (black) result = 1.0 - result;
    return static_cast<float>((1.0 - wdl) / (1.0 + std::exp(-score / nnue::SCALE)) + wdl * result);
}

double floatScore(const FloatNetwork& net, const PackedPosition& record) {
    Layout L{net.hidden, net.buckets, net.kings.count};
    std::vector<float> w;
    w.reserve(L.size());
    w.insert(w.end(), net.inputWeights.begin(), net.inputWeights.end());
    w.insert(w.end(), net.inputBias.begin(), net.inputBias.end());
    w.insert(w.end(), net.outputWeights.begin(), net.outputWeights.end());
    w.insert(w.end(), net.outputBias.begin(), net.outputBias.end());
    std::vector<float> acc(2 * net.hidden);
    return forward(L, w.data(), featuresOf(record, net.kings), acc.data()) * double(nnue::SCALE);
}

nnue::Network quantise(const FloatNetwork& net) {
    auto q = [](float x, double factor) {
        return static_cast<int16_t>(std::clamp<long>(std::lround(x * factor), INT16_MIN, INT16_MAX));
    };
    nnue::Network n;
    n.hidden = net.hidden;
    n.buckets = net.buckets;
    n.kings = net.kings;
    for (float x : net.inputWeights) n.inputWeights.push_back(q(x, nnue::QA));
    for (float x : net.inputBias) n.inputBias.push_back(q(x, nnue::QA));
    for (float x : net.outputWeights) n.outputWeights.push_back(q(x, nnue::QB));
    for (float x : net.outputBias) n.outputBias.push_back(q(x, double(nnue::QA) * nnue::QB));
    return n;
}

std::vector<EpochLoss> trainNetwork(const TrainOptions& o, const std::vector<PackedPosition>& records,
                                    std::ostream& log, FloatNetwork* trained) {
    std::filesystem::path dir = o.outDir;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error || !std::filesystem::is_directory(dir)) {
        log << "quib-tune: cannot make the folder " << dir.string() << ": "
            << (error ? error.message() : "a file has that name") << '\n';
        return {};
    }
    Trainer t;
    t.L.hidden = o.hidden;
    t.L.buckets = o.buckets;
    t.L.kingBuckets = o.kings.count;
    t.kings = o.kings;

    // Step 1. The weights: the checkpoint's, a network file's, or fresh.
    std::vector<EpochLoss> losses;
    if (o.resume) {
        std::string why = loadCheckpoint(t, dir);
        if (!why.empty()) {
            log << "quib-tune: cannot resume: " << why << '\n';
            return {};
        }
        // The earlier epochs' losses, for the plot ("nan" when nothing was held out).
        std::ifstream csv(dir / "loss.csv");
        std::string line;
        std::getline(csv, line);
        while (std::getline(csv, line)) {
            EpochLoss e{};
            if (std::sscanf(line.c_str(), "%d,%lf,%lf", &e.epoch, &e.train, &e.validation) == 3 &&
                e.epoch <= t.epochsDone)
                losses.push_back(e);
        }
    } else if (!o.init.empty()) {
        std::string why = loadInitialWeights(t, o.init);
        if (!why.empty()) {
            log << "quib-tune: cannot start from the network: " << why << '\n';
            return {};
        }
    } else {
        initialise(t, o.seed);
    }

    // Step 2. Games apart, one in ten held out.
    std::vector<size_t> training, heldOut;
    uint64_t games = splitRecords(records, o.seed, training, heldOut);
    log << "records: " << records.size() << " in " << games << " games; " << training.size() << " trained on, "
        << heldOut.size() << " held out (" << HELD_OUT_SHARE * 100 << " % of the games)\n";
    if (training.empty()) {
        log << "quib-tune: no records to train on\n";
        return {};
    }

    // Step 3. The epochs: shuffle, then batch by batch.
    BatchSpace space;
    size_t batch = std::min<size_t>(o.batch, training.size());
    space.features.resize(batch);
    space.accumulators.resize(batch * 2 * t.L.hidden);
    space.gradients.resize(batch * 2 * t.L.hidden);
    space.dOut.resize(batch);
    space.errors.resize(batch);
    space.grad.assign(t.L.size(), 0.0f);
    for (int32_t epoch = t.epochsDone + 1; epoch <= o.epochs; ++epoch) {
        int32_t started = nowMillis();
        uint64_t state = o.seed ^ (0x9e3779b97f4a7c15ull * epoch);
        std::sort(training.begin(), training.end());  // each epoch's order from the seed alone, as after a resume
        for (size_t i = training.size() - 1; i > 0; --i) std::swap(training[i], training[splitmix64(state) % (i + 1)]);
        double lr = o.lr * std::pow(LR_DROP, (epoch - 1) / std::max(1, o.lrStep));
        double errorSum = 0;
        for (size_t first = 0; first < training.size(); first += batch) {
            size_t count = std::min(batch, training.size() - first);
            errorSum += trainBatch(t, o, epoch, lr, records, &training[first], count, space);
        }
        t.epochsDone = epoch;

        // Step 4. The epoch's report, network and checkpoint.
        EpochLoss e{epoch, errorSum / training.size(), validationLoss(t, records, heldOut, o.wdl, o.threads)};
        losses.push_back(e);
        log << "epoch " << epoch << " lr " << lr << " train loss " << std::setprecision(6) << e.train
            << " validation loss " << e.validation << " (" << elapsedMillis(started) / 1000.0 << " s)\n";
        // A run whose files cannot be written has nothing to show for its
        // epochs: it stops, and --resume goes on from the last checkpoint.
        std::filesystem::path network = dir / ("quib-" + std::to_string(epoch) + ".nnue");
        std::string why;
        if (!writeNetworkFile(network, floatNetworkOf(t), why)) {
            log << "quib-tune: cannot write " << network.string() << ": " << why << '\n';
            return {};
        }
        if (!saveCheckpoint(t, dir, why)) {
            log << "quib-tune: cannot write the checkpoint in " << dir.string() << ": " << why << '\n';
            return {};
        }
        if (!writeLossFiles(dir, losses, why)) {
            log << "quib-tune: cannot write the loss files in " << dir.string() << ": " << why << '\n';
            return {};
        }
    }
    if (trained) *trained = floatNetworkOf(t);
    return losses;
}
