#include "search/classic.h"

#include <algorithm>
#include <cstdlib>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/ordering.h"
#include "eval/evaluate.h"
#include "search/control.h"
#include "search/history.h"
#include "search/node.h"
#include "search/tablebase.h"

namespace {

constexpr int NULL_MOVE_REDUCTION = 3;         // the null move is searched this much shallower
constexpr int32_t NULL_MOVE_MIN_MATERIAL = 2;  // ...and only with more pieces than this
constexpr int CHECK_EXTENSION_PLIES = 10;      // checks are extended below this ply
constexpr int ETC_MOVES = 5;                   // moves whose children are looked up first
constexpr int32_t FUTILITY_MARGIN = 550;       // a capture at the last full ply must come this near alpha
constexpr int32_t QUIESCE_SEE_FLOOR = -50;     // captures losing this much or more are skipped

// True when passing scores above `lower` against the window (lower,
// lower + 1), searched to `depth`.
bool nullMoveFailsHigh(SearchState& st, int32_t lower, int depth) {
    makeNullMove(st);
    int32_t v = -classicAlphaBeta(st, -lower - 1, -lower, depth, 0);
    takeBack(st);
    return v > lower;
}

// A child of one of the first moves already holds a table entry deep enough
// to prove this node fails high.
bool transpositionCutoff(SearchState& st, const MoveList& sorted, int32_t beta, int childDepth) {
    int n = sorted.count < ETC_MOVES ? sorted.count : ETC_MOVES;
    for (int i = 0; i < n; ++i) {
        makeMove(st, sorted.moves[i]);
        HashEntry child = hashProbe(searchKey(st.pos), st.itcount);
        takeBack(st);
        if (child.depth >= childDepth && (child.type == BOUND_UPPER || child.type == BOUND_EXACT) &&
            -beta >= child.score)
            return true;
    }
    return false;
}

// The index of the move with the highest score when no other move has that
// score; -1 when the best score is shared.
int uniqueBestIndex(const MoveList& list) {
    int best = 0;
    bool tied = false;
    for (int i = 1; i < list.count; ++i) {
        if (list.scores[i] > list.scores[best]) {
            best = i;
            tied = false;
        } else if (list.scores[i] == list.scores[best]) {
            tied = true;
        }
    }
    return tied ? -1 : best;
}

}  // namespace

