#include "book/polyglot.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "board/movegen.h"
#include "board/notation.h"

namespace {

constexpr int CASTLING_OFFSET = 768;
constexpr int EN_PASSANT_OFFSET = 772;
constexpr int TURN_OFFSET = 780;
constexpr int PROMOTION_LETTERS = 5;  // none, knight, bishop, rook, queen

// The format's kind of man: black pawn 0, white pawn 1, black knight 2, ...
// white king 11.
int polyglotKind(Piece p) {
    int order = 0;
    switch (std::abs(p)) {
        case PAWN: order = 0; break;
        case KNIGHT: order = 1; break;
        case BISHOP: order = 2; break;
        case ROOK: order = 3; break;
        case QUEEN: order = 4; break;
        default: order = 5; break;
    }
    return 2 * order + (p > 0 ? 1 : 0);
}

// The format counts ranks from White's side: rank 1 is row 0.
int rowOf(int sq) { return 7 - sq / 8; }
int fileOf(int sq) { return sq % 8; }

// True when a pawn of the side to move can take en passant: one stands
// beside the pawn that has just made its double step.
bool enPassantCounts(const Position& pos) {
    if (pos.epSquare >= 64) return false;
    int target = pos.epSquare;
    int pushed = pos.sideToMove == WHITE ? target + 8 : target - 8;
    Piece capturer = pos.sideToMove == WHITE ? PAWN : static_cast<Piece>(-PAWN);
    if (pushed < 0 || pushed >= 64) return false;
    bool left = fileOf(pushed) > 0 && pos.board[pushed - 1] == capturer;
    bool right = fileOf(pushed) < 7 && pos.board[pushed + 1] == capturer;
    return left || right;
}

uint64_t bigEndian(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

}  // namespace

uint64_t polyglotKey(const Position& pos) {
    uint64_t key = 0;
    for (int sq = 0; sq < 64; ++sq) {
        Piece p = pos.board[sq];
        if (p != EMPTY) key ^= POLYGLOT_RANDOM[64 * polyglotKind(p) + 8 * rowOf(sq) + fileOf(sq)];
    }
    constexpr CastleRights RIGHTS[] = {WHITE_KINGSIDE, WHITE_QUEENSIDE, BLACK_KINGSIDE, BLACK_QUEENSIDE};
    for (int i = 0; i < 4; ++i)
        if (pos.castles & RIGHTS[i]) key ^= POLYGLOT_RANDOM[CASTLING_OFFSET + i];
    if (enPassantCounts(pos)) key ^= POLYGLOT_RANDOM[EN_PASSANT_OFFSET + fileOf(pos.epSquare)];
    if (pos.sideToMove == WHITE) key ^= POLYGLOT_RANDOM[TURN_OFFSET];
    return key;
}

PolyglotEntry decodePolyglotEntry(const uint8_t* bytes) {
    PolyglotEntry entry;
    entry.key = bigEndian(bytes, 8);
    entry.move = static_cast<uint16_t>(bigEndian(bytes + 8, 2));
    entry.weight = static_cast<uint16_t>(bigEndian(bytes + 10, 2));
    entry.learn = static_cast<uint32_t>(bigEndian(bytes + 12, 4));
    return entry;
}

std::vector<PolyglotEntry> polyglotEntriesOf(const std::string& bytes, bool& wasSorted) {
    std::vector<PolyglotEntry> entries;
    entries.reserve(bytes.size() / POLYGLOT_ENTRY_SIZE);
    for (size_t at = 0; at + POLYGLOT_ENTRY_SIZE <= bytes.size(); at += POLYGLOT_ENTRY_SIZE)
        entries.push_back(decodePolyglotEntry(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
    auto byKey = [](const PolyglotEntry& a, const PolyglotEntry& b) { return a.key < b.key; };
    wasSorted = std::is_sorted(entries.begin(), entries.end(), byKey);
    // A file out of order would hide entries from the binary search: order
    // it here, keeping the file's order among the entries of one position.
    if (!wasSorted) std::stable_sort(entries.begin(), entries.end(), byKey);
    return entries;
}

std::span<const PolyglotEntry> polyglotEntriesFor(const std::vector<PolyglotEntry>& entries, uint64_t key) {
    auto first = std::lower_bound(entries.begin(), entries.end(), key,
                                  [](const PolyglotEntry& e, uint64_t k) { return e.key < k; });
    auto last =
        std::upper_bound(first, entries.end(), key, [](uint64_t k, const PolyglotEntry& e) { return k < e.key; });
    return {first, last};
}

Move polyglotMove(SearchState& st, uint16_t move) {
    int toFile = move & 7, toRow = move >> 3 & 7, fromFile = move >> 6 & 7, fromRow = move >> 9 & 7;
    int promotion = move >> 12 & 7;
    if (promotion >= PROMOTION_LETTERS) return NO_MOVE;
    int from = 8 * (7 - fromRow) + fromFile, to = 8 * (7 - toRow) + toFile;

    // Castling is written as the king taking its own rook.
    const Position& pos = st.pos;
    Piece king = pos.board[from], rook = pos.board[to];
    int homeRow = king > 0 ? 0 : 7;
    bool castling = std::abs(king) == KING && std::abs(rook) == ROOK && (king > 0) == (rook > 0) && fromFile == 4 &&
                    fromRow == homeRow && toRow == homeRow && (toFile == 0 || toFile == 7);
    if (castling) to = 8 * (7 - toRow) + (toFile == 7 ? 6 : 2);

    std::string text = squareName(from) + squareName(to);
    if (promotion > 0) text += " nbrq"[promotion];
    Move m = coordinatesToMove(pos, text);
    return !isEmpty(m) && isLegalMove(st, m) ? m : NO_MOVE;
}

int chooseByWeight(const std::vector<uint16_t>& weights, int32_t variety, double draw) {
    uint64_t total = std::accumulate(weights.begin(), weights.end(), uint64_t{0});
    if (total == 0) return -1;
    int heaviest = static_cast<int>(std::max_element(weights.begin(), weights.end()) - weights.begin());
    double share = std::clamp(variety, 0, MAX_BOOK_VARIETY) / static_cast<double>(MAX_BOOK_VARIETY);
    // Each move's probability: its share of the weight, blended with
    // certainty for the heaviest.
    double sum = 0;
    int last = heaviest;
    for (size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] == 0) continue;
        double p = share * weights[i] / static_cast<double>(total);
        if (static_cast<int>(i) == heaviest) p += 1 - share;
        sum += p;
        last = static_cast<int>(i);
        if (draw < sum) return last;
    }
    return last;  // rounding left the draw just above the last sum
}
