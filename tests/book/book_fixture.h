// Scratch books for the book tests, and a guard for the global state they
// share with every other test in the binary.
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "book/book.h"
#include "book/format.h"
#include "helpers.h"
#include "util/log.h"
#include "util/settings.h"
#include "shell/notation.h"
#include "shell/protocol.h"

// Saves the game, the working position, the settings and the book, sends
// the log to a scratch file, and puts everything back when the test ends.
struct BookScene {
    TempDir dir;
    Position savedPos = pos;
    int32_t savedItcount = itcount;
    Position savedGamePosition = gamePosition;
    int32_t savedGamePly = gamePly;
    std::unique_ptr<Position[]> savedHistory{new Position[GAME_HISTORY_SIZE]};
    int32_t savedEngineSide = engineSide, savedWidth = settings.bkwidth, savedLearn = settings.bklearn;
    OpeningBook savedBook = openingBook;

    BookScene() {
        std::copy(gameHistory, gameHistory + GAME_HISTORY_SIZE, savedHistory.get());
        openEngineLog(path("quib.log").c_str());
    }
    ~BookScene() {
        EngineLog.close();
        pos = savedPos;
        itcount = savedItcount;
        gamePosition = savedGamePosition;
        gamePly = savedGamePly;
        std::copy(savedHistory.get(), savedHistory.get() + GAME_HISTORY_SIZE, gameHistory);
        engineSide = savedEngineSide;
        settings.bkwidth = savedWidth;
        settings.bklearn = savedLearn;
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
    setup(INITIAL_FEN);
    for (const char* m : moves) makeMove(coordinatesToMove(m));
    uint64_t key = pos.hashKey;
    itcount = 0;
    return key;
}

// Writes the book into the scene's directory and loads it.
inline std::string loadBook(BookScene& scene, const std::vector<BookRecord>& records) {
    std::string file = scene.path("test.bin");
    writeFile(file, bookBytes(records));
    LoadBook(file);
    return file;
}
