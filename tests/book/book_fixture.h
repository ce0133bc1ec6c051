// Scratch books for the book tests, and a guard for the settings and the
// book they share with every other test in the binary.
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/notation.h"
#include "book/book.h"
#include "book/format.h"
#include "helpers.h"
#include "util/log.h"
#include "util/settings.h"

// A scratch folder, the log sent to a file there, and the settings and the
// book put back as they were when the test ends.
struct BookScene {
    TempDir dir;
    SettingsGuard settingsGuard;
    OpeningBook savedBook = openingBook;

    BookScene() { openEngineLog(path("quib.log").c_str()); }
    ~BookScene() {
        closeEngineLog();
        openingBook = savedBook;
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string log() {
        EngineLog.flush();
        return readFile(path("quib.log"));
    }
};

inline BookRecord bookRecord(uint64_t key, const char* move, uint8_t learnedValue = FRESH_LEARNED_VALUE,
                             char annotation = ' ', uint16_t gamesPlayed = 0) {
    BookRecord r;
    r.key = key;
    r.move = Move{static_cast<uint8_t>(sq(move)), static_cast<uint8_t>(sq(move + 2)), 0};
    r.learnedValue = learnedValue;
    r.annotation = annotation;
    r.gamesPlayed = gamesPlayed;
    return r;
}

inline std::string bookBytes(const std::vector<BookRecord>& records) {
    std::string bytes = BOOK_MAGIC;
    for (const BookRecord& r : records) {
        RecordBytes b = encodeRecord(r);
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return bytes;
}

inline std::vector<BookRecord> recordsOf(const std::string& bytes) {
    std::vector<BookRecord> records;
    for (size_t at = BOOK_MAGIC_SIZE; at + BOOK_RECORD_SIZE <= bytes.size(); at += BOOK_RECORD_SIZE) {
        RecordBytes b;
        std::copy(bytes.begin() + at, bytes.begin() + at + BOOK_RECORD_SIZE, b.begin());
        records.push_back(decodeRecord(b));
    }
    return records;
}

// The key of the position reached from the start by these moves.
inline uint64_t keyAfter(std::initializer_list<const char*> moves) {
    SearchState st;
    setup(st, INITIAL_FEN);
    for (const char* m : moves) makeMove(st, coordinatesToMove(st.pos, m));
    return st.pos.hashKey;
}

// Writes the book into the scene's directory and loads it.
inline std::string loadBook(BookScene& scene, const std::vector<BookRecord>& records) {
    std::string file = scene.path("test.bin");
    writeFile(file, bookBytes(records));
    LoadBook(file);
    return file;
}
