#include "book/learning.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "board/makemove.h"
#include "book/book.h"
#include "util/files.h"
#include "util/log.h"
#include "util/messages.h"
#include "util/settings.h"

namespace {

constexpr float DRAW_RESULT = 0.5f;
constexpr float DRAW_PULL_DOWN = -0.5f;   // a draw lowers a move that stands above the middle
constexpr uint8_t LEARNING_MIDDLE = 63;   // values above this are lowered by a draw
constexpr float LEARNING_SCALE = 127.0f;  // the curve is flat (no change) at this value
constexpr float MAX_LEARNED_VALUE = 255.0f;

// The position key that follows game move i. The last move is followed by
// the game position itself, which the record does not hold.
uint64_t keyAfterGameMove(const GameRecord& game, int i) {
    return i + 1 < game.gamePly ? game.gameHistory[i + 1].hashKey : game.gamePosition.hashKey;
}

// The record, among those of game position i, whose move the game played.
bool findPlayedRecord(SearchState& st, const GameRecord& game, int i, BookRecord& played) {
    setRoot(st, game.gameHistory[i]);
    uint64_t next = keyAfterGameMove(game, i);
    for (const BookRecord& record : ReadBookRecords(st.pos.hashKey)) {
        if (!bookMoveIsLegal(st, record)) continue;
        makeMove(st, record.move);
        bool hit = st.pos.hashKey == next;
        takeBack(st);
        if (hit) {
            played = record;
            return true;
        }
    }
    return false;
}

// The book moves the engine played, in game order.
std::vector<BookRecord> collectPlayedRecords(Side engineSide, const GameRecord& game, std::ostream& out) {
    SearchState st;
    std::vector<BookRecord> found;
    int first = engineSide == BLACK ? 1 : 0;
    int limit = std::min(game.gamePly + 1, LEARNING_PLY_LIMIT);
    for (int i = first; i < limit; i += 2) {
        out << "Going to " << std::min(game.gamePly, LEARNING_PLY_LIMIT) << "!\n";
        // The final position has no move after it to credit.
        if (i >= game.gamePly) break;
        BookRecord played;
        if (findPlayedRecord(st, game, i, played)) found.push_back(played);
    }
    return found;
}

// The new weight for value v, learning weight t and result s, in single
// precision as the stored books were trained: v + s t (1 - v/127)^2.
float learnedValueAfter(float v, float t, float result) {
    float s = result;
    if ((result == DRAW_RESULT || result == -DRAW_RESULT) && v > LEARNING_MIDDLE) s = DRAW_PULL_DOWN;
    float u = -t * 2.0f / LEARNING_SCALE;
    float w = -u / (2.0f * LEARNING_SCALE);
    return v + s * (t + u * v + w * (v * v));
}

// Credits one found record and writes it back in place.
void updateRecord(const BookRecord& played, float t, float result) {
    int64_t index = FindBookRecord(played);
    if (index < 0) {
        // Already updated earlier in this game (the position came twice), or
        // the file has changed under the engine.
        logLine("LEARN: Book record not found, left alone.");
        return;
    }
    BookRecord updated = played;
    ++updated.gamesPlayed;
    float v = played.learnedValue;
    float value = learnedValueAfter(v, t, result);
    logLine("LEARN: The old value was:   ", v);
    logLine("LEARN: New learnt value is: ", value);
    // A byte holds 0..255; the curve can leave that range after many losses
    // or with a large learning amount.
    updated.learnedValue = static_cast<uint8_t>(value > 0 ? std::min(value, MAX_LEARNED_VALUE) : 0.0f);
    // In place, never a new file: engines sharing the book each rewrite only
    // their own records, and the length stays. Only the learning bytes
    // differ from what is there, so even a write cut short leaves a record
    // that reads back whole.
    std::fstream file(openingBook.fileName, std::ios::in | std::ios::out | std::ios::binary);
    bool written = file && writeRecordAt(file, static_cast<uint64_t>(index), updated) && file.flush();
    std::string why = written ? "" : systemReason();
    file.close();
    if (written && file.fail()) written = false, why = systemReason();
    if (!written) {
        logLine("LEARN: Could not write the book file.");
        tellUser(MessageKind::Error, "Could not write what this game taught into the book " + openingBook.fileName +
                                         " (" + why + "); the record keeps what it had.");
    }
}

}  // namespace

void LearnFromResult(float result, Side engineSide, const GameRecord& game, std::ostream& out) {
    // Step 1. Nothing to learn without a Quib book: a Polyglot book has no
    // place for what learning stores, and its file is never written.
    if (openingBook.failed || openingBook.kind == BookKind::Polyglot) return;

    // Step 2. Find the book moves the engine played.
    std::vector<BookRecord> found = collectPlayedRecords(engineSide, game, out);

    // Step 3. Report them.
    out << "\nI found: " << found.size() << " bookmoves!\n";
    if (found.empty()) return;

    // Step 4. The last book move of the game gets the full amount, the first
    // one L (1 + 1/F) / 2.
    float amount = static_cast<float>(settings.bklearn);
    float count = static_cast<float>(found.size());
    for (size_t k = 1; k <= found.size(); ++k) {
        float t = static_cast<float>(k) / count * amount * 0.5f + amount * 0.5f;
        updateRecord(found[k - 1], t, result);
    }
}
