// The evaluation network: its file format, the network in use, and the
// forward pass with its accumulators.
//
// Shape: (K x 768 -> N) x 2 -> 1. Each perspective (White's, Black's) sees
// the board from its own side: squares counted from a1 for White and from
// a8 for Black, "own" men those of its colour. Its own king's square chooses
// one of K input buckets of 768 inputs (piece kind 6 x own or other 2 x
// square 64) through the layout; in a mirrored network a king on files e-h
// also turns the board left to right for that perspective, so a layout
// fills only the a-d half. Each perspective has its own accumulator of N
// int16 values (the input bias plus the columns of the men on the board);
// the side to move's comes first in the output layer, which is one of B
// buckets chosen by the number of men (bucketOf). Activation: squared
// clipped ReLU, clamp(x, 0, QA)^2. The plain network (K = 1, no mirror) is
// the 768-input one.
//
// Quantisation: input weights and biases are the trained floats times QA,
// output weights times QB, the output bias times QA * QB; the score in
// centipawns is ((sum of clamp(a)^2 * w) / QA + bias) * SCALE / (QA * QB).
//
// File (all fields little-endian, read one by one): "QBNN", format version
// (u32), inputs (u32, 768 a bucket), hidden N (u32, a multiple of
// HIDDEN_STEP, at most MAX_HIDDEN), scale, QA, QB (u32 each); from version 2
// the output buckets B (u32, 1 to MAX_BUCKETS; version 1 has one); from
// version 3 the king buckets K (u32, 1 to MAX_KING_BUCKETS), the flags (u32:
// bit 0 mirrored, no other bit) and the layout, 64 bytes: the bucket of the
// own king on each square a1, b1 ... h8 of the perspective's view (each
// below K; mirrored, each square's the same as its mirror's); then the
// FNV-1a 64-bit hash of the payload (u64), and the payload of int16 values:
// input weights (K x 768 rows of N, by bucket then feature), input biases
// (N), output weights (B rows of 2N, each the side to move's half first),
// output biases (B). Nothing may follow. A network is written in the oldest
// version that holds its shape.
//
// The network in use is the one built into the binary until loadNetworkFile
// names another; a file that is refused leaves the network in use alone.
// Every network file is read through readNetworkFile, which never reads
// more than the largest network can take up.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "board/position.h"

struct SearchState;

namespace nnue {

constexpr int32_t INPUTS = 768;       // a bucket's inputs
constexpr int32_t MAX_HIDDEN = 1024;  // keeps the SIMD paths' int32 sums far from overflow
constexpr int32_t HIDDEN_STEP = 16;   // the SIMD paths take 16 values at a time (or 32)
constexpr int32_t QA = 255;
constexpr int32_t QB = 64;
constexpr int32_t SCALE = 400;
constexpr uint32_t FORMAT_VERSION = 3;  // the newest; versions 1 and 2 are read and written too
constexpr int32_t HEADER_BYTES_V1 = 36;
constexpr int32_t HEADER_BYTES_V2 = 40;
constexpr int32_t HEADER_BYTES = 112;
constexpr int32_t MAX_BUCKETS = 8;
constexpr int32_t MAX_KING_BUCKETS = 32;
constexpr uint32_t FLAG_MIRRORED = 1;
constexpr int32_t MAX_MEN = 32;
// Output weights beyond this would overflow the int16 product clamp(a) * w
// the SIMD paths form; the trainer clips them well inside it.
constexpr int32_t MAX_OUTPUT_WEIGHT = 127;
// The largest network file: the widest hidden layer with the most king and
// output buckets.
constexpr size_t MAX_FILE_BYTES = HEADER_BYTES + 2 * (size_t{MAX_KING_BUCKETS} * INPUTS * MAX_HIDDEN + MAX_HIDDEN +
                                                      MAX_BUCKETS * (2 * MAX_HIDDEN + 1));

// The input buckets by the own king's square (see above).
struct KingBuckets {
    int32_t count = 1;
    bool mirrored = false;
    std::array<uint8_t, 64> layout{};  // by the king's square in the perspective's view, a1 = 0

    friend bool operator==(const KingBuckets&, const KingBuckets&) = default;
};

// Storage that starts on a cache line, so that the vector loads of a
// column (a multiple of 32 bytes) never straddle two.
template <typename T> struct CacheLineAllocator {
    using value_type = T;
    static constexpr std::align_val_t ALIGNMENT{64};
    CacheLineAllocator() = default;
    template <typename U> CacheLineAllocator(const CacheLineAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), ALIGNMENT)); }
    void deallocate(T* p, size_t) { ::operator delete(p, ALIGNMENT); }
    template <typename U> bool operator==(const CacheLineAllocator<U>&) const { return true; }
};
using Weights = std::vector<int16_t, CacheLineAllocator<int16_t>>;

struct Network {
    int32_t hidden = 0;   // 0: no network (every position scores 0)
    int32_t buckets = 1;  // output buckets
    KingBuckets kings;
    Weights inputWeights;   // kings.count * INPUTS rows of `hidden`
    Weights inputBias;      // hidden
    Weights outputWeights;  // `buckets` rows of 2 * hidden, each the side to move's half first
    Weights outputBias;     // buckets
};

