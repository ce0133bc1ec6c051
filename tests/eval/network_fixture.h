// Networks of random weights for the tests and benchmarks of the network.
#pragma once

#include <cstdint>

#include "eval/nnue.h"

// Small random weights: every man moves the score, so a wrong column added
// or left behind shows in the output, and with several buckets so does a
// wrong bucket.
inline nnue::Network randomNetwork(uint32_t seed, int32_t hidden, int32_t buckets, const nnue::KingBuckets& kings) {
    nnue::Network net;
    net.hidden = hidden;
    net.buckets = buckets;
    net.kings = kings;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int16_t>(static_cast<int>((seed >> 8) % (2 * range + 1)) - range);
    };
    net.inputWeights.resize(static_cast<size_t>(kings.count) * nnue::INPUTS * hidden);
    for (int16_t& w : net.inputWeights) w = next(60);
    for (int i = 0; i < hidden; ++i) net.inputBias.push_back(next(100));
    for (int i = 0; i < buckets * 2 * hidden; ++i) net.outputWeights.push_back(next(nnue::MAX_OUTPUT_WEIGHT));
    for (int i = 0; i < buckets; ++i) net.outputBias.push_back(next(1000));
    return net;
}
