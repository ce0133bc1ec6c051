#include "eval/nnue.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "board/state.h"
#include "util/bytes.h"
#include "util/messages.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUIB_X86 1
#endif

namespace nnue {
namespace {

// The accumulator a perspective had when it last saw the board through a
// view, with the mailbox it was computed for: a king move that changes the
// view starts from it and changes only the men that differ since.
struct CachedAccumulator {
    alignas(64) int16_t values[MAX_HIDDEN];
    Piece board[64];
    bool valid = false;
};

}  // namespace
}  // namespace nnue

// The accumulators of one search thread, one per ply. Each keeps the
// mailbox it was computed for, so any of them can be brought to another
// position by the squares the two mailboxes differ on: the search's
// copy-make leaves the earlier plies' accumulators intact, and a sibling's
// or the parent's is only a few squares away. Beside them, the refresh
// cache: per perspective, an accumulator for each view.
struct NnueStack {
    const SearchState* owner = nullptr;  // a copied state must not share its stack
    uint64_t generation = 0;             // the network the accumulators were computed with
    nnue::Accumulator acc[MAX_PLY];
    Piece board[MAX_PLY][64];
    bool valid[MAX_PLY] = {};
    std::vector<nnue::CachedAccumulator> cache;  // [perspective][bucket][mirrored]
};

namespace nnue {
namespace {

constexpr char MAGIC[4] = {'Q', 'B', 'N', 'N'};
constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;
// How far back the search's accumulators are looked at for a base, and how
// many changed squares make a refresh cheaper than an update.
constexpr int32_t LOOKBACK_PLIES = 4;
constexpr int32_t REFRESH_SQUARES = 12;
constexpr int32_t MAX_COLUMNS = 64;  // added or taken out in one pass: at most a square each

uint64_t generationCount = 1;
bool refreshCached = true;

// Built on the first call and the same object from then on, so a reference from activeNetwork()
// stays good while useNetwork changes its contents.
Network& current() {
    static Network net = [] {
        Network n;
        parseNetwork(builtinNetworkBytes(), n);  // a missing or bad built-in network leaves none: scores 0
        return n;
    }();
    return net;
}

uint64_t fieldAt(std::span<const uint8_t> bytes, size_t at, int size) { return getLittleEndian(&bytes[at], size); }

void readInt16s(std::span<const uint8_t> bytes, size_t& at, Weights& out, size_t count) {
    out.resize(count);
    for (size_t i = 0; i < count; ++i, at += 2) out[i] = static_cast<int16_t>(fieldAt(bytes, at, 2));
}

// The two kernels every path has: out = in + the added columns - the
// taken-out ones (n values each), and the sum of clamp(a)^2 * w.
struct Kernels {
    void (*apply)(int16_t* out, const int16_t* in, const int16_t* const* adds, int32_t addCount,
                  const int16_t* const* subs, int32_t subCount, int32_t n);
    int64_t (*screluDot)(const int16_t* a, const int16_t* w, int32_t n);
};

// The plain path: what any processor runs. int16 sums wrap as the SIMD
// ones do (the trainer's clipping keeps them from ever needing to).
void applyPlain(int16_t* out, const int16_t* in, const int16_t* const* adds, int32_t addCount,
                const int16_t* const* subs, int32_t subCount, int32_t n) {
    if (out != in) std::memmove(out, in, sizeof(int16_t) * static_cast<size_t>(n));
    for (int32_t k = 0; k < addCount; ++k)
        for (int32_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(out[i] + adds[k][i]);
    for (int32_t k = 0; k < subCount; ++k)
        for (int32_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(out[i] - subs[k][i]);
}

// The plain paths: what every x86-64 (and any other) processor runs.
int64_t screluDotPlain(const int16_t* a, const int16_t* w, int32_t n) {
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t c = std::clamp<int32_t>(a[i], 0, QA);
        // The first product fits int32 for any int16 weight (255 * 32768 is about 8.4 million);
        // the second is done in 64 bits.
        sum += static_cast<int64_t>(c * w[i]) * c;
    }
    return sum;
}

constexpr Kernels PlainKernels = {applyPlain, screluDotPlain};

#ifdef QUIB_X86
// The vector paths, compiled function by function for their instructions
// and run only on a processor that has them, so the rest of the binary
// stays baseline x86-64. The product clamp(a) * w fits int16 because output
// weights stay within MAX_OUTPUT_WEIGHT; madd then sums pairs of
// clamp(a)^2 * w in int32 lanes, which at most MAX_HIDDEN / 8 terms a lane
// cannot overflow, and the lanes are summed in int64.
//
// The updates hold a tile of the accumulator in registers while every
// column is added or taken out, so each value is loaded and stored once.
constexpr int32_t AVX2_LANES = 16;    // int16 values in a 256-bit register
constexpr int32_t AVX512_LANES = 32;  // and in a 512-bit one
// A tile of 128 values: 8 of the 16 AVX2 registers, 4 AVX-512 ones (more
// were slower on this machine).
constexpr int32_t AVX2_TILE = 8;
constexpr int32_t AVX512_TILE = 4;

template <int32_t R>
__attribute__((target("avx2"))) inline void applyTileAvx2(int16_t* out, const int16_t* in, const int16_t* const* adds,
                                                          int32_t addCount, const int16_t* const* subs,
                                                          int32_t subCount, int32_t at) {
    __m256i r[R];
    for (int32_t j = 0; j < R; ++j)
        r[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at + AVX2_LANES * j));
    for (int32_t k = 0; k < addCount; ++k)
        for (int32_t j = 0; j < R; ++j)
            r[j] = _mm256_add_epi16(
                r[j], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(adds[k] + at + AVX2_LANES * j)));
    for (int32_t k = 0; k < subCount; ++k)
        for (int32_t j = 0; j < R; ++j)
            r[j] = _mm256_sub_epi16(
                r[j], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(subs[k] + at + AVX2_LANES * j)));
    for (int32_t j = 0; j < R; ++j) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at + AVX2_LANES * j), r[j]);
}

