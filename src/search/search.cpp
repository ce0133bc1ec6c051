#include "search/search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/ordering.h"
#include "eval/evaluate.h"
#include "search/control.h"
#include "search/correction.h"
#include "search/history.h"
#include "search/movepick.h"
#include "search/tablebase.h"
#include "search/threads.h"
#include "search/tt.h"
#include "util/settings.h"

namespace {

constexpr int NULL_MOVE_REDUCTION = 3;         // the null move is searched this much shallower
constexpr int32_t NULL_MOVE_MIN_MATERIAL = 2;  // ...and only with more pieces than this
constexpr int CHECK_EXTENSION_PLIES = 10;      // checks are extended below this ply
constexpr int ETC_MOVES = 5;                   // moves whose children are looked up first
constexpr int32_t QUIESCE_SEE_FLOOR = -50;     // captures losing this much or more are skipped

// The modern search's parameters.
constexpr int RFP_MAX_DEPTH = 6;               // reverse futility up to this depth...
constexpr int32_t RFP_MARGIN = 80;             // ...when the static score beats beta by this a ply
constexpr int NULL_MOVE_DEPTH_DIVISOR = 4;     // the null move's reduction grows a ply per 4 of depth...
constexpr int32_t NULL_MOVE_EVAL_STEP = 200;   // ...and per 200 the static score stands above beta...
constexpr int NULL_MOVE_MAX_EVAL_PLIES = 3;    // ...by at most 3 plies
constexpr int IIR_MIN_DEPTH = 4;               // nodes without a table move this deep are reduced
constexpr int MAX_QUIETS_KEPT = 64;            // quiet moves remembered for the history penalty
constexpr int LMP_MAX_DEPTH = 8;               // late-move pruning up to this depth...
constexpr int LMP_BASE = 3;                    // ...after 3 + depth^2 quiet moves
constexpr int FUTILITY_MAX_DEPTH = 6;          // futility pruning of quiet moves up to this depth...
constexpr int32_t FUTILITY_BASE = 100;         // ...when the static score plus 100...
constexpr int32_t FUTILITY_PER_PLY = 100;      // ...and 100 a ply cannot reach alpha
constexpr int SEE_MAX_DEPTH = 6;               // losing exchanges are pruned up to this depth:
constexpr int32_t SEE_QUIET_MARGIN = 40;       // quiet moves losing more than 40 x depth^2,
constexpr int32_t SEE_CAPTURE_MARGIN = 100;    // captures losing more than 100 x depth
constexpr int LMR_MIN_MOVES = 2;               // moves searched before reductions start
constexpr int LMR_MIN_DEPTH = 3;               // the least depth a move is reduced at
constexpr int32_t LMR_HISTORY_PER_PLY = 8000;  // history and continuations that take a ply off
constexpr double LMR_QUIET_BASE = 0.75, LMR_QUIET_DIVISOR = 2.25;  // reductions: base + ln(depth) ln(moves) / divisor,
constexpr double LMR_NOISY_BASE = 0.2, LMR_NOISY_DIVISOR = 3.35;   // captures reduced less than quiet moves
constexpr int HISTORY_PRUNING_MAX_DEPTH = 3;                       // quiet moves are pruned up to this depth...
constexpr int32_t HISTORY_PRUNING_PER_PLY = 3000;                  // ...when their history is below -3000 a ply
constexpr int SINGULAR_MIN_DEPTH = 8;           // a table move is tested for singularity this deep...
constexpr int SINGULAR_TABLE_PLIES = 3;         // ...when its entry is at most 3 plies shallower...
constexpr int32_t SINGULAR_MARGIN_PER_PLY = 2;  // ...against its score less 2 a ply...
constexpr int SINGULAR_MAX_ROOT_DEPTHS = 2;     // ...within twice the root's depth of the root
constexpr int PROBCUT_MIN_DEPTH = 5;            // ProbCut from this depth on: a capture whose search,
constexpr int PROBCUT_REDUCTION = 4;            // 4 plies shallower, beats beta...
constexpr int32_t PROBCUT_MARGIN = 200;         // ...by 200 (150 when improving) cuts the node
constexpr int32_t PROBCUT_IMPROVING = 50;

// A static score as the table keeps it.
int16_t tableEval(int32_t raw) { return static_cast<int16_t>(std::clamp<int32_t>(raw, -INT16_MAX, INT16_MAX)); }

// The search proper, one instance a style: the style's switches are
// constants in each, so the classic search does none of the modern work.
template <bool Modern>
int32_t search(SearchState& st, int32_t alpha, int32_t beta, int depth, int nullAllowed, bool cutNode);

// Starts loading what the child just entered will read first: its table
// slot, and in the modern search its cached evaluation.
template <bool Modern> void prefetchChild(const SearchState& st) {
    uint64_t key = searchKey(st.pos);
    hashPrefetch(key);
    if (Modern) prefetchEvaluation(st, key);
}

constexpr int REDUCTION_TABLE_SIZE = 64;
int Reductions[2][REDUCTION_TABLE_SIZE][REDUCTION_TABLE_SIZE];  // by quiet or not, depth and moves searched

void initReductions() {
    for (int d = 1; d < REDUCTION_TABLE_SIZE; ++d)
        for (int m = 1; m < REDUCTION_TABLE_SIZE; ++m) {
            double grows = std::log(d) * std::log(m);
            Reductions[0][d][m] = static_cast<int>(LMR_NOISY_BASE + grows / LMR_NOISY_DIVISOR);
            Reductions[1][d][m] = static_cast<int>(LMR_QUIET_BASE + grows / LMR_QUIET_DIVISOR);
        }
}

// What the moves of a modern node share.
struct Node {
    int depth;
    int childDepth;
    int32_t eval;     // the static score, corrected; 0 when in check
    int32_t rawEval;  // the same before the correction
    bool underCheck;
    bool pvNode;     // searched with an open window
    bool cutNode;    // searched with a null window, expected to fail high
    bool improving;  // the static score stands above the one two plies before
};

// The side's knights, bishops, rooks and queens.
Bitboard piecesBesidesPawns(const Position& pos, Side s) {
    return s == WHITE ? pos.whiteKnights | pos.whiteBishops | pos.whiteRooks | pos.whiteQueens
                      : pos.blackKnights | pos.blackBishops | pos.blackRooks | pos.blackQueens;
}

// True when the side has a single knight, bishop, rook or queen: passing may
// be all that saves it from zugzwang, so a pass proves less.
bool zugzwangLikely(const Position& pos, Side s) { return std::popcount(piecesBesidesPawns(pos, s)) <= 1; }

// True when passing scores above `lower` against the window (lower,
// lower + 1), searched to `depth`. The path holds the position passed from,
// so that the repetition test never reads a slot left by an earlier line.
template <bool Modern> bool nullMoveFailsHigh(SearchState& st, int32_t lower, int depth) {
    if (Modern) {
        st.moveStack[st.itcount] = NO_MOVE;
        st.pieceSquares[st.itcount] = NO_PIECE_SQUARE;
    }
    makeNullMove(st);
    int32_t v = -search<Modern>(st, -lower - 1, -lower, depth, 0, false);
    takeBack(st);
    return v > lower;
}

// The modern null move: the further the static score stands above beta and
// the deeper the node, the shallower the pass is searched; where zugzwang
// is likely a search without the pass must confirm it.
bool modernNullMovePasses(SearchState& st, int32_t beta, int depth, int32_t eval) {
    int reduction = NULL_MOVE_REDUCTION + depth / NULL_MOVE_DEPTH_DIVISOR +
                    std::min((eval - beta) / NULL_MOVE_EVAL_STEP, NULL_MOVE_MAX_EVAL_PLIES);
    int reduced = std::max(depth - reduction, 0);
    if (!nullMoveFailsHigh<true>(st, beta - 1, reduced)) return false;
    if (!zugzwangLikely(st.pos, st.pos.sideToMove)) return true;
    return search<true>(st, beta - 1, beta, reduced, 0, true) >= beta;
}

// True when a late move of a modern node is not worth searching: a quiet
// move after enough others (half as many when the node is not improving),
// that cannot lift the static score to alpha or whose history is poor, or a
// move that loses too much in exchanges.
bool skipLateMove(const SearchState& st, Move m, bool quiet, int32_t quietScore, const Node& node, int quietCount,
                  int32_t alpha) {
    int depth = node.depth;
    if (quiet) {
        if (depth <= LMP_MAX_DEPTH && quietCount >= (LMP_BASE + depth * depth) / (2 - node.improving)) return true;
        if (depth <= FUTILITY_MAX_DEPTH && node.eval + FUTILITY_BASE + FUTILITY_PER_PLY * depth <= alpha) return true;
        if (depth <= HISTORY_PRUNING_MAX_DEPTH && quietScore < -HISTORY_PRUNING_PER_PLY * depth) return true;
    }
    if (depth > SEE_MAX_DEPTH || (m.flags & MF_CASTLE)) return false;
    int32_t floor = quiet ? -SEE_QUIET_MARGIN * depth * depth : -SEE_CAPTURE_MARGIN * depth;
    return staticExchange(st.pos, m.from, m.to) < floor;
}

// Searches the move just made in a modern node: the first with the node's
// window; a later one against a null window, a late quiet move or capture
// (not a promotion) reduced first, and again in full where it beats alpha.
// A child searched reduced is expected to fail high; one searched at full
// depth with a null window is a cut node where this node is not.
int32_t searchModernMove(SearchState& st, Move m, int32_t alpha, int32_t beta, const Node& node, int searched,
                         bool quiet, int32_t quietScore, int extension) {
    int childDepth = node.childDepth + extension;
    if (searched == 0) return -search<true>(st, -beta, -alpha, childDepth, 1, !node.pvNode && !node.cutNode);
    int reduction = 0;
    bool givesCheck = inCheck(st.pos, st.pos.sideToMove);
    bool promotion = m.flags >= MF_PROMOTION;
    bool reduced =
        !promotion && !node.underCheck && !givesCheck && node.depth >= LMR_MIN_DEPTH && searched >= LMR_MIN_MOVES;
    if (reduced) {
        int ply = st.itcount - 1;  // the node's own ply: the move is made
        reduction = Reductions[quiet][std::min(node.depth, REDUCTION_TABLE_SIZE - 1)]
                              [std::min(searched, REDUCTION_TABLE_SIZE - 1)];
        reduction -= node.pvNode;
        reduction += node.cutNode;
        if (quiet) {
            reduction += !node.improving;
            reduction -= m == st.killers[ply][0] || m == st.killers[ply][1];
            reduction -= quietScore / LMR_HISTORY_PER_PLY;
        }
        reduction = std::clamp(reduction, 0, childDepth - 1);
    }
    int32_t v = -search<true>(st, -alpha - 1, -alpha, childDepth - reduction, 1, reduced || !node.cutNode);
    if (v > alpha && reduction > 0 && !searchStopped(st))
        v = -search<true>(st, -alpha - 1, -alpha, childDepth, 1, !node.cutNode);
    if (v > alpha && v < beta && !searchStopped(st)) v = -search<true>(st, -beta, -alpha, childDepth, 1, false);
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

// ProbCut (modern): a capture that wins enough on the exchange, and whose
// capture search and then a search `PROBCUT_REDUCTION` plies shallower
// both beat beta by a margin, shows that the node would fail high. The
// cutoff is stored as a lower bound of that margin. Not tried when the table
// already says a search nearly as deep stays below it.
bool probCutPasses(SearchState& st, const Node& node, int32_t beta, int32_t eval, const HashEntry& entry) {
    int32_t probBeta = beta + PROBCUT_MARGIN - PROBCUT_IMPROVING * node.improving;
    int depth = node.depth;
    if (probBeta >= MATE_BOUND) return false;  // the bound stored must not read as a mate
    if (entry.type != BOUND_NONE && entry.depth >= depth - PROBCUT_REDUCTION + 1 && entry.score < probBeta)
        return false;
    Position& pos = st.pos;
    Side s = pos.sideToMove;
    int ply = st.itcount;
    MoveList list;
    st.hashMove = entry.move;
    generateCaptures(st, s, list);
    sortMoves(list);
    for (int i = 0; i < list.count; ++i) {
        Move m = list.moves[i];
        st.hashMove = entry.move;  // the scores were built with it
        if (exchangeOfPicked(st, m, list.scores[i]) < probBeta - eval) continue;
        st.moveStack[ply] = m;
        st.pieceSquares[ply] = static_cast<int16_t>(pieceSquareOf(pos, m));
        makeMove(st, m);
        if (inCheck(st.pos, s)) {  // illegal
            takeBack(st);
            continue;
        }
        int32_t v = -quiesce(st, -probBeta, -probBeta + 1);
        if (v >= probBeta) v = -search<true>(st, -probBeta, -probBeta + 1, depth - PROBCUT_REDUCTION, 1, !node.cutNode);
        takeBack(st);
        if (searchStopped(st)) return false;
        if (v >= probBeta) {
            hashStore(HashEntry{searchKey(pos), probBeta, BOUND_LOWER,
                                static_cast<int8_t>(depth - PROBCUT_REDUCTION + 1), m, 0, tableEval(node.rawEval)},
                      ply);
            return true;
        }
    }
    return false;
}

}  // namespace

void prepareSearch(SearchState& st, bool modern) {
    static bool reductionsReady = false;
    if (!reductionsReady) {
        initReductions();
        reductionsReady = true;
    }
    st.modernSearch = modern;
    st.moveScorer = modern ? historyOrderScore : nullptr;
    prepareEvaluation(st, modern);
    if (!modern) return;
    if (st.continuation.empty()) clearContinuation(st);
    if (st.pawnCorrection.empty()) clearCorrection(st);
    st.staticEvals[0] = NO_EVAL;  // the root's is unknown: its grandchildren count as not improving
}

namespace {

template <bool Modern>
int32_t search(SearchState& st, int32_t alpha, int32_t beta, int depth, int nullAllowed, bool cutNode) {
    Position& pos = st.pos;
    Side s = pos.sideToMove;
    constexpr bool modern = Modern;

    // Step 1. A stopped search unwinds.
    if (searchStopped(st)) return SCORE_INFINITE;

    // Step 2. The move into this node left its mover in check.
    if (inCheck(pos, -s)) return -SCORE_ILLEGAL;

    // Step 3. Checks. The modern search extends a node in check before the
    // horizon test, so that a check given at the last ply is answered by
    // evasions, not by a capture search standing pat in check; its move
    // loop finds a mate. The classic search looks for a mate here and
    // extends only near the root.
    bool underCheck = inCheck(pos, s);
    bool atPlyLimit = st.itcount >= SEARCH_PLY_LIMIT;
    if (underCheck && (!modern || atPlyLimit) && !hasLegalMove(st, s)) return st.itcount - SCORE_MATE;
    int ext = underCheck && (modern || st.itcount < CHECK_EXTENSION_PLIES) ? 1 : 0;
    if (modern) {
        depth += ext;
        ext = 0;
        // The fifty-move rule: a draw, unless the last move mated.
        if (st.fiftyCounts[st.itcount] >= FIFTY_MOVE_PLIES && !(underCheck && !hasLegalMove(st, s))) return 0;
    }

    // Step 4. At the horizon (or the ply bound): the duties, one evaluation,
    // then the capture search.
    Move best = NO_MOVE;
    if (depth <= 0 || atPlyLimit) {
        Side saved = pos.sideToMove;
        pos.sideToMove = WHITE;
        if (st.threadIndex == 0) runDuties(st);
        else helperDuties(st);
        pos.sideToMove = saved;
        if (!modern) st.positionalScore = s * staticEval(st) - pos.materialsc;  // the modern one evaluates each node
        return quiesce(st, alpha, beta);
    }

    // Step 5. Node count and repetition.
    ++st.nodeCount;
    st.selDepth = std::max(st.selDepth, st.itcount);
    if (isRepetition(st, st.game->gamePly)) return 0;

    // Step 6. Mate-distance pruning (modern): no line from here can end
    // sooner than a mate at the next ply.
    if (modern) {
        alpha = std::max(alpha, st.itcount - SCORE_MATE);
        beta = std::min(beta, SCORE_MATE - st.itcount - 1);
        if (alpha >= beta) return alpha;
    }

    // Step 7. Table cutoff; the modern search takes none in a node with an
    // open window (its line is reported) or one that leaves a move out.
    Move excluded = modern ? st.excluded[st.itcount] : NO_MOVE;
    bool singularTest = !isEmpty(excluded);
    uint64_t key = searchKey(pos);
    HashEntry entry = hashProbe(key, st.itcount);
    bool tableMayCut = !modern || (beta - alpha == 1 && !singularTest);
    if (tableMayCut && entry.type != BOUND_NONE && entry.depth >= depth) {
        if (entry.type == BOUND_EXACT) return entry.score;
        if (entry.type == BOUND_UPPER && alpha >= entry.score) return entry.score;
        if (entry.type == BOUND_LOWER && entry.score >= beta) return entry.score;
    }

    // Step 7a. Endgame tables (only when loaded): a node just reached by a
    // capture or a pawn move takes the tables' result.
    int32_t tableScore;
    if (tablebaseMen > 0 && !singularTest && probeTablebaseNode(st, depth, tableScore)) return tableScore;

    // Step 8. The classic check extension (the modern one is in the depth).
    int childDepth = depth + ext - 1;

    // Step 9. The modern pruning of the whole node, in null-window nodes:
    // reverse futility, the null move, then ProbCut.
    Node node{depth, childDepth, 0, 0, underCheck, beta - alpha > 1, cutNode && beta - alpha == 1, false};
    if (modern) st.staticEvals[st.itcount] = NO_EVAL;
    if (modern && !underCheck) {
        node.rawEval = entry.eval != NO_TABLE_EVAL ? entry.eval : staticEval(st);
        node.eval = correctedScore(st, node.rawEval);
        st.staticEvals[st.itcount] = node.eval;
        int32_t before = st.itcount >= 2 ? st.staticEvals[st.itcount - 2] : NO_EVAL;
        node.improving = before != NO_EVAL && node.eval > before;
    }
    int16_t storedEval = modern && !underCheck ? tableEval(node.rawEval) : NO_TABLE_EVAL;
    // The static score they judge by is the table's score where the
    // table's bound says the true score lies beyond it on that side.
    if (modern && !underCheck && !singularTest) {
        int32_t eval = node.eval;
        if (entry.type != BOUND_NONE && std::abs(entry.score) < MATE_BOUND &&
            (entry.type == BOUND_EXACT || (entry.type == BOUND_LOWER && entry.score > eval) ||
             (entry.type == BOUND_UPPER && entry.score < eval)))
            eval = entry.score;
        if (!node.pvNode && depth <= RFP_MAX_DEPTH && eval - RFP_MARGIN * (depth - node.improving) >= beta &&
            std::abs(beta) < MATE_BOUND)
            return beta;
        if (!node.pvNode && nullAllowed && depth >= NULL_MOVE_REDUCTION && eval >= beta && piecesBesidesPawns(pos, s) &&
            modernNullMovePasses(st, beta, depth, eval))
            return beta;
        if (!node.pvNode && depth >= PROBCUT_MIN_DEPTH && std::abs(beta) < MATE_BOUND &&
            probCutPasses(st, node, beta, eval, entry))
            return beta;
        if (searchStopped(st)) return SCORE_INFINITE;
    }

    // Step 10. The classic null move.
    if (!modern && nullAllowed && !underCheck && depth > NULL_MOVE_REDUCTION && pos.material > NULL_MOVE_MIN_MATERIAL) {
        if (nullMoveFailsHigh<false>(st, beta, depth - NULL_MOVE_REDUCTION)) return beta;
    }

    // Step 11. Without a table move a deep node is searched one ply
    // shallower (modern): its order is poor, and it will come back.
    if (modern && depth >= IIR_MIN_DEPTH && isEmpty(entry.move)) {
        node.depth = --depth;
        node.childDepth = --childDepth;
    }

    // Step 11a. Singular extension (modern): when every other move, searched
    // at half the depth, falls short of the table move's score by a margin,
    // the table move is searched a ply deeper. When even that lowered bound
    // fails high, more than one move beats beta and the node is cut; when
    // only the table move's own score beat beta, it is searched a ply
    // shallower.
    int tableMoveExtension = 0;
    if (modern && !singularTest && st.itcount > 0 && st.itcount < SINGULAR_MAX_ROOT_DEPTHS * st.rootDepth &&
        depth >= SINGULAR_MIN_DEPTH && !isEmpty(entry.move) && entry.depth >= depth - SINGULAR_TABLE_PLIES &&
        (entry.type == BOUND_LOWER || entry.type == BOUND_EXACT) && std::abs(entry.score) < MATE_BOUND) {
        int32_t singularBeta = entry.score - SINGULAR_MARGIN_PER_PLY * depth;
        st.excluded[st.itcount] = entry.move;
        int32_t v = search<true>(st, singularBeta - 1, singularBeta, (depth - 1) / 2, 0, node.cutNode);
        st.excluded[st.itcount] = NO_MOVE;
        if (searchStopped(st)) return SCORE_INFINITE;
        if (v < singularBeta) tableMoveExtension = 1;
        else if (singularBeta >= beta) return singularBeta;
        else if (entry.score >= beta) tableMoveExtension = -1;
    }

    // Step 12. Generate; the table move scores highest. The modern search
    // empties the children's killers: those of an earlier cousin's subtree
    // answer other positions.
    if (modern && st.itcount + 1 < MAX_PLY) st.killers[st.itcount + 1][0] = st.killers[st.itcount + 1][1] = NO_MOVE;
    st.hashMove = entry.move;
    MoveList list;
    list.quietsDeferred = modern;
    generateMoves(st, s, list);
    if (list.count == 0) return 0;

    // Step 13. Sort, and look up the children of the first moves. At depth 1,
    // when one move outscores all others, the sort waits until that move has
    // been searched: it comes first whatever the sort does with the rest, and
    // most nodes end with their first move. The modern search instead picks
    // each move as it comes (most of its nodes end or prune early) and does
    // not look ahead into the children.
    int first = depth == 1 && !modern ? uniqueBestIndex(list) : -1;
    bool sortDeferred = first >= 0;
    if (!sortDeferred && !modern) {
        sortMoves(list);
        if (depth > 1 && transpositionCutoff(st, list, beta, childDepth)) return beta;
    }
    first = std::max(first, 0);

    // Step 14. The moves: the first with the full window, the others with a
    // null window and a re-search when they beat alpha. The modern search
    // prunes late moves (in every kind of node but a root) and reduces them
    // first.
    Move quiets[MAX_QUIETS_KEPT];
    int quietCount = 0, searched = 0;
    bool pruned = false;
    for (int i = 0; i < list.count; ++i) {
        if (modern) pickBest(st, list, i);
        else if (i == 1 && sortDeferred) sortMoves(list);
        Move m = list.moves[i == 0 ? first : i];
        if (singularTest && m == excluded) continue;
        bool quiet = modern && isQuiet(pos, m);
        int pieceSquare = modern ? pieceSquareOf(pos, m) : 0;
        int32_t quietScore = quiet ? quietScoreOf(st, m, pieceSquare) : 0;
        if (modern) {
            if (i > 0 && (!node.pvNode || st.itcount > 0) && !underCheck && std::abs(alpha) < MATE_BOUND &&
                skipLateMove(st, m, quiet, quietScore, node, quietCount, alpha)) {
                pruned = true;
                continue;
            }
        } else if (i > 0 && depth + ext == 2 &&
                   std::abs(PieceValue[pos.board[m.to]]) + s * pos.materialsc + FUTILITY_MARGIN <= alpha) {
            continue;
        }
        if (modern) {
            st.moveStack[st.itcount] = m;
            st.pieceSquares[st.itcount] = static_cast<int16_t>(pieceSquare);
        }
        makeMove(st, m);
        if (childDepth > 0) prefetchChild<Modern>(st);
        int32_t v = 0;
        if (modern) {
            if (inCheck(st.pos, s)) {  // illegal: the mover's king is attacked
                takeBack(st);
                continue;
            }
            int extension = m == entry.move ? tableMoveExtension : 0;
            v = searchModernMove(st, m, alpha, beta, node, searched, quiet, quietScore, extension);
            ++searched;
        } else {
            if (i > 0) v = -search<Modern>(st, -alpha - 1, -alpha, childDepth, 1, false);
            if (i == 0 || (v > alpha && !searchStopped(st)))
                v = -search<Modern>(st, -beta, -alpha, childDepth, 1, false);
        }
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
            if (!singularTest)
                hashStore(HashEntry{key, beta, BOUND_LOWER, static_cast<int8_t>(depth), m, 0, storedEval}, st.itcount);
            if (modern && !singularTest && correctionLearns(pos, node.underCheck, node.eval, m, beta, BOUND_LOWER))
                updateCorrection(st, node.rawEval, beta, depth);
            if (!modern) updateKillers(st, st.itcount, m);
            else if (quiet && !searchStopped(st)) rewardQuietMove(st, m, quiets, quietCount, depth);
            return beta;
        }
        if (modern && quiet && quietCount < MAX_QUIETS_KEPT) quiets[quietCount++] = m;
    }

