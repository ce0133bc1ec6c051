/*
 * Keeps the move-ordering scores that cutoffs teach, all in the SearchState. rewardQuietMove
 * drives the update: one depth-scaled bonus lifts the refuting move and lowers the earlier tries,
 * then killers and counter move are set. It reads the board and itcount, so the cutoff move must
 * be taken back first.
 */
#include "search/history.h"

#include <algorithm>
#include <cstdlib>

#include "board/ordering.h"
#include "search/tunable.h"

using namespace tunable;

namespace {

// Moves a history score towards +-MAX_HISTORY by `bonus`, less the nearer it is.
void adjustHistory(int16_t& h, int32_t bonus) {
    // At 8192 a bonus of 1000 adds only 500, while a penalty of 1000 takes off 1500.
    h = static_cast<int16_t>(h + bonus - h * std::abs(bonus) / MAX_HISTORY);
}

}  // namespace

int pieceSquareOf(const Position& pos, Move m) {
    bool castle = m.flags & MF_CASTLE;
    Piece piece = castle ? static_cast<Piece>(m.flags & MF_BLACK ? -KING : KING) : pos.board[m.from & 63];
    int to = castle ? castleTarget(m) : m.to & 63;
    return ((piece < 0 ? 6 : 0) + kindIndex(piece)) * 64 + to;
}

void clearContinuation(SearchState& st) {
    st.continuation.assign(static_cast<size_t>(CONTINUATION_PLIES) * PIECE_SQUARES * PIECE_SQUARES, 0);
}

void ageHistory(SearchState& st) {
    for (auto& side : st.history)
        for (auto& row : side)
            for (int16_t& h : row) h = static_cast<int16_t>(h / 2);
    // Division truncates, so 1 and -1 both fade to 0.
    for (int16_t& c : st.continuation) c = static_cast<int16_t>(c / 2);
}

void updateKillers(SearchState& st, int ply, Move m) {
    Move& k1 = st.killers[ply][0];
    Move& k2 = st.killers[ply][1];
    // k1 changes only by promotion: with both slots empty, a first cutoff fills k2.
    if (k2 == m) {
        k2 = k1;
        k1 = m;
    } else if (!(k1 == m)) {
        k2 = m;
    }
}

void rewardQuietMove(SearchState& st, Move best, const Move* tried, int count, int depth) {
    Side s = st.pos.sideToMove;
    int32_t bonus = std::min(HISTORY_BONUS_PER_PLY2 * depth * depth, MAX_HISTORY_BONUS);
    auto adjust = [&](Move m, int32_t by) {
        adjustHistory(historyOf(st, s, m), by);
        if (st.continuation.empty()) return;
        int index = pieceSquareOf(st.pos, m);
        for (int back = 1; back <= CONTINUATION_PLIES; ++back) {
            int64_t slot = continuationSlot(st, back, index);
            if (slot >= 0) adjustHistory(st.continuation[static_cast<size_t>(slot)], by);
        }
    };
    adjust(best, bonus);
    // The tried moves must not include best, or its rise would be largely undone.
    for (int i = 0; i < count; ++i) adjust(tried[i], -bonus);
    updateKillers(st, st.itcount, best);
    if (st.itcount > 0) {
        Move previous = st.moveStack[st.itcount - 1];
        if (!isEmpty(previous)) st.counterMoves[previous.from & 63][previous.to & 63] = best;
    }
}
