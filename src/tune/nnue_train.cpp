#include "tune/nnue_train.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include "board/position.h"
#include "eval/fitted.h"

namespace {

constexpr double HELD_OUT_SHARE = 0.1;
constexpr uint64_t HELD_OUT_GAMES = 10;  // one game in ten is held out
constexpr double LR_DROP = 0.3;
constexpr float CLIP = 1.98f;  // |w| * QA and |w| * QB stay inside int16 and MAX_OUTPUT_WEIGHT
constexpr double ADAM_BETA1 = 0.9;
constexpr double ADAM_BETA2 = 0.999;
constexpr double ADAM_EPSILON = 1e-8;
constexpr char CHECKPOINT_MAGIC[4] = {'Q', 'B', 'C', 'K'};
constexpr uint32_t CHECKPOINT_VERSION = 2;  // version 1 had no bucket count: one bucket

uint64_t splitmix64(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Whether a training record is read mirrored in an epoch: a coin from the
// seed, the epoch and the record alone, so a resumed run draws the same.
bool mirrorDrawn(uint64_t seed, int32_t epoch, size_t record) {
    uint64_t state = seed * 0xd1b54a32d192ed03ull ^ (static_cast<uint64_t>(epoch) << 40) ^ record;
    return splitmix64(state) & 1;
}

// All the weights in one block: input weights, input biases, output
// weights (a row of 2N per bucket), output biases (one per bucket); Adam's
// moments and the gradients share the layout.
struct Layout {
    int32_t hidden;
    int32_t buckets = 1;
    size_t inputBias() const { return static_cast<size_t>(nnue::INPUTS) * hidden; }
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

// The output (score / SCALE) of a record; acc receives the side to move's
// and the other side's accumulators, hidden values each.
float forward(const Layout& L, const float* w, const RecordFeatures& f, float* acc) {
    int32_t n = L.hidden;
    int us = f.blackToMove ? 1 : 0;
    int32_t bucket = nnue::bucketOf(f.count, L.buckets);
    float out = w[L.outputBias(bucket)];
    for (int half = 0; half < 2; ++half) {
        int perspective = half == 0 ? us : 1 - us;
        float* a = acc + half * n;
        std::copy(w + L.inputBias(), w + L.inputBias() + n, a);
        for (int32_t k = 0; k < f.count; ++k) {
            const float* column = w + static_cast<size_t>(f.index[perspective][k]) * n;
            for (int32_t j = 0; j < n; ++j) a[j] += column[j];
        }
        const float* ow = w + L.outputWeights(bucket) + half * n;
        for (int32_t j = 0; j < n; ++j) out += screlu(a[j]) * ow[j];
    }
    return out;
}

// Adds the gradient of one record's squared error to `grad`; returns the error.
double backward(const Layout& L, const float* w, const RecordFeatures& f, float target, float* acc, float* grad) {
    int32_t n = L.hidden;
    float out = forward(L, w, f, acc);
    float predicted = 1.0f / (1.0f + std::exp(-out));
    float diff = predicted - target;
    float dOut = 2.0f * diff * predicted * (1.0f - predicted);
    int us = f.blackToMove ? 1 : 0;
    int32_t bucket = nnue::bucketOf(f.count, L.buckets);
    grad[L.outputBias(bucket)] += dOut;
    for (int half = 0; half < 2; ++half) {
        int perspective = half == 0 ? us : 1 - us;
        float* a = acc + half * n;
        const float* ow = w + L.outputWeights(bucket) + half * n;
        float* gow = grad + L.outputWeights(bucket) + half * n;
        for (int32_t j = 0; j < n; ++j) {
            gow[j] += dOut * screlu(a[j]);
            a[j] = a[j] > 0.0f && a[j] < 1.0f ? dOut * ow[j] * 2.0f * a[j] : 0.0f;  // now the accumulator's gradient
        }
        float* gib = grad + L.inputBias();
        for (int32_t j = 0; j < n; ++j) gib[j] += a[j];
        for (int32_t k = 0; k < f.count; ++k) {
            float* column = grad + static_cast<size_t>(f.index[perspective][k]) * n;
            for (int32_t j = 0; j < n; ++j) column[j] += a[j];
        }
    }
    return static_cast<double>(diff) * diff;
}

struct Trainer {
    Layout L;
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
        return static_cast<float>(range * (2.0 * (splitmix64(state) >> 11) / 9007199254740992.0 - 1.0));
    };
    // The input range keeps a position's accumulator (about 30 men) mostly inside the ReLU's clip.
    for (size_t i = 0; i < t.L.inputBias(); ++i) t.w[i] = uniform(1.0 / std::sqrt(double(PACKED_MAX_MEN)));
    for (size_t i = t.L.outputWeights(); i < t.L.outputBias(); ++i) t.w[i] = uniform(1.0 / std::sqrt(2.0 * t.L.hidden));
}

void putFloats(std::ostream& out, const std::vector<float>& values) {
    for (float f : values) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>(bits >> (8 * i)));
    }
}

