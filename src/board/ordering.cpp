#include "board/ordering.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "board/attacks.h"

namespace {

int32_t centreDistance(int sq) { return std::abs(4 - RowOf[sq]) + std::abs(4 - FileOf[sq]); }

void swapEntries(MoveList& list, int i, int j) {
    std::swap(list.moves[i], list.moves[j]);
    std::swap(list.scores[i], list.scores[j]);
}

// The least valuable man of a set: pawn, knight, bishop, rook, queen, king,
// and among men of one kind the one on the lowest square.
int leastValuable(const Position& pos, Bitboard set) {
    const Bitboard kinds[] = {pos.whitePawns | pos.blackPawns,     pos.whiteKnights | pos.blackKnights,
                              pos.whiteBishops | pos.blackBishops, pos.whiteRooks | pos.blackRooks,
                              pos.whiteQueens | pos.blackQueens,   BitMask[pos.whiteKing] | BitMask[pos.blackKing]};
    for (Bitboard kind : kinds)
        if (set & kind) return __builtin_ctzll(set & kind);
    return -1;
}

int32_t bonusOf(const SearchState& st, Move m) {
    int32_t bonus = 0;
    if (m == st.hashMove) bonus += HASH_MOVE_BONUS;
    if (m == st.killers[st.itcount][0]) bonus += KILLER1_BONUS;
    if (m == st.killers[st.itcount][1]) bonus += KILLER2_BONUS;
    return bonus;
}

}  // namespace

// Castling is ordered as a quiet move of the king to its target square.
int castleTarget(Move m) {
    bool black = m.flags & MF_BLACK, queenside = m.flags & MF_QUEENSIDE;
    return black ? (queenside ? 2 : 6) : (queenside ? 58 : 62);
}

int32_t scoreMove(const SearchState& st, Move m) {
    int32_t score;
    if (m.flags & MF_CASTLE) score = centreDistance(castleTarget(m));
    else if (scoredAsCapture(st.pos, m)) score = CAPTURE_WEIGHT * staticExchange(st.pos, m.from, m.to);
    else score = centreDistance(m.to);
    return score + bonusOf(st, m);
}

int32_t exchangeOfScored(const SearchState& st, Move m, int32_t score) {
    if (!scoredAsCapture(st.pos, m)) return staticExchange(st.pos, m.from, m.to);
    return (score - bonusOf(st, m)) / CAPTURE_WEIGHT;
}

void sortMoves(MoveList& list) {
    int n = list.count;
    if (n <= 10) {
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j)
                if (list.scores[i] > list.scores[j]) swapEntries(list, i, j);
        return;
    }
    // Shell sort. Each pass swaps the entry from i down by gap while it beats
    // the entry there; shifting the others up instead places it the same way.
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = gap; i < n; ++i) {
            Move m = list.moves[i];
            int32_t score = list.scores[i];
            int j = i - gap;
            for (; j >= 0 && score > list.scores[j]; j -= gap) {
                list.moves[j + gap] = list.moves[j];
                list.scores[j + gap] = list.scores[j];
            }
            list.moves[j + gap] = m;
            list.scores[j + gap] = score;
        }
}

int32_t staticExchange(const Position& pos, int from, int to) {
    constexpr int MAX_CAPTURES = 16;  // the exchange is followed at most this far
    constexpr int TOLERANCE = 30;     // a side goes on unless that costs it more than this
    auto value = [&pos](int sq) { return PieceValue[pos.board[sq]]; };

    Side s = pos.sideToMove;
    Bitboard defenders = attackersOf(pos, -s, to);
    if (!defenders) return -s * value(to);
    Bitboard attackers[2];  // [0] White, [1] Black
    auto setOf = [&attackers](Side side) -> Bitboard& { return attackers[side == WHITE ? 0 : 1]; };
    setOf(s) = attackersOf(pos, s, to);
    setOf(-s) = defenders;

    // Gains from White's point of view: g[k] is the balance after capture k + 1.
    int32_t g[MAX_CAPTURES + 4];
    g[0] = -value(to);
    g[1] = g[0] - value(from);
    setOf(s) &= ~BitMask[from];
    Side t = s;
    int k = 1;
    while (setOf(-t) && k != MAX_CAPTURES) {
        t = -t;
        int sq = leastValuable(pos, setOf(t));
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
