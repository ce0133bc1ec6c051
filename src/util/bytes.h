// Little-endian integers, the order of every binary file the engine and its
// tools write (book, network, training data, checkpoints): files are read
// and written field by field through these, never by copying a struct.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

// The low `bytes` bytes of `value` at `at`, least significant first.
inline void putLittleEndian(uint8_t* at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint64_t getLittleEndian(const uint8_t* at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
    return value;
}

inline void appendLittleEndian(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void writeLittleEndian(std::ostream& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(value >> (8 * i)));
}

// A stream that ends early leaves its fail bit set; the missing bytes read as 0xff.
inline uint64_t readLittleEndian(std::istream& in, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(in.get())) << (8 * i);
    return value;
}