int32_t classicAlphaBeta(SearchState& st, int32_t alpha, int32_t beta, int depth, int nullAllowed) {
    Position& pos = st.pos;
    Side s = pos.sideToMove;

    // Step 1. A stopped search unwinds.
    if (searchStopped(st)) return SCORE_INFINITE;

    // Step 2. The move into this node left its mover in check.
    if (inCheck(pos, -s)) return -SCORE_ILLEGAL;

    // Step 3. Checks: a side in check without a legal move is mated; a check
    // near the root is extended.
    bool underCheck = inCheck(pos, s);
    if (isMated(st, underCheck)) return matedScore(st);
    int ext = underCheck && st.itcount < CHECK_EXTENSION_PLIES ? 1 : 0;

    // Step 4. At the horizon (or the ply bound): the duties, one evaluation,
    // whose positional part the capture search below keeps, then the capture
    // search.
    if (depth <= 0 || st.itcount >= SEARCH_PLY_LIMIT) {
        horizonDuties(st);
        st.positionalScore = s * staticEval(st) - pos.materialsc;
        return classicQuiesce(st, alpha, beta);
    }

    // Step 5. Node count and repetition.
    if (countNodeAndRepeats(st)) return 0;

    // Step 6. Table cutoff.
    uint64_t key = searchKey(pos);
    HashEntry entry = hashProbe(key, st.itcount);
    int32_t tableScore;
    if (tableCutoff(entry, alpha, beta, depth, tableScore)) return tableScore;

    // Step 7. Endgame tables (only when loaded): a node just reached by a
    // capture or a pawn move takes the tables' result.
    if (tablebaseMen > 0 && probeTablebaseNode(st, depth, tableScore)) return tableScore;

    // Step 8. The null move, with enough men on the board.
    int childDepth = depth + ext - 1;
    if (nullAllowed && !underCheck && depth > NULL_MOVE_REDUCTION && pos.material > NULL_MOVE_MIN_MATERIAL) {
        if (nullMoveFailsHigh(st, beta, depth - NULL_MOVE_REDUCTION)) return beta;
    }

    // Step 9. Generate; the table move scores highest.
    st.hashMove = entry.move;
    MoveList list;
    generateMoves(st, s, list);
    if (list.count == 0) return 0;

    // Step 10. Sort, and look up the children of the first moves. At depth
    // 1, when one move outscores all others, the sort waits until that move
    // has been searched: it comes first whatever the sort does with the
    // rest, and most nodes end with their first move.
    int first = depth == 1 ? uniqueBestIndex(list) : -1;
    bool sortDeferred = first >= 0;
    if (!sortDeferred) {
        sortMoves(list);
        if (depth > 1 && transpositionCutoff(st, list, beta, childDepth)) return beta;
    }
    first = std::max(first, 0);

    // Step 11. The moves: the first with the full window, the others with a
    // null window and a re-search when they beat alpha. At the last full
    // ply, a move that cannot bring the material near alpha is skipped.
    Move best = NO_MOVE;
    for (int i = 0; i < list.count; ++i) {
        if (i == 1 && sortDeferred) sortMoves(list);
        Move m = list.moves[i == 0 ? first : i];
        if (i > 0 && depth + ext == 2 &&
            std::abs(PieceValue[pos.board[m.to]]) + s * pos.materialsc + FUTILITY_MARGIN <= alpha)
            continue;
        makeMove(st, m);
        if (childDepth > 0) hashPrefetch(searchKey(st.pos));
        int32_t v = 0;
        if (i > 0) v = -classicAlphaBeta(st, -alpha - 1, -alpha, childDepth, 1);
        if (i == 0 || (v > alpha && !searchStopped(st))) v = -classicAlphaBeta(st, -beta, -alpha, childDepth, 1);
        takeBack(st);

        // A stopped search leaves nothing behind: the scores of its unwinding
        // lines prove no bound.
        if (searchStopped(st)) return SCORE_INFINITE;
        if (v == SCORE_ILLEGAL) {
            if (i == 0 && !hasLegalMove(st, s)) return 0;  // stalemate
            continue;
        }
        if (v > alpha) {
            alpha = v;
            best = m;
        }
        if (v >= beta) {
            ++st.cutoffCount[i];
            hashStore(HashEntry{key, beta, BOUND_LOWER, static_cast<int8_t>(depth), m, 0, NO_TABLE_EVAL}, st.itcount);
            updateKillers(st, st.itcount, m);
            return beta;
        }
    }

    // Step 12. Store the result.
    int8_t type = isEmpty(best) ? BOUND_UPPER : BOUND_EXACT;
    hashStore(HashEntry{key, alpha, type, static_cast<int8_t>(depth), best, 0, NO_TABLE_EVAL}, st.itcount);
    return alpha;
}

int32_t classicQuiesce(SearchState& st, int32_t alpha, int32_t beta) {
    const Position& pos = st.pos;
    Side s = pos.sideToMove;
    ++st.quiesceNodeCount;
    st.selDepth = std::max(st.selDepth, st.itcount);

    // Step 1. Stand pat on the material plus the positional score frozen at
    // the horizon.
    int32_t stand = s * (pos.materialsc + st.positionalScore);
    if (stand >= beta) return beta;
    if (stand > alpha) alpha = stand;
    if (st.itcount >= SEARCH_PLY_LIMIT || !anyCapture(pos, s)) return stand;

    // Step 2. Captures: king, knights, pawns, rooks, bishops, queens.
    MoveList list;
    generateCaptures(st, s, list);
    if (list.count == 0) return stand;
    sortMoves(list);

    // Step 3. Try the captures that do not lose material and can reach alpha.
    for (int i = 0; i < list.count; ++i) {
        Move m = list.moves[i];
        if (exchangeOfScored(st, m, list.scores[i]) <= QUIESCE_SEE_FLOOR) continue;
        if (std::abs(PieceValue[pos.board[m.to]]) + stand < alpha) continue;
        makeMove(st, m);
        int32_t v = -classicQuiesce(st, -beta, -alpha);
        takeBack(st);
        if (v > alpha) alpha = v;
        if (v >= beta) return beta;
    }
    return alpha;
}