// The output bucket of a position with `men` men (kings included): the
// men from 2 to 32 split evenly between the buckets.
inline int32_t bucketOf(int32_t men, int32_t buckets) {
    int32_t per = (MAX_MEN + buckets - 1) / buckets;
    return std::clamp((men - 2) / per, 0, buckets - 1);
}

// Mirrored king buckets from the buckets of files a to d, rank 1 first
// (half[4 * rank + file]); the count is one more than the largest.
inline KingBuckets mirroredKingBuckets(const uint8_t (&half)[32]) {
    KingBuckets kings;
    kings.mirrored = true;
    for (int s = 0; s < 64; ++s) {
        int file = s & 7, rank = s >> 3;
        kings.layout[s] = half[rank * 4 + (file < 4 ? file : 7 - file)];
        kings.count = std::max<int32_t>(kings.count, kings.layout[s] + 1);
    }
    return kings;
}

// How one perspective sees the board: the king bucket its inputs come
// from, and the mask its squares are turned with (the engine counts from a8:
// White's view flips the ranks, a mirror the files as well).
struct InputView {
    int32_t bucket = 0;
    int32_t flip = 0;

    friend bool operator==(const InputView&, const InputView&) = default;
};

// The view of `perspective` with its own king on engine square kingSquare
// (NO_SQUARE reads as the a-file corner of its first rank).
inline InputView viewOf(const KingBuckets& kings, Side perspective, int32_t kingSquare) {
    int32_t sideFlip = perspective == WHITE ? 56 : 0;
    int32_t seen = kingSquare < 64 ? kingSquare ^ sideFlip : 0;
    int32_t mirror = kings.mirrored && (seen & 7) >= 4 ? 7 : 0;
    return {kings.layout[seen], sideFlip ^ mirror};
}

// The input index of a man seen from `perspective` through its view; piece
// is a signed code, square the engine's.
inline int32_t featureIndex(InputView view, Side perspective, Piece piece, int32_t square) {
    int32_t colour = (piece > 0) == (perspective == WHITE) ? 0 : 1;
    return view.bucket * INPUTS + (colour * 6 + kindIndex(piece)) * 64 + (square ^ view.flip);
}

// The payload's offset in a network file: after the header of its version.
size_t payloadOffset(std::span<const uint8_t> bytes);

// The per-perspective accumulators of one position, [0] White's, [1]
// Black's, with the view each was computed for.
struct Accumulator {
    alignas(64) int16_t values[2][MAX_HIDDEN];
    InputView view[2];
};

// FNV-1a, 64 bits.
uint64_t payloadHash(std::span<const uint8_t> bytes);

// The file's bytes for a network.
std::vector<uint8_t> serializeNetwork(const Network& net);

// Reads a network from a file's bytes; an empty text when it was read, else
// why it was refused (and `net` is left alone).
std::string parseNetwork(std::span<const uint8_t> bytes, Network& net);

// Reads the network a file holds: an empty text when it was read, else why
// not (and `net` is left alone). A folder, a pipe, a file that cannot be
// read or one longer than MAX_FILE_BYTES is refused; at most one byte past
// that bound is read, so an endless file (a device) ends the read too.
// `hash`, when given, gets the hash of the network's payload, its name.
std::string readNetworkFile(const std::string& path, Network& net, uint64_t* hash = nullptr);

// The network in use, and how many times it has been replaced.
const Network& activeNetwork();
uint64_t networkGeneration();

// Loads the network a file holds (the built-in one for an empty path). A
// file that cannot be read or is refused is reported through tellUser and
// the network in use stays; returns whether the new one is in use.
bool loadNetworkFile(const std::string& path);

// Makes `net` the network in use (tests, the trainer's checks).
void useNetwork(const Network& net);

// The accumulators of a position from scratch.
void refreshAccumulator(const Network& net, const Position& pos, Accumulator& acc);

// The side to move's score in centipawns from a position's accumulators
// and the number of its men.
int32_t outputOf(const Network& net, const Accumulator& acc, Side sideToMove, int32_t men);

// White's score of a position, computed from scratch with the network in use.
int32_t evaluateWhite(const Position& pos);

// White's score of the search's current position, from the thread's
// accumulators, brought up to date from the nearest one computed before.
int32_t evaluateNetwork(SearchState& st);

// The instruction paths of the forward pass and the accumulator updates.
// Every path gives the same integers; the fastest the processor has runs,
// and tests force the others to compare them.
enum class SimdPath : uint8_t { Plain, Avx2, Avx512 };
SimdPath fastestSimdPath();
SimdPath simdPathInUse();
// Chooses a path; one the processor lacks gives the fastest it has.
void useSimdPath(SimdPath path);
const char* simdPathName(SimdPath path);

// Whether a king move that changes a perspective's view refreshes it from
// the thread's cache of the accumulators last computed for each view (only
// the men that differ since are added or taken out), or from the board.
void useRefreshCache(bool cached);

// The bytes of the network built into the binary (eval/nnue_default.cpp).
std::span<const uint8_t> builtinNetworkBytes();

}  // namespace nnue
