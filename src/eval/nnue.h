// The evaluation network: its file format, the network in use, and the
// forward pass with its accumulators.
//
// Shape: (768 -> N) x 2 -> 1, the output layer one of B buckets chosen by
// the number of men on the board (B = 1 or 8: bucketOf). The 768 inputs are piece kind (6) x colour
// relative to the perspective (2) x square (64, seen from the perspective's
// side: a1 = 0 for White, a8 = 0 for Black). Each perspective has its own
// accumulator of N int16 values (the input bias plus the columns of the men
// on the board); the side to move's accumulator comes first in the output
// layer. Activation: squared clipped ReLU, clamp(x, 0, QA)^2.
//
// Quantisation: input weights and biases are the trained floats times QA,
// output weights times QB, the output bias times QA * QB; the score in
// centipawns is ((sum of clamp(a)^2 * w) / QA + bias) * SCALE / (QA * QB).
//
// File (all fields little-endian, read one by one): "QBNN", format version
// (u32), inputs (u32, 768), hidden N (u32, a multiple of 16, at most
// MAX_HIDDEN), scale, QA, QB (u32 each), in version 2 the output buckets B
// (u32, 1 to MAX_BUCKETS; version 1 has one), the FNV-1a 64-bit hash of the
// payload (u64), then the payload of int16 values: input weights (768 rows
// of N, by feature), input biases (N), output weights (B rows of 2N, each
// the side to move's half first), the output biases (B). Nothing may
// follow. A network of one bucket is written as version 1.
//
// The network in use is the one built into the binary until loadNetworkFile
// names another; a file that is refused leaves the network in use alone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board/position.h"

struct SearchState;

namespace nnue {

constexpr int32_t INPUTS = 768;
constexpr int32_t MAX_HIDDEN = 1024;  // keeps the SIMD path's int32 sums far from overflow
constexpr int32_t HIDDEN_STEP = 16;   // the SIMD paths take 16 values at a time
constexpr int32_t QA = 255;
constexpr int32_t QB = 64;
constexpr int32_t SCALE = 400;
constexpr uint32_t FORMAT_VERSION = 2;          // the newest; version 1 is read and written too
constexpr int32_t HEADER_BYTES_V1 = 36;
constexpr int32_t HEADER_BYTES = 40;
constexpr int32_t MAX_BUCKETS = 8;
constexpr int32_t MAX_MEN = 32;
// Output weights beyond this would overflow the int16 product clamp(a) * w
// the SIMD path forms; the trainer clips them well inside it.
constexpr int32_t MAX_OUTPUT_WEIGHT = 127;

struct Network {
    int32_t hidden = 0;                  // 0: no network (every position scores 0)
    int32_t buckets = 1;                 // output buckets
    std::vector<int16_t> inputWeights;   // INPUTS rows of `hidden`
    std::vector<int16_t> inputBias;      // hidden
    std::vector<int16_t> outputWeights;  // `buckets` rows of 2 * hidden, each the side to move's half first
    std::vector<int16_t> outputBias;     // buckets
};

// The output bucket of a position with `men` men (kings included): the
// men from 2 to 32 split evenly between the buckets.
inline int32_t bucketOf(int32_t men, int32_t buckets) {
    int32_t per = (MAX_MEN + buckets - 1) / buckets;
    return std::clamp((men - 2) / per, 0, buckets - 1);
}

// The payload's offset in a network file: after the header of its version.
size_t payloadOffset(std::span<const uint8_t> bytes);

// The per-perspective accumulators of one position: [0] White's, [1] Black's.
struct Accumulator {
    std::vector<int16_t> values[2];
};

// FNV-1a, 64 bits.
uint64_t payloadHash(std::span<const uint8_t> bytes);

// The file's bytes for a network.
std::vector<uint8_t> serializeNetwork(const Network& net);

// Reads a network from a file's bytes; an empty text when it was read, else
// why it was refused (and `net` is left alone).
std::string parseNetwork(std::span<const uint8_t> bytes, Network& net);

// The network in use, and how many times it has been replaced.
const Network& activeNetwork();
uint64_t networkGeneration();

// Loads the network a file holds (the built-in one for an empty path). A
// file that cannot be read or is refused is reported through tellUser and
// the network in use stays; returns whether the new one is in use.
bool loadNetworkFile(const std::string& path);

// Makes `net` the network in use (tests, the trainer's checks).
void useNetwork(const Network& net);

// The input index of a man seen from `perspective`; piece is a signed code.
int32_t featureIndex(Side perspective, Piece piece, int32_t square);

// The accumulators of a position from scratch.
void refreshAccumulator(const Network& net, const Position& pos, Accumulator& acc);

// Brings accumulators computed for the mailbox `from` to the mailbox `to`,
// taking out the men that left a square and adding those that arrived.
void updateAccumulator(const Network& net, const Piece* from, const Piece* to, Accumulator& acc);

// The side to move's score in centipawns from a position's accumulators
// and the number of its men.
int32_t outputOf(const Network& net, const Accumulator& acc, Side sideToMove, int32_t men);

// White's score of a position, computed from scratch with the network in use.
int32_t evaluateWhite(const Position& pos);

// White's score of the search's current position, from the thread's
// accumulators, brought up to date from the nearest one computed before.
int32_t evaluateNetwork(SearchState& st);

// Whether the AVX2 path runs; tests force the plain one to compare them.
bool avx2InUse();
void forcePlainPath(bool plain);

// The bytes of the network built into the binary (eval/nnue_default.cpp).
std::span<const uint8_t> builtinNetworkBytes();

}  // namespace nnue