bool getFloats(std::istream& in, std::vector<float>& values) {
    for (float& f : values) {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(static_cast<uint8_t>(in.get())) << (8 * i);
        std::memcpy(&f, &bits, 4);
    }
    return static_cast<bool>(in);
}

void putLE(std::ostream& out, uint64_t v, int size) {
    for (int i = 0; i < size; ++i) out.put(static_cast<char>(v >> (8 * i)));
}

uint64_t getLE(std::istream& in, int size) {
    uint64_t v = 0;
    for (int i = 0; i < size; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(in.get())) << (8 * i);
    return v;
}

// Written to a side file first and renamed, so a stop mid-write keeps the old one.
bool saveCheckpoint(const Trainer& t, const std::filesystem::path& dir) {
    std::filesystem::path part = dir / "checkpoint.bin.part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(CHECKPOINT_MAGIC, 4);
        putLE(out, CHECKPOINT_VERSION, 4);
        putLE(out, static_cast<uint32_t>(t.L.hidden), 4);
        putLE(out, static_cast<uint32_t>(t.L.buckets), 4);
        putLE(out, static_cast<uint32_t>(t.epochsDone), 4);
        putLE(out, t.steps, 8);
        putFloats(out, t.w);
        putFloats(out, t.m);
        putFloats(out, t.v);
        if (!out) return false;
    }
    std::error_code error;
    std::filesystem::rename(part, dir / "checkpoint.bin", error);
    return !error;
}

std::string loadCheckpoint(Trainer& t, const std::filesystem::path& dir) {
    std::ifstream in(dir / "checkpoint.bin", std::ios::binary);
    if (!in) return "no checkpoint in " + dir.string();
    char magic[4] = {};
    in.read(magic, 4);
    uint64_t version = std::equal(magic, magic + 4, CHECKPOINT_MAGIC) ? getLE(in, 4) : 0;
    if (version != 1 && version != CHECKPOINT_VERSION) return "not a checkpoint of this trainer";
    if (static_cast<int32_t>(getLE(in, 4)) != t.L.hidden) return "the checkpoint has another hidden size";
    int32_t buckets = version == 1 ? 1 : static_cast<int32_t>(getLE(in, 4));
    if (buckets != t.L.buckets) return "the checkpoint has another number of output buckets";
    t.epochsDone = static_cast<int32_t>(getLE(in, 4));
    t.steps = getLE(in, 8);
    t.w.assign(t.L.size(), 0.0f);
    t.m.assign(t.L.size(), 0.0f);
    t.v.assign(t.L.size(), 0.0f);
    if (!getFloats(in, t.w) || !getFloats(in, t.m) || !getFloats(in, t.v)) return "the checkpoint is truncated";
    return "";
}

