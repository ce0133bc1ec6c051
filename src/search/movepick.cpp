/*
 * Packs a move's class and its rank within the class into one integer, then selects moves one at a
 * time instead of sorting the list. Quiet moves may carry a placeholder until the picker meets it
 * at the top. A capture's score can be unpacked into its exchange value later, provided the table
 * move has not changed since scoring.
 */
#include "search/movepick.h"

#include <utility>

#include "board/ordering.h"
#include "search/history.h"

namespace {

// The bands of the history order, far apart.
constexpr int32_t ORDER_HASH = 1000000;
constexpr int32_t ORDER_GOOD_CAPTURE = 100000;
constexpr int32_t ORDER_PROMOTION = 95000;
constexpr int32_t ORDER_KILLER1 = 90000;
constexpr int32_t ORDER_KILLER2 = 80000;
constexpr int32_t ORDER_COUNTER = 70000;
constexpr int32_t ORDER_BAD_CAPTURE = -100000;

// The band of a move that is neither a capture nor left to the history.
int32_t bandOf(const SearchState& st, Move m) {
    if (m == st.hashMove) return ORDER_HASH;
    // Zero here because the exchange sign, known only to the caller, chooses a capture's band.
    if (scoredAsCapture(st.pos, m)) return 0;
    if (m == st.killers[st.itcount][0]) return ORDER_KILLER1;
    if (m == st.killers[st.itcount][1]) return ORDER_KILLER2;
    if (m == counterMoveOf(st)) return ORDER_COUNTER;
    if (m.flags & MF_PROMO_QUEEN) return ORDER_PROMOTION;
    return 0;
}

}  // namespace

int32_t historyOrderScore(const SearchState& st, Move m, bool deferred) {
    int32_t bonus = bandOf(st, m);
    if (scoredAsCapture(st.pos, m)) {
        int32_t gain = staticExchange(st.pos, m.from, m.to);
        return bonus + CAPTURE_WEIGHT * gain + (gain >= 0 ? ORDER_GOOD_CAPTURE : ORDER_BAD_CAPTURE);
    }
    if (bonus) return bonus;
    return deferred ? QUIET_PENDING : quietScoreOf(st, m, pieceSquareOf(st.pos, m));
}

int32_t exchangeOfPicked(const SearchState& st, Move m, int32_t score) {
    if (!scoredAsCapture(st.pos, m)) return staticExchange(st.pos, m.from, m.to);
    // Without the table-move bonus the sign tells which band was added: a gain of 0 was stored as
    // 100000 and comes back as 0.
    int32_t banded = score - bandOf(st, m);
    return (banded - (banded >= 0 ? ORDER_GOOD_CAPTURE : ORDER_BAD_CAPTURE)) / CAPTURE_WEIGHT;
}

// Needs i below list.count; places before i stay untouched, and the earliest of equal scores wins.
void pickBest(const SearchState& st, MoveList& list, int i) {
    auto highest = [&] {
        int best = i;
        for (int j = i + 1; j < list.count; ++j)
            if (list.scores[j] > list.scores[best]) best = j;
        return best;
    };
    int best = highest();
    if (list.scores[best] == QUIET_PENDING) {
        // All pending moves are scored together, since they must be ranked against one another.
        for (int j = i; j < list.count; ++j)
            if (list.scores[j] == QUIET_PENDING)
                list.scores[j] = quietScoreOf(st, list.moves[j], pieceSquareOf(st.pos, list.moves[j]));
        best = highest();
    }
    std::swap(list.moves[i], list.moves[best]);
    std::swap(list.scores[i], list.scores[best]);
}