__attribute__((target("avx2"))) void applyAvx2(int16_t* out, const int16_t* in, const int16_t* const* adds,
                                               int32_t addCount, const int16_t* const* subs, int32_t subCount,
                                               int32_t n) {
    int32_t at = 0;
    for (; at + AVX2_LANES * AVX2_TILE <= n; at += AVX2_LANES * AVX2_TILE)
        applyTileAvx2<AVX2_TILE>(out, in, adds, addCount, subs, subCount, at);
    for (; at < n; at += AVX2_LANES) applyTileAvx2<1>(out, in, adds, addCount, subs, subCount, at);
}

__attribute__((target("avx2"))) inline __m256i screluTermsAvx2(const int16_t* a, const int16_t* w) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    v = _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), _mm256_set1_epi16(QA));
    __m256i weighted = _mm256_mullo_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w)));
    return _mm256_madd_epi16(weighted, v);
}

__attribute__((target("avx2"))) int64_t sumLanesAvx2(__m256i sum) {
    alignas(32) int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sum);
    int64_t total = 0;
    for (int32_t lane : lanes) total += lane;
    return total;
}

__attribute__((target("avx2"))) int64_t screluDotAvx2(const int16_t* a, const int16_t* w, int32_t n) {
    __m256i sum = _mm256_setzero_si256();
    for (int32_t i = 0; i < n; i += AVX2_LANES) sum = _mm256_add_epi32(sum, screluTermsAvx2(a + i, w + i));
    return sumLanesAvx2(sum);
}

template <int32_t R>
__attribute__((target("avx512f,avx512bw"))) inline void applyTileAvx512(int16_t* out, const int16_t* in,
                                                                        const int16_t* const* adds, int32_t addCount,
                                                                        const int16_t* const* subs, int32_t subCount,
                                                                        int32_t at) {
    __m512i r[R];
    for (int32_t j = 0; j < R; ++j) r[j] = _mm512_loadu_si512(in + at + AVX512_LANES * j);
    for (int32_t k = 0; k < addCount; ++k)
        for (int32_t j = 0; j < R; ++j)
            r[j] = _mm512_add_epi16(r[j], _mm512_loadu_si512(adds[k] + at + AVX512_LANES * j));
    for (int32_t k = 0; k < subCount; ++k)
        for (int32_t j = 0; j < R; ++j)
            r[j] = _mm512_sub_epi16(r[j], _mm512_loadu_si512(subs[k] + at + AVX512_LANES * j));
    for (int32_t j = 0; j < R; ++j) _mm512_storeu_si512(out + at + AVX512_LANES * j, r[j]);
}

