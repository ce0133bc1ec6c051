#include "search/search.h"

#include <algorithm>
#include <cstdlib>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/ordering.h"
#include "eval/evaluate.h"
#include "search/control.h"
#include "search/threads.h"
#include "search/tt.h"

namespace {

constexpr int NULL_MOVE_REDUCTION = 3;         // the null move is searched this much shallower
constexpr int32_t NULL_MOVE_MIN_MATERIAL = 2;  // ...and only with more pieces than this
constexpr int CHECK_EXTENSION_PLIES = 10;      // checks are extended below this ply
constexpr int ETC_MOVES = 5;                   // moves whose children are looked up first
constexpr int32_t QUIESCE_SEE_FLOOR = -50;     // captures losing this much or more are skipped

// The score of passing, against a null window on beta; the path holds the
// position passed from, so that the repetition test below never reads a
// slot left by an earlier line.
int32_t nullMoveScore(SearchState& st, int32_t beta, int depth) {
    makeNullMove(st);
    int32_t v = -alphaBeta(st, -beta - 1, -beta, depth - NULL_MOVE_REDUCTION, 0);
    takeBack(st);
    return v;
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

template <Side S> void generateCaptures(const SearchState& st, MoveList& list) {
    const Position& pos = st.pos;
    Bitboard enemy = piecesOf<-S>(pos);
    Square king = kingOf<S>(pos);
    if (king != NO_SQUARE)
        forEachSquare(KingAttacks[king] & enemy, [&](int to) {
            appendScored(st, list, Move{king, static_cast<uint8_t>(to), 0});
        });
    forEachSquare(knightsOf<S>(pos), [&](int from) {
        forEachSquare(KnightAttacks[from] & enemy, [&](int to) {
            appendScored(st, list, Move{static_cast<uint8_t>(from), static_cast<uint8_t>(to), 0});
        });
    });
    genPawnCaptures<S>(st, list);
    genRookCaptures<S>(st, list);
    genBishopCaptures<S>(st, list);
    genQueenCaptures<S>(st, list);
}

bool anyCapture(const Position& pos, Side s) {
    Square king = s == WHITE ? pos.whiteKing : pos.blackKing;
    Bitboard enemy = s == WHITE ? pos.blackPieces : pos.whitePieces;
    Bitboard kingTargets = king != NO_SQUARE ? KingAttacks[king] & enemy : 0;
    return (kingTargets | pawnTargets(pos, s) | knightTargets(pos, s) | bishopTargets(pos, s) | rookTargets(pos, s) |
            queenTargets(pos, s)) != 0;
}

}  // namespace

void updateKillers(SearchState& st, int ply, Move m) {
    Move& k1 = st.killers[ply][0];
    Move& k2 = st.killers[ply][1];
    if (k2 == m) {
        k2 = k1;
        k1 = m;
    } else if (!(k1 == m)) {
        k2 = m;
    }
}

int32_t alphaBeta(SearchState& st, int32_t alpha, int32_t beta, int depth, int nullAllowed) {
    Position& pos = st.pos;
    Side s = pos.sideToMove;

    // Step 1. A stopped search unwinds.
    if (searchStopped(st)) return SCORE_INFINITE;

    // Step 2. The move into this node left its mover in check.
    if (inCheck(pos, -s)) return -SCORE_ILLEGAL;

    // Step 3. Checkmate.
    bool underCheck = inCheck(pos, s);
    if (underCheck && !hasLegalMove(st, s)) return st.itcount - SCORE_MATE;

    // Step 4. At the horizon (or the ply bound): the duties, one evaluation,
    // then the capture search.
    Move best = NO_MOVE;
    if (depth == 0 || st.itcount >= SEARCH_PLY_LIMIT) {
        Side saved = pos.sideToMove;
        pos.sideToMove = WHITE;
        if (st.threadIndex == 0) runDuties(st);
        else helperDuties(st);
        st.positionalScore =
            evaluateConfigured(pos, st.game->gamePly, static_cast<Side>(searchControl.rootSide)) - pos.materialsc;
        pos.sideToMove = saved;
        return quiesce(st, alpha, beta);
    }

    // Step 5. Node count and repetition.
    ++st.nodeCount;
    st.selDepth = std::max(st.selDepth, st.itcount);
    if (isRepetition(st, st.game->gamePly)) return 0;

    // Step 6. Table cutoff.
    uint64_t key = searchKey(pos);
    HashEntry entry = hashProbe(key, st.itcount);
    if (entry.type != BOUND_NONE && entry.depth >= depth) {
        if (entry.type == BOUND_EXACT) return entry.score;
        if (entry.type == BOUND_UPPER && alpha >= entry.score) return entry.score;
        if (entry.type == BOUND_LOWER && entry.score >= beta) return entry.score;
    }

    // Step 7. Check extension.
    int ext = st.itcount < CHECK_EXTENSION_PLIES && underCheck ? 1 : 0;
    int childDepth = depth + ext - 1;

    // Step 8. Null move.
    if (nullAllowed && !underCheck && depth > NULL_MOVE_REDUCTION && pos.material > NULL_MOVE_MIN_MATERIAL) {
        if (nullMoveScore(st, beta, depth) > beta) return beta;
    }

    // Step 9. Generate; the table move scores highest.
    st.hashMove = entry.move;
    MoveList list;
    generateMoves(st, s, list);
    if (list.count == 0) return 0;

    // Step 10. Sort, and look up the children of the first moves. At depth 1,
    // when one move outscores all others, the sort waits until that move has
    // been searched: it comes first whatever the sort does with the rest, and
    // most nodes end with their first move.
    int first = depth == 1 ? uniqueBestIndex(list) : -1;
    bool sortDeferred = first >= 0;
    if (!sortDeferred) {
        sortMoves(list);
        first = 0;
        if (depth > 1 && transpositionCutoff(st, list, beta, childDepth)) return beta;
    }

    // Step 11. The moves: the first with the full window, the others with a
    // null window and a re-search when they beat alpha.
    for (int i = 0; i < list.count; ++i) {
        if (i == 1 && sortDeferred) sortMoves(list);
        Move m = list.moves[i == 0 ? first : i];
        if (i > 0 && depth + ext == 2 &&
            std::abs(PieceValue[pos.board[m.to]]) + s * pos.materialsc + FUTILITY_MARGIN <= alpha)
            continue;
        makeMove(st, m);
        int32_t v = 0;
        if (i > 0) v = -alphaBeta(st, -alpha - 1, -alpha, childDepth, 1);
        if (i == 0 || (v > alpha && !searchStopped(st))) v = -alphaBeta(st, -beta, -alpha, childDepth, 1);
        takeBack(st);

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
            hashStore(HashEntry{key, beta, BOUND_LOWER, static_cast<int8_t>(depth), m}, st.itcount);
            updateKillers(st, st.itcount, m);
            return beta;
        }
    }