// The weights of a network file, the quantisation undone; an empty text
// when they were read, else why not.
std::string loadInitialWeights(Trainer& t, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read " + path;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    nnue::Network net;
    std::string why = nnue::parseNetwork(bytes, net);
    if (!why.empty()) return path + ": " + why;
    if (net.hidden != t.L.hidden)
        return path + " has " + std::to_string(net.hidden) + " hidden neurons, not " + std::to_string(t.L.hidden);
    if (net.buckets != t.L.buckets)
        return path + " has " + std::to_string(net.buckets) + " output buckets, not " + std::to_string(t.L.buckets);
    t.w.assign(t.L.size(), 0.0f);
    t.m.assign(t.L.size(), 0.0f);
    t.v.assign(t.L.size(), 0.0f);
    auto copy = [&](const std::vector<int16_t>& from, size_t to, double factor) {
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
    net.inputWeights.assign(t.w.begin(), t.w.begin() + t.L.inputBias());
    net.inputBias.assign(t.w.begin() + t.L.inputBias(), t.w.begin() + t.L.outputWeights());
    net.outputWeights.assign(t.w.begin() + t.L.outputWeights(), t.w.begin() + t.L.outputBias());
    net.outputBias.assign(t.w.begin() + t.L.outputBias(), t.w.end());
    return net;
}

// One Adam step with the summed gradient of a batch of `count` records.
void adamStep(Trainer& t, const std::vector<float>& grad, size_t count, double lr) {
    ++t.steps;
    double c1 = 1.0 - std::pow(ADAM_BETA1, double(t.steps));
    double c2 = 1.0 - std::pow(ADAM_BETA2, double(t.steps));
    float step = static_cast<float>(lr * std::sqrt(c2) / c1);
    float scale = 1.0f / static_cast<float>(count);
    for (size_t i = 0; i < t.w.size(); ++i) {
        float g = grad[i] * scale;
        t.m[i] = float(ADAM_BETA1) * t.m[i] + float(1 - ADAM_BETA1) * g;
        t.v[i] = float(ADAM_BETA2) * t.v[i] + float(1 - ADAM_BETA2) * g * g;
        t.w[i] = std::clamp(t.w[i] - step * t.m[i] / (std::sqrt(t.v[i]) + float(ADAM_EPSILON)), -CLIP, CLIP);
    }
}

// Runs `work(thread, first, end)` over [0, count) split between the threads.
template <typename F> void parallel(int32_t threads, size_t count, F work) {
    std::vector<std::thread> helpers;
    size_t share = (count + threads - 1) / threads;
    for (int32_t i = 1; i < threads; ++i)
        helpers.emplace_back(work, i, std::min(count, i * share), std::min(count, (i + 1) * share));
    work(0, 0, std::min(count, share));
    for (std::thread& h : helpers) h.join();
}

double validationLoss(const Trainer& t, const std::vector<PackedPosition>& records, const std::vector<size_t>& ids,
                      double wdl, int32_t threads) {
    if (ids.empty()) return std::nan("");
    std::vector<double> sums(threads, 0.0);
    parallel(threads, ids.size(), [&](int32_t thread, size_t first, size_t end) {
        std::vector<float> acc(2 * t.L.hidden);
        for (size_t i = first; i < end; ++i) {
            const PackedPosition& r = records[ids[i]];
            float out = forward(t.L, t.w.data(), featuresOf(r), acc.data());
            double diff = 1.0 / (1.0 + std::exp(-out)) - targetOf(r, wdl);
            sums[thread] += diff * diff;
        }
    });
    double total = 0;
    for (double s : sums) total += s;
    return total / ids.size();
}

void writeLossFiles(const std::filesystem::path& dir, const std::vector<EpochLoss>& losses) {
    std::ofstream csv(dir / "loss.csv", std::ios::trunc);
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
    std::ofstream svg(dir / "loss.svg", std::ios::trunc);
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
}

bool writeNetworkFile(const std::filesystem::path& path, const FloatNetwork& net) {
    std::vector<uint8_t> bytes = nnue::serializeNetwork(quantise(net));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

uint64_t splitRecords(const std::vector<PackedPosition>& records, uint64_t seed, std::vector<size_t>& training,
                      std::vector<size_t>& heldOut) {
    uint64_t game = 0;
    int previousMove = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        int move = records[i][26] | (records[i][27] << 8);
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

RecordFeatures featuresOf(const PackedPosition& r, bool mirrored) {
    RecordFeatures f;
    f.blackToMove = (r[24] & 0x80) != 0;
    forEachPackedMan(r, [&](int square, Piece piece, int code) {
        f.castling |= (code & 7) == CASTLING_ROOK_CODE;
        if (piece == EMPTY) return;
        square ^= mirrored ? 7 : 0;  // a mirror swaps the files
        f.index[0][f.count] = static_cast<uint16_t>(nnue::featureIndex(WHITE, piece, square));
        f.index[1][f.count] = static_cast<uint16_t>(nnue::featureIndex(BLACK, piece, square));
        ++f.count;
    });
    return f;
}

float targetOf(const PackedPosition& r, double wdl) {
    int16_t white = static_cast<int16_t>(r[28] | (r[29] << 8));
    bool black = (r[24] & 0x80) != 0;
    double score = black ? -white : white;
    double result = r[30] / 2.0;
    if (black) result = 1.0 - result;
    return static_cast<float>((1.0 - wdl) / (1.0 + std::exp(-score / nnue::SCALE)) + wdl * result);
}

double floatScore(const FloatNetwork& net, const PackedPosition& record) {
    Layout L{net.hidden, net.buckets};
    std::vector<float> w;
    w.reserve(L.size());
    w.insert(w.end(), net.inputWeights.begin(), net.inputWeights.end());
    w.insert(w.end(), net.inputBias.begin(), net.inputBias.end());
    w.insert(w.end(), net.outputWeights.begin(), net.outputWeights.end());
    w.insert(w.end(), net.outputBias.begin(), net.outputBias.end());
    std::vector<float> acc(2 * net.hidden);
    return forward(L, w.data(), featuresOf(record), acc.data()) * double(nnue::SCALE);
}

nnue::Network quantise(const FloatNetwork& net) {
    auto q = [](float x, double factor) {
        return static_cast<int16_t>(std::clamp<long>(std::lround(x * factor), INT16_MIN, INT16_MAX));
    };
    nnue::Network n;
    n.hidden = net.hidden;
    n.buckets = net.buckets;
    for (float x : net.inputWeights) n.inputWeights.push_back(q(x, nnue::QA));
    for (float x : net.inputBias) n.inputBias.push_back(q(x, nnue::QA));
    for (float x : net.outputWeights) n.outputWeights.push_back(q(x, nnue::QB));
    for (float x : net.outputBias) n.outputBias.push_back(q(x, double(nnue::QA) * nnue::QB));
    return n;
}

bool readRecords(const std::vector<std::string>& files, std::vector<PackedPosition>& records, std::ostream& log) {
    for (const std::string& name : files) {
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            log << "quib-tune: cannot read " << name << '\n';
            return false;
        }
        // Only the whole records present now: a generator may be appending.
        std::error_code error;
        uintmax_t whole = std::filesystem::file_size(name, error) / PACKED_POSITION_BYTES;
        PackedPosition r;
        for (uintmax_t i = 0; i < whole && in.read(reinterpret_cast<char*>(r.data()), PACKED_POSITION_BYTES); ++i)
            records.push_back(r);
    }
    return true;
}

std::vector<EpochLoss> trainNetwork(const TrainOptions& o, const std::vector<PackedPosition>& records,
                                    std::ostream& log, FloatNetwork* trained) {
    std::filesystem::path dir = o.outDir;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    Trainer t;
    t.L.hidden = o.hidden;
    t.L.buckets = o.buckets;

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

    // Step 3. The epochs: shuffle, then batch by batch, each thread summing
    // the gradients of its share.
    std::vector<std::vector<float>> grads(o.threads, std::vector<float>(t.L.size()));
    std::vector<double> errors(o.threads);
    for (int32_t epoch = t.epochsDone + 1; epoch <= o.epochs; ++epoch) {
        uint64_t state = o.seed ^ (0x9e3779b97f4a7c15ull * epoch);
        std::sort(training.begin(), training.end());  // each epoch's order from the seed alone, as after a resume
        for (size_t i = training.size() - 1; i > 0; --i) std::swap(training[i], training[splitmix64(state) % (i + 1)]);
        double lr = o.lr * std::pow(LR_DROP, (epoch - 1) / std::max(1, o.lrStep));
        double errorSum = 0;
        for (size_t first = 0; first < training.size(); first += o.batch) {
            size_t count = std::min<size_t>(o.batch, training.size() - first);
            parallel(o.threads, count, [&](int32_t thread, size_t begin, size_t end) {
                std::vector<float>& g = grads[thread];
                std::fill(g.begin(), g.end(), 0.0f);
                std::vector<float> acc(2 * t.L.hidden);
                double sum = 0;
                for (size_t i = begin; i < end; ++i) {
                    const PackedPosition& r = records[training[first + i]];
                    bool flip = o.mirror && mirrorDrawn(o.seed, epoch, training[first + i]);
                    RecordFeatures f = featuresOf(r, flip);
                    if (flip && f.castling) f = featuresOf(r);  // castling tells the wings apart
                    sum += backward(t.L, t.w.data(), f, targetOf(r, o.wdl), acc.data(), g.data());
                }
                errors[thread] = sum;
            });
            for (int32_t k = 1; k < o.threads; ++k)
                for (size_t i = 0; i < grads[0].size(); ++i) grads[0][i] += grads[k][i];
            for (double e : errors) errorSum += e;
            adamStep(t, grads[0], count, lr);
        }
        t.epochsDone = epoch;

        // Step 4. The epoch's report, network and checkpoint.
        EpochLoss e{epoch, errorSum / training.size(), validationLoss(t, records, heldOut, o.wdl, o.threads)};
        losses.push_back(e);
        log << "epoch " << epoch << " lr " << lr << " train loss " << std::setprecision(6) << e.train
            << " validation loss " << e.validation << '\n';
        writeNetworkFile(dir / ("quib-" + std::to_string(epoch) + ".nnue"), floatNetworkOf(t));
        if (!saveCheckpoint(t, dir)) log << "quib-tune: cannot write the checkpoint in " << dir << '\n';
        writeLossFiles(dir, losses);
    }
    if (trained) *trained = floatNetworkOf(t);
    return losses;
}