// A hidden size that is an odd multiple of 16 leaves a last 16 for a 256-bit register.
__attribute__((target("avx512f,avx512bw"))) void applyAvx512(int16_t* out, const int16_t* in,
                                                             const int16_t* const* adds, int32_t addCount,
                                                             const int16_t* const* subs, int32_t subCount, int32_t n) {
    int32_t at = 0;
    for (; at + AVX512_LANES * AVX512_TILE <= n; at += AVX512_LANES * AVX512_TILE)
        applyTileAvx512<AVX512_TILE>(out, in, adds, addCount, subs, subCount, at);
    for (; at + AVX512_LANES <= n; at += AVX512_LANES) applyTileAvx512<1>(out, in, adds, addCount, subs, subCount, at);
    if (at < n) applyTileAvx2<1>(out, in, adds, addCount, subs, subCount, at);
}

__attribute__((target("avx512f,avx512bw"))) int64_t screluDotAvx512(const int16_t* a, const int16_t* w, int32_t n) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i top = _mm512_set1_epi16(QA);
    __m512i sum = zero;
    int32_t i = 0;
    for (; i + AVX512_LANES <= n; i += AVX512_LANES) {
        __m512i v = _mm512_min_epi16(_mm512_max_epi16(_mm512_loadu_si512(a + i), zero), top);
        __m512i weighted = _mm512_mullo_epi16(v, _mm512_loadu_si512(w + i));
        sum = _mm512_add_epi32(sum, _mm512_madd_epi16(weighted, v));
    }
    alignas(64) int32_t lanes[16];
    _mm512_store_si512(lanes, sum);
    int64_t total = i < n ? sumLanesAvx2(screluTermsAvx2(a + i, w + i)) : 0;
    for (int32_t lane : lanes) total += lane;
    return total;
}

constexpr Kernels Avx2Kernels = {applyAvx2, screluDotAvx2};
constexpr Kernels Avx512Kernels = {applyAvx512, screluDotAvx512};

// The processor's features are read before any other start-up code may ask.
SimdPath processorPath() {
    static const SimdPath path = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return SimdPath::Avx512;
        return __builtin_cpu_supports("avx2") ? SimdPath::Avx2 : SimdPath::Plain;
    }();
    return path;
}
#else
SimdPath processorPath() { return SimdPath::Plain; }
#endif

SimdPath chosenPath = processorPath();

const Kernels& kernels() {
#ifdef QUIB_X86
    if (chosenPath == SimdPath::Avx512) return Avx512Kernels;
    if (chosenPath == SimdPath::Avx2) return Avx2Kernels;
#endif
    return PlainKernels;
}

int32_t menOf(const Position& pos) { return std::popcount(pos.whitePieces | pos.blackPieces); }

// The squares (bit s for square s) on which two mailboxes differ, eight
// at a time: a byte of a ^ b is not zero.
uint64_t changedSquares(const Piece* a, const Piece* b) {
    constexpr uint64_t LOW_SEVEN = 0x7f7f7f7f7f7f7f7full, HIGH_BITS = 0x8080808080808080ull;
    constexpr uint64_t GATHER = 0x0102040810204080ull;  // the eight high bits into the top byte
    uint64_t changed = 0;
    for (int k = 0; k < 8; ++k) {
        uint64_t x, y;
        std::memcpy(&x, a + 8 * k, 8);
        std::memcpy(&y, b + 8 * k, 8);
        uint64_t w = x ^ y, nonZero = (((w & LOW_SEVEN) + LOW_SEVEN) | w) & HIGH_BITS;
        if constexpr (std::endian::native == std::endian::big) nonZero = __builtin_bswap64(nonZero);
        changed |= ((nonZero >> 7) * GATHER >> 56) << (8 * k);
    }
    return changed;
}

Side perspectiveOf(int p) { return p == 0 ? WHITE : BLACK; }

InputView viewIn(const Network& net, const Position& pos, int p) {
    Side perspective = perspectiveOf(p);
    return viewOf(net.kings, perspective, perspective == WHITE ? pos.whiteKing : pos.blackKing);
}

const int16_t* columnOf(const Network& net, InputView view, Side perspective, Piece piece, int32_t square) {
    return &net.inputWeights[static_cast<size_t>(featureIndex(view, perspective, piece, square)) * net.hidden];
}