    // Step 12. Store the result.
    if (isEmpty(best)) hashStore(HashEntry{key, alpha, BOUND_UPPER, static_cast<int8_t>(depth), NO_MOVE}, st.itcount);
    else hashStore(HashEntry{key, alpha, BOUND_EXACT, static_cast<int8_t>(depth), best}, st.itcount);
    return alpha;
}

int32_t quiesce(SearchState& st, int32_t alpha, int32_t beta) {
    const Position& pos = st.pos;
    Side s = pos.sideToMove;
    ++st.quiesceNodeCount;
    st.selDepth = std::max(st.selDepth, st.itcount);

    // Step 1. Stand pat on the material plus the frozen positional term.
    int32_t stand = s * (pos.materialsc + st.positionalScore);
    if (stand >= beta) return beta;
    if (stand > alpha) alpha = stand;
    if (st.itcount >= SEARCH_PLY_LIMIT || !anyCapture(pos, s)) return stand;

    // Step 2. Captures: king, knights, pawns, rooks, bishops, queens.
    MoveList list;
    if (s == WHITE) generateCaptures<WHITE>(st, list);
    else generateCaptures<BLACK>(st, list);
    if (list.count == 0) return stand;
    sortMoves(list);

    // Step 3. Try the captures that do not lose material and can reach alpha.
    for (int i = 0; i < list.count; ++i) {
        Move m = list.moves[i];
        if (exchangeOfScored(st, m, list.scores[i]) <= QUIESCE_SEE_FLOOR) continue;
        if (std::abs(PieceValue[pos.board[m.to]]) + stand < alpha) continue;
        makeMove(st, m);
        int32_t v = -quiesce(st, -beta, -alpha);
        takeBack(st);
        if (v > alpha) alpha = v;
        if (v >= beta) return beta;
    }
    return alpha;
}

bool isRepetition(const SearchState& st, int32_t plies) {
    constexpr int32_t MIN_PLIES = 6;       // no repetition is looked for earlier in a game
    constexpr int32_t SEARCH_WINDOW = 10;  // game moves looked at while a search runs
    if (plies < MIN_PLIES) return false;
    uint64_t key = searchKey(st.pos);
    bool searching = st.threadIndex > 0 || searchControl.searchRunning;
    if (searching && st.itcount > 0) {
        for (int j = st.itcount - 1; j >= 0; --j)
            if (st.pathKeys[j] == key) return true;
    }
    const GameRecord& game = *st.game;
    int32_t lo = searching ? plies - SEARCH_WINDOW : 0;
    if (lo < game.lastCaptureIndex) lo = game.lastCaptureIndex;
    // gameHistory[gamePly] is not written in this game: never look at it.
    int32_t hi = plies < game.gamePly ? plies : game.gamePly - 1;
    int count = 0;
    for (int32_t j = hi; j >= lo && j >= 0; --j)
        if (searchKey(game.gameHistory[j]) == key) ++count;
    return count >= 2;
}
