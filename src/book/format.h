// The opening-book file: the magic "QB03" followed by 16-byte records, one
// per (position, book move) pair, with no header, count or index.
//
// Record i lives at byte 4 + 16 * i; the record count follows from the file
// size. A file with bytes after the last whole record was cut short, and
// the engine does not load it. Every integer is
// little-endian and every record is read and written field by field:
//   0..7   position key, low half first     12..13  gamesPlayed
//   8..10  move: from, to, flags            14      learnedValue
//   11     reserved (written 0, ignored)    15      annotation character
// Two records are the same record when everything but the reserved byte is
// equal. Once compiled, a book file never changes length: learning and
// clear-learning rewrite records in place.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "board/types.h"

constexpr char BOOK_MAGIC[] = "QB03";
constexpr int BOOK_MAGIC_SIZE = 4;
constexpr int BOOK_RECORD_SIZE = 16;
constexpr uint8_t FRESH_LEARNED_VALUE = 64;  // what the compiler and clear-learning write
constexpr char GOOD_MOVE_MARK = '!';
constexpr char BAD_MOVE_MARK = '?';

struct BookRecord {
    uint64_t key = 0;
    Move move = NO_MOVE;
    uint8_t reserved = 0;
    uint16_t gamesPlayed = 0;
    uint8_t learnedValue = FRESH_LEARNED_VALUE;
    char annotation = ' ';
};

static_assert(sizeof(BookRecord) == BOOK_RECORD_SIZE);

using RecordBytes = std::array<uint8_t, BOOK_RECORD_SIZE>;

RecordBytes encodeRecord(const BookRecord& record);
BookRecord decodeRecord(const RecordBytes& bytes);

// The identity of records: key, move, gamesPlayed, learnedValue and
// annotation; the reserved byte does not count.
bool sameRecord(const BookRecord& a, const BookRecord& b);

inline uint64_t recordOffset(uint64_t index) { return BOOK_MAGIC_SIZE + BOOK_RECORD_SIZE * index; }

// Whole records in a book file of the given size (0 below the magic's size).
inline uint64_t recordCountFor(uint64_t fileSize) {
    return fileSize < BOOK_MAGIC_SIZE ? 0 : (fileSize - BOOK_MAGIC_SIZE) / BOOK_RECORD_SIZE;
}

// The size of an open file; leaves the read position at the start.
uint64_t streamSize(std::istream& in);

// Reads the first four bytes of the file; `found` gets what was read, up to
// a zero byte. True when they are the magic.
bool readMagic(std::istream& in, std::string& found);

// Reads record `index`; false (and `record` untouched) when the file holds
// no whole record there.
bool readRecordAt(std::istream& in, uint64_t index, BookRecord& record);

// Writes record `index` in place; false when the write failed.
bool writeRecordAt(std::ostream& out, uint64_t index, const BookRecord& record);
