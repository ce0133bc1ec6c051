/*
 * Moves opening-book records between memory and their 16-byte form in the file, one at a time, by
 * index. readRecordAt and writeRecordAt seek to the record's offset and go through decodeRecord
 * and encodeRecord, which must agree on the bytes of each field: a change in one needs the same
 * change in the other.
 */
#include "book/format.h"

#include <string>

#include "util/bytes.h"

RecordBytes encodeRecord(const BookRecord& record) {
    RecordBytes bytes{};
    putLittleEndian(&bytes[0], record.key & 0xffffffffu, 4);
    putLittleEndian(&bytes[4], record.key >> 32, 4);
    bytes[8] = record.move.from;
    bytes[9] = record.move.to;
    bytes[10] = record.move.flags;
    bytes[11] = record.reserved;
    putLittleEndian(&bytes[12], record.gamesPlayed, 2);
    bytes[14] = record.learnedValue;
    bytes[15] = static_cast<uint8_t>(record.annotation);
    return bytes;
}

BookRecord decodeRecord(const RecordBytes& bytes) {
    BookRecord record;
    record.key = getLittleEndian(&bytes[0], 4) | getLittleEndian(&bytes[4], 4) << 32;
    record.move = Move{bytes[8], bytes[9], bytes[10]};
    record.reserved = bytes[11];
    record.gamesPlayed = static_cast<uint16_t>(getLittleEndian(&bytes[12], 2));
    record.learnedValue = bytes[14];
    record.annotation = static_cast<char>(bytes[15]);
    return record;
}

bool sameRecord(const BookRecord& a, const BookRecord& b) {
    return a.key == b.key && a.move == b.move && a.gamesPlayed == b.gamesPlayed && a.learnedValue == b.learnedValue &&
           a.annotation == b.annotation;
}

uint64_t streamSize(std::istream& in) {
    // An earlier read that ran into the end can leave the stream failed, and seekg does nothing
    // then, so the flags are cleared first.
    in.clear();
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg gives -1 on failure, which is reported as size 0.
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

bool readMagic(std::istream& in, std::string& found) {
    char bytes[BOOK_MAGIC_SIZE] = {};
    in.read(bytes, BOOK_MAGIC_SIZE);
    std::streamsize got = in.gcount();
    found.clear();
    for (std::streamsize i = 0; i < got && bytes[i] != '\0'; ++i) found += bytes[i];
    // A file holding only "QB" sets found to "QB" and returns false.
    return got == BOOK_MAGIC_SIZE && std::string(bytes, BOOK_MAGIC_SIZE) == BOOK_MAGIC;
}

bool readRecordAt(std::istream& in, uint64_t index, BookRecord& record) {
    RecordBytes bytes;
    in.clear();
    in.seekg(static_cast<std::streamoff>(recordOffset(index)));
    in.read(reinterpret_cast<char*>(bytes.data()), BOOK_RECORD_SIZE);
    if (in.gcount() != BOOK_RECORD_SIZE) return false;
    record = decodeRecord(bytes);
    return true;
}

bool writeRecordAt(std::ostream& out, uint64_t index, const BookRecord& record) {
    RecordBytes bytes = encodeRecord(record);
    out.seekp(static_cast<std::streamoff>(recordOffset(index)));
    out.write(reinterpret_cast<const char*>(bytes.data()), BOOK_RECORD_SIZE);
    // The bytes may still sit in the stream's buffer, so true does not prove they reached the
    // file; updateRecord flushes afterwards for that.
    return static_cast<bool>(out);
}
