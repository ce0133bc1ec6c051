#include "eval/nnue.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "board/state.h"
#include "util/messages.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUIB_X86 1
#endif

// The accumulators of one search thread, one per ply. Each keeps the
// mailbox it was computed for, so any of them can be brought to another
// position by the squares the two mailboxes differ on: the search's
// copy-make leaves the earlier plies' accumulators intact, and a sibling's
// or the parent's is only a few squares away.
struct NnueStack {
    const SearchState* owner = nullptr;  // a copied state must not share its stack
    uint64_t generation = 0;             // the network the accumulators were computed with
    nnue::Accumulator acc[MAX_PLY];
    Piece board[MAX_PLY][64];
    bool valid[MAX_PLY] = {};
};

namespace nnue {
namespace {

constexpr char MAGIC[4] = {'Q', 'B', 'N', 'N'};
constexpr int32_t KINDS = 6;
constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;
// How far back the search's accumulators are looked at for a base, and how
// many changed squares make a refresh cheaper than an update.
constexpr int32_t LOOKBACK_PLIES = 4;
constexpr int32_t REFRESH_SQUARES = 12;

bool plainForced = false;
uint64_t generationCount = 1;

Network& current() {
    static Network net = [] {
        Network n;
        parseNetwork(builtinNetworkBytes(), n);  // a missing or bad built-in network leaves none: scores 0
        return n;
    }();
    return net;
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putU64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint64_t getLE(std::span<const uint8_t> bytes, size_t at, int size) {
    uint64_t v = 0;
    for (int i = 0; i < size; ++i) v |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
    return v;
}

void readInt16s(std::span<const uint8_t> bytes, size_t& at, std::vector<int16_t>& out, size_t count) {
    out.resize(count);
    for (size_t i = 0; i < count; ++i, at += 2) out[i] = static_cast<int16_t>(getLE(bytes, at, 2));
}

// The plain paths: what every x86-64 (and any other) processor runs.
int64_t screluDotPlain(const int16_t* a, const int16_t* w, int32_t n) {
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t c = std::clamp<int32_t>(a[i], 0, QA);
        sum += static_cast<int64_t>(c * w[i]) * c;
    }
    return sum;
}

void addColumnPlain(int16_t* acc, const int16_t* column, int32_t n) {
    for (int32_t i = 0; i < n; ++i) acc[i] = static_cast<int16_t>(acc[i] + column[i]);
}

void subColumnPlain(int16_t* acc, const int16_t* column, int32_t n) {
    for (int32_t i = 0; i < n; ++i) acc[i] = static_cast<int16_t>(acc[i] - column[i]);
}

#ifdef QUIB_X86
// Compiled for AVX2 function by function and run only when the processor
// has it, so the rest of the binary stays baseline x86-64. The product
// clamp(a) * w fits int16 because output weights stay within
// MAX_OUTPUT_WEIGHT; madd then sums pairs of clamp(a)^2 * w in int32.
__attribute__((target("avx2"))) int64_t screluDotAvx2(const int16_t* a, const int16_t* w, int32_t n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi16(QA);
    __m256i sum = zero;
    for (int32_t i = 0; i < n; i += HIDDEN_STEP) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        v = _mm256_min_epi16(_mm256_max_epi16(v, zero), top);
        __m256i weighted = _mm256_mullo_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i)));
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(weighted, v));
    }
    alignas(32) int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sum);
    int64_t total = 0;
    for (int32_t lane : lanes) total += lane;
    return total;
}

__attribute__((target("avx2"))) void addColumnAvx2(int16_t* acc, const int16_t* column, int32_t n) {
    for (int32_t i = 0; i < n; i += HIDDEN_STEP) {
        __m256i* p = reinterpret_cast<__m256i*>(acc + i);
        __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(column + i));
        _mm256_storeu_si256(p, _mm256_add_epi16(_mm256_loadu_si256(p), c));
    }
}

__attribute__((target("avx2"))) void subColumnAvx2(int16_t* acc, const int16_t* column, int32_t n) {
    for (int32_t i = 0; i < n; i += HIDDEN_STEP) {
        __m256i* p = reinterpret_cast<__m256i*>(acc + i);
        __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(column + i));
        _mm256_storeu_si256(p, _mm256_sub_epi16(_mm256_loadu_si256(p), c));
    }
}

bool processorHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#else
bool processorHasAvx2() { return false; }
#endif

int64_t screluDot(const int16_t* a, const int16_t* w, int32_t n) {
#ifdef QUIB_X86
    if (avx2InUse()) return screluDotAvx2(a, w, n);
#endif
    return screluDotPlain(a, w, n);
}

void addColumn(int16_t* acc, const int16_t* column, int32_t n) {
#ifdef QUIB_X86
    if (avx2InUse()) return addColumnAvx2(acc, column, n);
#endif
    addColumnPlain(acc, column, n);
}

