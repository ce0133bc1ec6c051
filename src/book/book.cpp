#include "book/book.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <new>

#include "board/movegen.h"
#include "board/ordering.h"
#include "util/log.h"
#include "util/messages.h"
#include "util/platform.h"
#include "util/random.h"
#include "util/settings.h"

OpeningBook openingBook;

namespace {

uint32_t randomState = 0;

// The key of every record, in file order. False when the table cannot be
// allocated.
bool readKeyTable(std::istream& in, uint64_t fileSize) {
    uint64_t count = recordCountFor(fileSize);
    logLine("BOOK: Reading TOC");
    logLine("BOOK: Trying to allocate this much: ", count * sizeof(uint64_t), " bytes");
    try {
        openingBook.keyTable.assign(count, 0);
    } catch (const std::bad_alloc&) {
        logLine("BOOK: Not enough memory for the key table.");
        return false;
    }
    logLine("BOOK: OK no problems there.");
    in.seekg(BOOK_MAGIC_SIZE);
    for (uint64_t i = 0; i < count; ++i) {
        RecordBytes bytes;
        in.read(reinterpret_cast<char*>(bytes.data()), BOOK_RECORD_SIZE);
        openingBook.keyTable[i] = decodeRecord(bytes).key;
    }
    if (!in) {
        logLine("BOOK: Could not read the whole book.");
        return false;
    }
    logLine("BOOK: TOC Read");
    return true;
}

// A Polyglot book, read whole. False when it cannot be read or held.
bool readPolyglotBook(std::istream& in, uint64_t fileSize) {
    logLine("BOOK: A Polyglot book of ", fileSize / POLYGLOT_ENTRY_SIZE, " entries");
    try {
        std::string bytes(fileSize, '\0');
        if (!in.read(bytes.data(), static_cast<std::streamsize>(fileSize))) {
            logLine("BOOK: Could not read the whole book.");
            return false;
        }
        bool wasSorted = true;
        openingBook.polyglot = polyglotEntriesOf(bytes, wasSorted);
        if (!wasSorted) logLine("BOOK: The entries are not sorted by key; sorted them in memory.");
    } catch (const std::bad_alloc&) {
        logLine("BOOK: Not enough memory for the book.");
        openingBook.polyglot.clear();
        return false;
    }
    openingBook.kind = BookKind::Polyglot;
    logLine("BOOK: Done loading book.");
    return true;
}

// A uniform number in [0, 1) from two draws of the book's generator.
double bookDraw() {
    constexpr double SCALE = (MAX_BOOK_RANDOM + 1.0) * (MAX_BOOK_RANDOM + 1.0);
    return (bookRandom() * (MAX_BOOK_RANDOM + 1.0) + bookRandom()) / SCALE;
}

Move probePolyglot(SearchState& st) {
    std::vector<std::pair<Move, uint16_t>> moves = PolyglotBookMoves(st);
    std::vector<uint16_t> weights;
    for (const auto& [move, weight] : moves) weights.push_back(weight);
    int chosen = chooseByWeight(weights, settings.bookVariety, bookDraw());
    return chosen < 0 ? NO_MOVE : moves[static_cast<size_t>(chosen)].first;
}

// The probe's score of one book move: the random part, whose range is the
// book width, plus the learned value and the annotation's bonus.
int32_t bookScore(const BookRecord& record, int32_t divisor) {
    int32_t score = bookRandom() / divisor + record.learnedValue;
    if (record.annotation == GOOD_MOVE_MARK) score += ANNOTATION_BONUS;
    if (record.annotation == BAD_MOVE_MARK) score -= ANNOTATION_BONUS;
    return score;
}

}  // namespace

void seedBookRandom(uint32_t seed) { randomState = seed; }

int32_t bookRandom() { return randomStep(randomState); }

void seedBookRandomFromClock() { seedBookRandom(static_cast<uint32_t>(calendarSeconds())); }