// Brings one perspective's values from the mailbox `from` (with `in`) to
// the mailbox `to` (into `out`; the two may be the same), `changed` the
// squares they differ on.
void updatePerspective(const Network& net, int p, InputView view, const Piece* from, const Piece* to, uint64_t changed,
                       const int16_t* in, int16_t* out) {
    const int16_t* adds[MAX_COLUMNS];
    const int16_t* subs[MAX_COLUMNS];
    int32_t addCount = 0, subCount = 0;
    Side perspective = perspectiveOf(p);
    for (; changed; changed &= changed - 1) {
        int s = std::countr_zero(changed);
        if (from[s] != EMPTY) subs[subCount++] = columnOf(net, view, perspective, from[s], s);
        if (to[s] != EMPTY) adds[addCount++] = columnOf(net, view, perspective, to[s], s);
    }
    kernels().apply(out, in, adds, addCount, subs, subCount, net.hidden);
}

// One perspective from the board: the bias and every man's column.
void refreshPerspective(const Network& net, const Piece* board, int p, InputView view, int16_t* out) {
    static constexpr Piece EMPTY_BOARD[64] = {};
    updatePerspective(net, p, view, EMPTY_BOARD, board, changedSquares(EMPTY_BOARD, board), net.inputBias.data(), out);
}

// One perspective through the thread's cache: the view's cached values
// brought to this board, which the cache then keeps.
void refreshFromCache(const Network& net, NnueStack& s, const Piece* board, int p, InputView view, int16_t* out) {
    size_t mirrored = view.flip & 7 ? 1 : 0;
    CachedAccumulator& c = s.cache[(static_cast<size_t>(p) * net.kings.count + view.bucket) * 2 + mirrored];
    if (c.valid) updatePerspective(net, p, view, c.board, board, changedSquares(c.board, board), c.values, c.values);
    else refreshPerspective(net, board, p, view, c.values);
    std::memcpy(c.board, board, sizeof c.board);
    c.valid = true;
    std::memcpy(out, c.values, sizeof(int16_t) * static_cast<size_t>(net.hidden));
}

// Step 1 of evaluateNetwork: the thread's stack for the network in use.
NnueStack& stackOf(SearchState& st, const Network& net) {
    std::shared_ptr<NnueStack>& stack = st.nnueStack;
    if (!stack || stack->owner != &st || stack->generation != networkGeneration()) {
        stack = std::make_shared<NnueStack>();
        stack->owner = &st;
        stack->generation = networkGeneration();
        stack->cache.resize(static_cast<size_t>(2 * 2 * net.kings.count));
    }
    return *stack;
}

}  // namespace

uint64_t payloadHash(std::span<const uint8_t> bytes) {
    uint64_t h = FNV_OFFSET;
    // Xor comes before the multiplication, which wraps modulo 2^64; empty input gives FNV_OFFSET.
    for (uint8_t b : bytes) h = (h ^ b) * FNV_PRIME;
    return h;
}

size_t payloadOffset(std::span<const uint8_t> bytes) {
    uint64_t version = bytes.size() >= 8 ? fieldAt(bytes, 4, 4) : 0;
    return version == 1 ? HEADER_BYTES_V1 : version == 2 ? HEADER_BYTES_V2 : HEADER_BYTES;
}

