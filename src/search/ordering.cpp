#include "search/ordering.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "board/attacks.h"

Move hashMove = NO_MOVE;
Move killers[MAX_PLY][2] = {};

namespace {

// Ordering scores fill the two killer slots with empty moves at start-up.
struct KillerInit {
    KillerInit() {
        for (auto& pair : killers) pair[0] = pair[1] = NO_MOVE;
    }
} killerInit;

int32_t centreDistance(int sq) {
    return std::abs(4 - RowOf[sq]) + std::abs(4 - FileOf[sq]);
}

// Castling moves carry codes instead of squares; they are ordered as a
// quiet move of the king to its target square.
int castleTarget(Move m) {
    bool black = m.flags & MF_BLACK, queenside = m.flags & MF_QUEENSIDE;
    return black ? (queenside ? 2 : 6) : (queenside ? 58 : 62);
}

void swapEntries(MoveList& list, int i, int j) {
    std::swap(list.moves[i], list.moves[j]);
    std::swap(list.scores[i], list.scores[j]);
}

// The least valuable man of a set: pawn, knight, bishop, rook, queen, king,
// and among men of one kind the one on the lowest square.
int leastValuable(Bitboard set) {
    static constexpr Piece order[] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING};
    for (Piece kind : order) {
        Bitboard ofKind = 0;
        for (Bitboard b = set; b; b &= b - 1) {
            int sq = __builtin_ctzll(b);
            if (pos.board[sq] == kind || pos.board[sq] == -kind) ofKind |= BitMask[sq];
        }
        if (ofKind) return __builtin_ctzll(ofKind);
    }
    return -1;
}

}  // namespace

int32_t scoreMove(Move m) {
    int32_t score;
    if (m.flags & MF_CASTLE) score = centreDistance(castleTarget(m));
    else if (pos.board[m.to] != EMPTY) score = 5 * staticExchange(m.from, m.to);
    else score = centreDistance(m.to);
    if (m == hashMove) score += HASH_MOVE_BONUS;
    if (m == killers[itcount][0]) score += KILLER1_BONUS;
    if (m == killers[itcount][1]) score += KILLER2_BONUS;
    return score;
}

void sortMoves(MoveList& list) {
    int n = list.count;
    if (n <= 10) {
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j)
                if (list.scores[i] > list.scores[j]) swapEntries(list, i, j);
        return;
    }
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = gap; i < n; ++i)
            for (int j = i - gap; j >= 0 && list.scores[j + gap] > list.scores[j]; j -= gap)
                swapEntries(list, j, j + gap);
}

int32_t staticExchange(int from, int to) {
    constexpr int MAX_CAPTURES = 16;  // the exchange is followed at most this far
    constexpr int TOLERANCE = 30;     // a side goes on unless that costs it more than this
    auto value = [](int sq) { return PieceValue[pos.board[sq]]; };

    Side s = pos.sideToMove;
    Bitboard attackers[2] = {attackersOf<WHITE>(to), attackersOf<BLACK>(to)};  // [0] White, [1] Black
    auto setOf = [&attackers](Side side) -> Bitboard& { return attackers[side == WHITE ? 0 : 1]; };
    if (!setOf(-s)) return -s * value(to);

    // Gains from White's point of view: g[k] is the balance after capture k + 1.
    int32_t g[MAX_CAPTURES + 4];
    g[0] = -value(to);
    g[1] = g[0] - value(from);
    setOf(s) &= ~BitMask[from];
    Side t = s;
    int k = 1;
    while (setOf(-t) && k != MAX_CAPTURES) {
        t = -t;
        int sq = leastValuable(setOf(t));
        ++k;
        g[k] = g[k - 1] - value(sq);
        setOf(t) &= ~BitMask[sq];
    }
    int n = k;
    g[n] = g[n + 1] = g[n + 2] = g[n - 1];

    // The side that would make capture j + 2 looks two captures ahead.
    for (int j = 0; j + 1 < n; ++j) {
        bool blackDecides = (s == WHITE) == (j % 2 == 0);
        if (blackDecides ? g[j + 2] > g[j] + TOLERANCE : g[j + 2] < g[j] - TOLERANCE) return s * g[j];
    }
    return s * g[n - 1];
}