void LoadBook(const std::string& fileName) {
    openingBook = OpeningBook{};
    openingBook.fileName = fileName;
    // No book configured: the user asked to play without one.
    if (fileName.empty()) return;

    logLine("BOOK: Loading book: ", fileName);
    // A folder opens as a file on Linux; it is no more a book than a missing file.
    std::error_code error;
    std::ifstream in(fileName, std::ios::binary);
    if (!in || std::filesystem::is_directory(fileName, error)) {
        tellUser(MessageKind::Error, "OK, I can't open that opening book file: " + fileName +
                                         ". Consult the Quib.txt file, it will tell you what to do, cos this can't "
                                         "go on!");
        return;
    }
    uint64_t fileSize = streamSize(in);
    std::string magic;
    if (!readMagic(in, magic)) {
        if (fileSize > 0 && fileSize % POLYGLOT_ENTRY_SIZE == 0) {
            in.seekg(0);
            if (readPolyglotBook(in, fileSize)) openingBook.failed = false;
            return;
        }
        tellUser(MessageKind::Note,
                 "It appears the file format of the opening book is wrong? Consult Quib.txt. " + magic);
        return;
    }
    // A book whose size is not the magic and whole records was cut short
    // (a full disk, a copy that stopped): its last record is lost, and
    // maybe more, so it is not played from at all.
    if ((fileSize - BOOK_MAGIC_SIZE) % BOOK_RECORD_SIZE != 0) {
        tellUser(MessageKind::Error, "The opening book " + fileName + " is damaged: its " + std::to_string(fileSize) +
                                         " bytes are not whole records. Playing without a book; compile it again.");
        return;
    }
    if (!readKeyTable(in, fileSize)) {
        openingBook.keyTable.clear();
        return;
    }
    logLine("BOOK: Done loading book.");
    openingBook.failed = false;
}

int64_t countBookKeys(uint64_t key) {
    return std::count(openingBook.keyTable.begin(), openingBook.keyTable.end(), key);
}

std::vector<BookRecord> ReadBookRecords(uint64_t key) {
    std::vector<BookRecord> records;
    int64_t count = countBookKeys(key);
    if (count == 0) return records;
    records.reserve(static_cast<size_t>(count));
    std::ifstream in(openingBook.fileName, std::ios::binary);
    for (size_t i = 0; i < openingBook.keyTable.size() && in.is_open(); ++i) {
        BookRecord record;
        if (openingBook.keyTable[i] == key && readRecordAt(in, i, record)) records.push_back(record);
    }
    return records;
}

int64_t FindBookRecord(const BookRecord& record) {
    std::ifstream in(openingBook.fileName, std::ios::binary);
    for (size_t i = 0; i < openingBook.keyTable.size() && in.is_open(); ++i) {
        BookRecord found;
        if (openingBook.keyTable[i] == record.key && readRecordAt(in, i, found) && sameRecord(found, record))
            return static_cast<int64_t>(i);
    }
    return -1;
}

bool bookMoveIsLegal(SearchState& st, const BookRecord& record) { return isLegalMove(st, record.move); }

std::vector<std::pair<Move, uint16_t>> PolyglotBookMoves(SearchState& st) {
    std::vector<std::pair<Move, uint16_t>> moves;
    if (openingBook.failed || openingBook.kind != BookKind::Polyglot) return moves;
    for (const PolyglotEntry& entry : polyglotEntriesFor(openingBook.polyglot, polyglotKey(st.pos))) {
        Move m = polyglotMove(st, entry.move);
        if (!isEmpty(m)) moves.emplace_back(m, entry.weight);
    }
    return moves;
}

Move ProbeBook(SearchState& st) {
    // Step 1. Reseed from the calendar second.
    uint32_t t = static_cast<uint32_t>(calendarSeconds());
    seedBookRandom(1000u * t + t % 1000u);

    // Step 2. Nothing without a book or a record for this position; the
    // books know standard chess only, so a Chess960 game never asks them.
    if (openingBook.failed || st.pos.chess960) return NO_MOVE;
    if (openingBook.kind == BookKind::Polyglot) return probePolyglot(st);
    if (countBookKeys(st.pos.hashKey) == 0) return NO_MOVE;

    // Step 3. Score the legal book moves in file order; a list holds the first
    // MAX_MOVES of them.
    int32_t divisor = MAX_BOOK_RANDOM / std::clamp<int32_t>(settings.bkwidth, 1, MAX_BOOK_RANDOM);
    MoveList list;
    for (const BookRecord& record : ReadBookRecords(st.pos.hashKey))
        if (bookMoveIsLegal(st, record)) list.append(record.move, bookScore(record, divisor));
    if (list.count == 0) return NO_MOVE;

    // Step 4. The top score wins; among equals, the one the sort puts first.
    sortMoves(list);
    return list.moves[0];
}