    // Step 15. No legal move searched in the modern search: mate in check
    // (nothing is pruned there), else stalemate, unless pruning skipped the
    // legal moves. A node that left its only move out fails low.
    if (modern && searched == 0) {
        if (singularTest) return alpha;
        if (underCheck) return st.itcount - SCORE_MATE;
        if (!(pruned && hasLegalMove(st, s))) return 0;
    }

    // Step 16. Store the result, unless a move was left out; the modern
    // search corrects its static score by it.
    if (singularTest) return alpha;
    int8_t type = isEmpty(best) ? BOUND_UPPER : BOUND_EXACT;
    hashStore(HashEntry{key, alpha, type, static_cast<int8_t>(depth), best, 0, storedEval}, st.itcount);
    if (modern && correctionLearns(pos, node.underCheck, node.eval, best, alpha, type))
        updateCorrection(st, node.rawEval, alpha, depth);
    return alpha;
}

}  // namespace

int32_t alphaBeta(SearchState& st, int32_t alpha, int32_t beta, int depth, int nullAllowed, bool cutNode) {
    return st.modernSearch ? search<true>(st, alpha, beta, depth, nullAllowed, cutNode)
                           : search<false>(st, alpha, beta, depth, nullAllowed, false);
}

int32_t quiesce(SearchState& st, int32_t alpha, int32_t beta) {
    const Position& pos = st.pos;
    Side s = pos.sideToMove;
    ++st.quiesceNodeCount;
    st.selDepth = std::max(st.selDepth, st.itcount);

    // Step 0. The modern search keeps capture-search results in the table
    // (at depth 0, beneath every full-width entry) and reads them back.
    bool useTable = st.modernSearch && !searchStopped(st);
    uint64_t key = 0;
    Move tableMove = NO_MOVE;
    int32_t raw = 0;
    bool rawKnown = false;
    if (useTable) {
        key = searchKey(pos);
        HashEntry entry = hashProbe(key, st.itcount);
        if (entry.type == BOUND_EXACT || (entry.type == BOUND_UPPER && entry.score <= alpha) ||
            (entry.type == BOUND_LOWER && entry.score >= beta))
            return entry.type == BOUND_EXACT ? entry.score : entry.type == BOUND_UPPER ? alpha : beta;
        tableMove = entry.move;
        rawKnown = entry.eval != NO_TABLE_EVAL;
        raw = entry.eval;
    }
    int32_t alphaBefore = alpha;

    // Step 1. Stand pat: the classic search on the material plus the
    // positional term frozen at the horizon, the modern one on the whole
    // evaluation of this node (captures change mobility, threats and the
    // attack on the kings).
    if (st.modernSearch && !rawKnown) raw = staticEval(st);
    int32_t stand = st.modernSearch ? correctedScore(st, raw) : s * (pos.materialsc + st.positionalScore);
    if (stand >= beta) return beta;
    if (stand > alpha) alpha = stand;
    if (st.itcount >= SEARCH_PLY_LIMIT || !anyCapture(pos, s)) return stand;

    // Step 2. Captures: king, knights, pawns, rooks, bishops, queens; the
    // modern search's table move first.
    MoveList list;
    if (useTable) st.hashMove = tableMove;
    generateCaptures(st, s, list);
    if (list.count == 0) return stand;
    sortMoves(list);

    // Step 3. Try the captures that do not lose material and can reach
    // alpha. The scores were built with this node's table move: the
    // children's table moves must not change how they read.
    Move best = NO_MOVE;
    for (int i = 0; i < list.count; ++i) {
        Move m = list.moves[i];
        if (useTable) st.hashMove = tableMove;
        int32_t exchange =
            st.modernSearch ? exchangeOfPicked(st, m, list.scores[i]) : exchangeOfScored(st, m, list.scores[i]);
        if (exchange <= QUIESCE_SEE_FLOOR) continue;
        if (std::abs(PieceValue[pos.board[m.to]]) + stand < alpha) continue;
        makeMove(st, m);
        int32_t v = -quiesce(st, -beta, -alpha);
        takeBack(st);
        if (useTable && searchStopped(st)) return alpha;  // an unwinding line proves nothing: store nothing
        if (v > alpha) {
            alpha = v;
            best = m;
        }
        if (v >= beta) {
            if (useTable) hashStore(HashEntry{key, beta, BOUND_LOWER, 0, m, 0, tableEval(raw)}, st.itcount);
            return beta;
        }
    }
    if (useTable)
        hashStore(HashEntry{key, alpha, alpha > alphaBefore ? BOUND_EXACT : BOUND_UPPER, 0, best, 0, tableEval(raw)},
                  st.itcount);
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