std::vector<uint8_t> serializeNetwork(const Network& net) {
    std::vector<uint8_t> payload;
    for (const Weights* part : {&net.inputWeights, &net.inputBias, &net.outputWeights, &net.outputBias})
        for (int16_t v : *part) appendLittleEndian(payload, static_cast<uint16_t>(v), 2);
    bool plainInputs = net.kings.count == 1 && !net.kings.mirrored;
    uint32_t version = !plainInputs ? 3 : net.buckets != 1 ? 2 : 1;
    std::vector<uint8_t> out(MAGIC, MAGIC + 4);
    for (uint32_t field :
         {version, uint32_t{INPUTS}, static_cast<uint32_t>(net.hidden), uint32_t{SCALE}, uint32_t{QA}, uint32_t{QB}})
        appendLittleEndian(out, field, 4);
    if (version >= 2) appendLittleEndian(out, static_cast<uint32_t>(net.buckets), 4);
    if (version >= 3) {
        appendLittleEndian(out, static_cast<uint32_t>(net.kings.count), 4);
        appendLittleEndian(out, net.kings.mirrored ? FLAG_MIRRORED : 0, 4);
        out.insert(out.end(), net.kings.layout.begin(), net.kings.layout.end());
    }
    appendLittleEndian(out, payloadHash(payload), 8);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

namespace {

// Step 1 of parseNetwork from version 3 on: the king buckets; an empty text
// when they make sense.
std::string readKingBuckets(std::span<const uint8_t> bytes, KingBuckets& kings) {
    uint64_t count = fieldAt(bytes, 32, 4), flags = fieldAt(bytes, 36, 4);
    if (count < 1 || count > MAX_KING_BUCKETS) return "unsupported king buckets " + std::to_string(count);
    if (flags & ~uint64_t{FLAG_MIRRORED}) return "unknown flags " + std::to_string(flags);
    kings.count = static_cast<int32_t>(count);
    kings.mirrored = flags & FLAG_MIRRORED;
    for (int s = 0; s < 64; ++s) {
        kings.layout[s] = bytes[40 + s];
        if (kings.layout[s] >= count) return "the king bucket layout names a bucket beyond " + std::to_string(count);
    }
    for (int s = 0; s < 64 && kings.mirrored; ++s)
        if (kings.layout[s] != kings.layout[s ^ 7]) return "the king bucket layout is not mirrored";
    return "";
}

}  // namespace

std::string parseNetwork(std::span<const uint8_t> bytes, Network& net) {
    // Step 1. The header.
    if (bytes.size() < static_cast<size_t>(HEADER_BYTES_V1)) return "too short for a network file";
    if (!std::equal(MAGIC, MAGIC + 4, bytes.begin())) return "not a network file";
    uint64_t version = fieldAt(bytes, 4, 4);
    if (version < 1 || version > FORMAT_VERSION)
        return "format version " + std::to_string(version) + ", expected 1 to " + std::to_string(FORMAT_VERSION);
    size_t header = payloadOffset(bytes);
    if (bytes.size() < header) return "too short for a network file";
    uint64_t inputs = fieldAt(bytes, 8, 4), hidden = fieldAt(bytes, 12, 4);
    if (inputs != INPUTS || hidden == 0 || hidden > MAX_HIDDEN || hidden % HIDDEN_STEP != 0)
        return "unsupported sizes " + std::to_string(inputs) + " x " + std::to_string(hidden);
    if (fieldAt(bytes, 16, 4) != SCALE || fieldAt(bytes, 20, 4) != QA || fieldAt(bytes, 24, 4) != QB)
        return "unsupported scale or quantisation";
    uint64_t buckets = version == 1 ? 1 : fieldAt(bytes, 28, 4);
    if (buckets < 1 || buckets > MAX_BUCKETS) return "unsupported output buckets " + std::to_string(buckets);
    KingBuckets kings;
    if (version >= 3)
        if (std::string why = readKingBuckets(bytes, kings); !why.empty()) return why;

    // Step 2. The payload: its length, then its hash.
    size_t rows = static_cast<size_t>(kings.count) * INPUTS;
    size_t values = rows * hidden + hidden + buckets * (2 * hidden + 1);
    if (bytes.size() != header + 2 * values)
        return "wrong length " + std::to_string(bytes.size()) + " bytes, expected " +
               std::to_string(header + 2 * values);
    if (payloadHash(bytes.subspan(header)) != fieldAt(bytes, header - 8, 8)) return "hash mismatch (damaged file)";

    // Step 3. The values.
    Network n;
    n.hidden = static_cast<int32_t>(hidden);
    n.buckets = static_cast<int32_t>(buckets);
    n.kings = kings;
    size_t at = header;
    readInt16s(bytes, at, n.inputWeights, rows * hidden);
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

// Overwrites the shared network without a lock, so it must not run while another thread evaluates.
// The raised count makes evaluateNetwork discard accumulators built with the old weights.
void useNetwork(const Network& net) {
    current() = net;
    ++generationCount;
}

namespace {

constexpr size_t READ_CHUNK = 1 << 16;

// The bytes of a file, at most MAX_FILE_BYTES + 1 of them; an empty text
// when they were read, else why not. The stream's read turns a failing
// read (a folder opens on Linux, then fails) into its bad bit, never into
// an exception.
std::string readBoundedFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) return "it is a folder";
    // A pipe with no writer would hold the open for ever.
    if (std::filesystem::is_fifo(status) || std::filesystem::is_socket(status)) return "it is a pipe, not a file";
    if (std::filesystem::is_regular_file(status)) {
        uintmax_t size = std::filesystem::file_size(path, error);
        if (!error && size > MAX_FILE_BYTES)
            return "it has " + std::to_string(size) + " bytes, more than any network (" +
                   std::to_string(MAX_FILE_BYTES) + ")";
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return "it cannot be read";
    std::vector<char> chunk(READ_CHUNK);
    while (in && bytes.size() <= MAX_FILE_BYTES) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + in.gcount());
    }
    if (in.bad()) return "it cannot be read";
    if (bytes.size() > MAX_FILE_BYTES)
        return "it is longer than any network (" + std::to_string(MAX_FILE_BYTES) + " bytes)";
    return "";
}

}  // namespace

