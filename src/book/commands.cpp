/*
 * Builds the text that lists the current position's book moves, and resets the learning data
 * stored in a book file. The hint works on the loaded openingBook and splits by its kind: Quib
 * records are read from disk by position key, while Polyglot moves come from the entries in
 * memory. Clearing works on a file named by the caller, loaded or not, and rewrites its records in
 * place.
 */
#include "book/commands.h"

#include <fstream>

#include "board/notation.h"
#include "book/book.h"
#include "util/log.h"

namespace {

constexpr float PERCENT_SCALE = 128.0f;  // a learned value of 128 would be 100%
constexpr int MAX_SHOWN_VALUE = 127;     // the last value with a two-digit percentage
constexpr const char* NO_BOOK_MOVES = "How did you get into this mess?! No moves in book.";

// The learned value as two digits of its percentage of 128: 64 is "50".
std::string percentageOf(uint8_t learnedValue) {
    // Without this cap 128 would give p = 100 and tens = 10, which is no longer a single digit
    // character. 127 gives 99.2, shown as "99".
    if (learnedValue > MAX_SHOWN_VALUE) return "99";
    float p = learnedValue * 100.0f / PERCENT_SCALE;
    int tens = static_cast<int>(p / 10);
    int units = static_cast<int>(p - 10 * tens);
    return {static_cast<char>('0' + tens), static_cast<char>('0' + units)};
}

// A damaged record's move is shown as the notation shows moves it cannot
// find, without being made.
std::string hintMoveText(SearchState& st, const BookRecord& record) {
    return bookMoveIsLegal(st, record) ? moveToSan(st, record.move) : std::string(". ");
}

std::string hintHeader() {
    return "QuibBox " + openingBook.fileName + " contains the following\n moves in this position:\n";
}

std::string polyglotHint(SearchState& st) {
    std::vector<std::pair<Move, uint16_t>> moves = PolyglotBookMoves(st);
    if (moves.empty()) return NO_BOOK_MOVES;
    uint64_t total = 0;
    for (const auto& entry : moves) total += entry.second;
    std::string text = hintHeader();
    for (const auto& [move, weight] : moves) {
        // Adding half the total rounds to the nearest percent: weights 1 and 2 give 33 and 67.
        // When every weight is 0 each move shows 0%, which avoids dividing by zero.
        uint64_t percent = total == 0 ? 0 : (100 * uint64_t{weight} + total / 2) / total;
        text.append("\t").append(moveToSan(st, move)).append(" ").append(std::to_string(percent)).append("%\n");
    }
    return text;
}

}  // namespace

std::string BookHint(SearchState& st) {
    // This test must come first, since a book that failed to load still has the default kind,
    // Quib.
    if (openingBook.failed) return "No book loaded, silly.";
    if (openingBook.kind == BookKind::Polyglot) return polyglotHint(st);
    std::vector<BookRecord> records = ReadBookRecords(st.pos.hashKey);
    if (records.empty()) return NO_BOOK_MOVES;

    std::string text = hintHeader();
    for (const BookRecord& record : records) {
        std::string move = hintMoveText(st, record);
        text += "\t" + move + " " + record.annotation + " " + percentageOf(record.learnedValue) + "p\n";
        logLine("BOOKHINT: ", move, " score: ", int(record.learnedValue), " games: ", record.gamesPlayed);
    }
    return text;
}

void ClearLearning(const std::string& fileName, std::ostream& out) {
    std::ifstream check(fileName, std::ios::binary);
    std::string magic;
    uint64_t size = check ? streamSize(check) : 0;
    if (!check || !readMagic(check, magic)) {
        if (size > 0 && size % POLYGLOT_ENTRY_SIZE == 0)
            out << "\nclearlearning only resets Quib books; " << fileName
                << " is a Polyglot book and was left as it was.\n";
        else out << "\nMajor bad thing. You tried to clear learning from a non-book file!\n";
        return;
    }
    uint64_t count = recordCountFor(size);
    check.close();

    // Opening for both reading and writing keeps the existing contents; output mode alone would
    // truncate the book.
    std::fstream file(fileName, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) {
        out << "\nCould not open " << fileName << " for writing; nothing was changed.\n";
        return;
    }
    // Each record goes back to its own slot with key, move and annotation unchanged, so a key
    // table already in memory still matches the file.
    for (uint64_t i = 0; i < count; ++i) {
        BookRecord record;
        if (!readRecordAt(file, i, record)) break;
        record.gamesPlayed = 0;
        record.learnedValue = FRESH_LEARNED_VALUE;
        if (!writeRecordAt(file, i, record)) break;
    }
    // Buffered bytes may fail only here or in the close, so both results are checked.
    bool written = static_cast<bool>(file.flush());
    file.close();
    if (!written || file.fail()) out << "\nWriting " << fileName << " failed: the book is only partly cleared.\n";
}