void subColumn(int16_t* acc, const int16_t* column, int32_t n) {
#ifdef QUIB_X86
    if (avx2InUse()) return subColumnAvx2(acc, column, n);
#endif
    subColumnPlain(acc, column, n);
}

const int16_t* columnOf(const Network& net, Side perspective, Piece piece, int32_t square) {
    return &net.inputWeights[static_cast<size_t>(featureIndex(perspective, piece, square)) * net.hidden];
}

int32_t menOf(const Position& pos) { return std::popcount(pos.whitePieces | pos.blackPieces); }

int32_t changedSquares(const Piece* a, const Piece* b) {
    int32_t n = 0;
    for (int s = 0; s < 64; ++s) n += a[s] != b[s];
    return n;
}

}  // namespace

uint64_t payloadHash(std::span<const uint8_t> bytes) {
    uint64_t h = FNV_OFFSET;
    for (uint8_t b : bytes) h = (h ^ b) * FNV_PRIME;
    return h;
}

size_t payloadOffset(std::span<const uint8_t> bytes) {
    return bytes.size() >= 8 && getLE(bytes, 4, 4) == 1 ? HEADER_BYTES_V1 : HEADER_BYTES;
}

std::vector<uint8_t> serializeNetwork(const Network& net) {
    std::vector<uint8_t> payload;
    auto put16 = [&payload](int16_t v) {
        payload.push_back(static_cast<uint8_t>(v));
        payload.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    };
    for (int16_t v : net.inputWeights) put16(v);
    for (int16_t v : net.inputBias) put16(v);
    for (int16_t v : net.outputWeights) put16(v);
    for (int16_t v : net.outputBias) put16(v);
    std::vector<uint8_t> out(MAGIC, MAGIC + 4);
    putU32(out, net.buckets == 1 ? 1 : FORMAT_VERSION);
    putU32(out, INPUTS);
    putU32(out, static_cast<uint32_t>(net.hidden));
    putU32(out, SCALE);
    putU32(out, QA);
    putU32(out, QB);
    if (net.buckets != 1) putU32(out, static_cast<uint32_t>(net.buckets));
    putU64(out, payloadHash(payload));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::string parseNetwork(std::span<const uint8_t> bytes, Network& net) {
    // Step 1. The header.
    if (bytes.size() < static_cast<size_t>(HEADER_BYTES_V1)) return "too short for a network file";
    if (!std::equal(MAGIC, MAGIC + 4, bytes.begin())) return "not a network file";
    uint64_t version = getLE(bytes, 4, 4);
    if (version != 1 && version != FORMAT_VERSION)
        return "format version " + std::to_string(version) + ", expected 1 or " + std::to_string(FORMAT_VERSION);
    size_t header = payloadOffset(bytes);
    if (bytes.size() < header) return "too short for a network file";
    uint64_t inputs = getLE(bytes, 8, 4), hidden = getLE(bytes, 12, 4);
    if (inputs != INPUTS || hidden == 0 || hidden > MAX_HIDDEN || hidden % HIDDEN_STEP != 0)
        return "unsupported sizes " + std::to_string(inputs) + " x " + std::to_string(hidden);
    if (getLE(bytes, 16, 4) != SCALE || getLE(bytes, 20, 4) != QA || getLE(bytes, 24, 4) != QB)
        return "unsupported scale or quantisation";
    uint64_t buckets = version == 1 ? 1 : getLE(bytes, 28, 4);
    if (buckets < 1 || buckets > MAX_BUCKETS) return "unsupported output buckets " + std::to_string(buckets);

    // Step 2. The payload: its length, then its hash.
    size_t values = INPUTS * hidden + hidden + buckets * (2 * hidden + 1);
    if (bytes.size() != header + 2 * values)
        return "wrong length " + std::to_string(bytes.size()) + " bytes, expected " +
               std::to_string(header + 2 * values);
    if (payloadHash(bytes.subspan(header)) != getLE(bytes, header - 8, 8)) return "hash mismatch (damaged file)";

    // Step 3. The values.
    Network n;
    n.hidden = static_cast<int32_t>(hidden);
    n.buckets = static_cast<int32_t>(buckets);
    size_t at = header;
    readInt16s(bytes, at, n.inputWeights, INPUTS * hidden);
    readInt16s(bytes, at, n.inputBias, hidden);
    readInt16s(bytes, at, n.outputWeights, buckets * 2 * hidden);
    readInt16s(bytes, at, n.outputBias, buckets);
    for (int16_t w : n.outputWeights)
        if (w > MAX_OUTPUT_WEIGHT || w < -MAX_OUTPUT_WEIGHT) return "output weights out of range";
    net = std::move(n);
    return "";
}

const Network& activeNetwork() { return current(); }

uint64_t networkGeneration() { return generationCount; }

void useNetwork(const Network& net) {
    current() = net;
    ++generationCount;
}

bool loadNetworkFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (path.empty()) {
        std::span<const uint8_t> builtin = builtinNetworkBytes();
        bytes.assign(builtin.begin(), builtin.end());
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            tellUser(MessageKind::Error, "cannot read the network file " + path + "; the network in use stays");
            return false;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    Network net;
    std::string refusal = parseNetwork(bytes, net);
    if (!refusal.empty()) {
        std::string name = path.empty() ? "the built-in network" : "the network file " + path;
        tellUser(MessageKind::Error, name + " is refused: " + refusal + "; the network in use stays");
        return false;
    }
    useNetwork(net);
    return true;
}

int32_t featureIndex(Side perspective, Piece piece, int32_t square) {
    // The engine counts squares from a8; White's view counts from a1.
    int32_t seen = perspective == WHITE ? square ^ 56 : square;
    int32_t colour = (piece > 0) == (perspective == WHITE) ? 0 : 1;
    return (colour * KINDS + kindIndex(piece)) * 64 + seen;
}

void refreshAccumulator(const Network& net, const Position& pos, Accumulator& acc) {
    for (int p = 0; p < 2; ++p) {
        Side perspective = p == 0 ? WHITE : BLACK;
        acc.values[p] = net.inputBias;
        for (int s = 0; s < 64; ++s)
            if (pos.board[s] != EMPTY)
                addColumn(acc.values[p].data(), columnOf(net, perspective, pos.board[s], s), net.hidden);
    }
}

void updateAccumulator(const Network& net, const Piece* from, const Piece* to, Accumulator& acc) {
    for (int s = 0; s < 64; ++s) {
        if (from[s] == to[s]) continue;
        for (int p = 0; p < 2; ++p) {
            Side perspective = p == 0 ? WHITE : BLACK;
            if (from[s] != EMPTY) subColumn(acc.values[p].data(), columnOf(net, perspective, from[s], s), net.hidden);
            if (to[s] != EMPTY) addColumn(acc.values[p].data(), columnOf(net, perspective, to[s], s), net.hidden);
        }
    }
}

int32_t outputOf(const Network& net, const Accumulator& acc, Side sideToMove, int32_t men) {
    if (net.hidden == 0) return 0;
    int us = sideToMove == WHITE ? 0 : 1;
    int32_t bucket = bucketOf(men, net.buckets);
    const int16_t* w = net.outputWeights.data() + static_cast<size_t>(bucket) * 2 * net.hidden;
    int64_t sum = screluDot(acc.values[us].data(), w, net.hidden) +
                  screluDot(acc.values[1 - us].data(), w + net.hidden, net.hidden);
    int64_t out = (sum / QA + net.outputBias[bucket]) * SCALE / (QA * QB);
    return static_cast<int32_t>(out);
}

int32_t evaluateWhite(const Position& pos) {
    const Network& net = activeNetwork();
    if (net.hidden == 0) return 0;
    Accumulator acc;
    refreshAccumulator(net, pos, acc);
    int32_t own = outputOf(net, acc, pos.sideToMove, menOf(pos));
    return pos.sideToMove == WHITE ? own : -own;
}

int32_t evaluateNetwork(SearchState& st) {
    const Network& net = activeNetwork();
    int32_t ply = st.itcount;
    if (net.hidden == 0 || ply < 0 || ply >= MAX_PLY) return evaluateWhite(st.pos);

    // Step 1. A stack of the thread's own for the network in use.
    std::shared_ptr<NnueStack>& stack = st.nnueStack;
    if (!stack || stack->owner != &st || stack->generation != networkGeneration()) {
        stack = std::make_shared<NnueStack>();
        stack->owner = &st;
        stack->generation = networkGeneration();
    }
    NnueStack& s = *stack;

    // Step 2. The nearest accumulator: this ply's or an earlier one's, the
    // one fewest squares away from the position.
    const Piece* target = st.pos.board;
    int32_t base = -1, bestCost = REFRESH_SQUARES;
    for (int32_t j = ply; j >= std::max(0, ply - LOOKBACK_PLIES) && bestCost > 0; --j) {
        if (!s.valid[j]) continue;
        int32_t cost = changedSquares(s.board[j], target);
        if (cost < bestCost) base = j, bestCost = cost;
    }

    // Step 3. Update it into this ply's slot, or refresh there.
    Accumulator& acc = s.acc[ply];
    if (base < 0) {
        refreshAccumulator(net, st.pos, acc);
    } else {
        if (base != ply) {
            acc.values[0] = s.acc[base].values[0];
            acc.values[1] = s.acc[base].values[1];
        }
        updateAccumulator(net, s.board[base], target, acc);
    }
    std::memcpy(s.board[ply], target, sizeof s.board[ply]);
    s.valid[ply] = true;
    int32_t own = outputOf(net, acc, st.pos.sideToMove, menOf(st.pos));
    return st.pos.sideToMove == WHITE ? own : -own;
}

bool avx2InUse() { return !plainForced && processorHasAvx2(); }

void forcePlainPath(bool plain) { plainForced = plain; }

}  // namespace nnue