std::string readNetworkFile(const std::string& path, Network& net, uint64_t* hash) {
    std::vector<uint8_t> bytes;
    std::string why = readBoundedFile(path, bytes);
    if (why.empty()) why = parseNetwork(bytes, net);
    if (why.empty() && hash) *hash = payloadHash(std::span<const uint8_t>(bytes).subspan(payloadOffset(bytes)));
    return why;
}

bool loadNetworkFile(const std::string& path) {
    Network net;
    std::string refusal = path.empty() ? parseNetwork(builtinNetworkBytes(), net) : readNetworkFile(path, net);
    if (!refusal.empty()) {
        std::string name = path.empty() ? "the built-in network" : "the network file " + path;
        tellUser(MessageKind::Error, name + " is refused: " + refusal + "; the network in use stays");
        return false;
    }
    useNetwork(net);
    return true;
}

void refreshAccumulator(const Network& net, const Position& pos, Accumulator& acc) {
    for (int p = 0; p < 2; ++p) {
        acc.view[p] = viewIn(net, pos, p);
        refreshPerspective(net, pos.board, p, acc.view[p], acc.values[p]);
    }
}

int32_t outputOf(const Network& net, const Accumulator& acc, Side sideToMove, int32_t men) {
    if (net.hidden == 0) return 0;
    int us = sideToMove == WHITE ? 0 : 1;
    int32_t bucket = bucketOf(men, net.buckets);
    const int16_t* w = net.outputWeights.data() + static_cast<size_t>(bucket) * 2 * net.hidden;
    const Kernels& k = kernels();
    int64_t sum =
        k.screluDot(acc.values[us], w, net.hidden) + k.screluDot(acc.values[1 - us], w + net.hidden, net.hidden);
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
    NnueStack& s = stackOf(st, net);

    // Step 2. The nearest accumulator: this ply's or an earlier one's, the
    // one fewest squares away from the position.
    const Piece* target = st.pos.board;
    int32_t base = -1, bestCost = REFRESH_SQUARES;
    uint64_t changed = 0;
    for (int32_t j = ply; j >= std::max(0, ply - LOOKBACK_PLIES) && bestCost > 0; --j) {
        if (!s.valid[j]) continue;
        uint64_t squares = changedSquares(s.board[j], target);
        int32_t cost = std::popcount(squares);
        if (cost < bestCost) base = j, bestCost = cost, changed = squares;
    }

    // Step 3. Each perspective updated from it into this ply's slot, or,
    // when its king's view has changed (or there is no base), refreshed.
    Accumulator& acc = s.acc[ply];
    for (int p = 0; p < 2; ++p) {
        InputView view = viewIn(net, st.pos, p);
        if (base >= 0 && s.acc[base].view[p] == view)
            updatePerspective(net, p, view, s.board[base], target, changed, s.acc[base].values[p], acc.values[p]);
        else if (refreshCached) refreshFromCache(net, s, target, p, view, acc.values[p]);
        else refreshPerspective(net, target, p, view, acc.values[p]);
        acc.view[p] = view;
    }
    std::memcpy(s.board[ply], target, sizeof s.board[ply]);
    s.valid[ply] = true;
    int32_t own = outputOf(net, acc, st.pos.sideToMove, menOf(st.pos));
    return st.pos.sideToMove == WHITE ? own : -own;
}

SimdPath fastestSimdPath() { return processorPath(); }

SimdPath simdPathInUse() { return chosenPath; }

void useSimdPath(SimdPath path) { chosenPath = std::min(path, processorPath()); }

const char* simdPathName(SimdPath path) {
    switch (path) {
        case SimdPath::Avx512: return "AVX-512";
        case SimdPath::Avx2: return "AVX2";
        default: return "plain";
    }
}

void useRefreshCache(bool cached) { refreshCached = cached; }

}  // namespace nnue
