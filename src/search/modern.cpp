#include "search/modern.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/ordering.h"
#include "eval/evaluate.h"
#include "search/control.h"
#include "search/correction.h"
#include "search/history.h"
#include "search/movepick.h"
#include "search/node.h"
#include "search/tablebase.h"
#include "search/tunable.h"

using namespace tunable;

namespace {

constexpr int MAX_QUIETS_KEPT = 64;  // quiet moves remembered for the history penalty
constexpr int REDUCTION_TABLE_SIZE = 64;
int Reductions[2][REDUCTION_TABLE_SIZE][REDUCTION_TABLE_SIZE];  // by quiet or not, depth and moves searched

// A static score as the table keeps it.
int16_t tableEval(int32_t raw) { return static_cast<int16_t>(std::clamp<int32_t>(raw, -INT16_MAX, INT16_MAX)); }

// What the moves of a node share.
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

// Starts loading what the child just entered will read first: its table
// slot and its cached evaluation.
void prefetchChild(const SearchState& st) {
    uint64_t key = searchKey(st.pos);
    hashPrefetch(key);
    prefetchEvaluation(st, key);
}

// The static score the node's pruning judges by: the table's score where
// the table's bound says the true score lies beyond the static score on
// that side.
int32_t refinedEval(const Node& node, const HashEntry& entry) {
    if (entry.type != BOUND_NONE && std::abs(entry.score) < MATE_BOUND &&
        (entry.type == BOUND_EXACT || (entry.type == BOUND_LOWER && entry.score > node.eval) ||
         (entry.type == BOUND_UPPER && entry.score < node.eval)))
        return entry.score;
    return node.eval;
}

// True when passing scores above `lower` against the window (lower,
// lower + 1), searched to `depth`. The path holds the position passed from,
// so that the repetition test never reads a slot left by an earlier line,
// and the pass, so that no continuation or counter move answers it.
bool nullMoveFailsHigh(SearchState& st, int32_t lower, int depth) {
    st.moveStack[st.itcount] = NO_MOVE;
    st.pieceSquares[st.itcount] = NO_PIECE_SQUARE;
    makeNullMove(st);
    int32_t v = -modernAlphaBeta(st, -lower - 1, -lower, depth, 0, false);
    takeBack(st);
    return v > lower;
}

// The null move: the further the static score stands above beta and the
// deeper the node, the shallower the pass is searched; where zugzwang is
// likely a search without the pass must confirm it.
bool nullMovePasses(SearchState& st, int32_t beta, int depth, int32_t eval) {
    int reduction = NULL_MOVE_REDUCTION + depth / NULL_MOVE_DEPTH_DIVISOR +
                    std::min((eval - beta) / NULL_MOVE_EVAL_STEP, NULL_MOVE_MAX_EVAL_PLIES);
    int reduced = std::max(depth - reduction, 0);
    if (!nullMoveFailsHigh(st, beta - 1, reduced)) return false;
    if (!zugzwangLikely(st.pos, st.pos.sideToMove)) return true;
    return modernAlphaBeta(st, beta - 1, beta, reduced, 0, true) >= beta;
}

// ProbCut: a capture that wins enough on the exchange, and whose capture
// search and then a search PROBCUT_REDUCTION plies shallower both beat
// beta by a margin, shows that the node would fail high. The cutoff is
// stored as a lower bound of that margin. Not tried when the table already
// says a search nearly as deep stays below it.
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
        int32_t v = -modernQuiesce(st, -probBeta, -probBeta + 1);
        if (v >= probBeta)
            v = -modernAlphaBeta(st, -probBeta, -probBeta + 1, depth - PROBCUT_REDUCTION, 1, !node.cutNode);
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

// True when a late move is not worth searching: a quiet move after enough
// others (half as many when the node is not improving), that cannot lift
// the static score to alpha or whose history is poor, or a move that loses
// too much in exchanges.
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

// Searches the move just made: the first with the node's window; a later
// one against a null window, a late quiet move or capture (not a promotion)
// reduced first, and again in full where it beats alpha. A child searched
// reduced is expected to fail high; one searched at full depth with a null
// window is a cut node where this node is not.
int32_t searchMove(SearchState& st, Move m, int32_t alpha, int32_t beta, const Node& node, int searched, bool quiet,
                   int32_t quietScore, int extension) {
    int childDepth = node.childDepth + extension;
    if (searched == 0) return -modernAlphaBeta(st, -beta, -alpha, childDepth, 1, !node.pvNode && !node.cutNode);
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
    int32_t v = -modernAlphaBeta(st, -alpha - 1, -alpha, childDepth - reduction, 1, reduced || !node.cutNode);
    if (v > alpha && reduction > 0 && !searchStopped(st))
        v = -modernAlphaBeta(st, -alpha - 1, -alpha, childDepth, 1, !node.cutNode);
    if (v > alpha && v < beta && !searchStopped(st)) v = -modernAlphaBeta(st, -beta, -alpha, childDepth, 1, false);
    return v;
}

}  // namespace

void initReductions() {
    constexpr double HUNDREDTHS = 100;
    double noisyBase = LMR_NOISY_BASE / HUNDREDTHS, noisyDivisor = LMR_NOISY_DIVISOR / HUNDREDTHS;
    double quietBase = LMR_QUIET_BASE / HUNDREDTHS, quietDivisor = LMR_QUIET_DIVISOR / HUNDREDTHS;
    for (int d = 1; d < REDUCTION_TABLE_SIZE; ++d)
        for (int m = 1; m < REDUCTION_TABLE_SIZE; ++m) {
            double grows = std::log(d) * std::log(m);
            Reductions[0][d][m] = static_cast<int>(noisyBase + grows / noisyDivisor);
            Reductions[1][d][m] = static_cast<int>(quietBase + grows / quietDivisor);
        }
}

int32_t modernAlphaBeta(SearchState& st, int32_t alpha, int32_t beta, int depth, int nullAllowed, bool cutNode) {
    Position& pos = st.pos;
    Side s = pos.sideToMove;

    // Step 1. A stopped search unwinds.
    if (searchStopped(st)) return SCORE_INFINITE;

    // Step 2. The move into this node left its mover in check.
    if (inCheck(pos, -s)) return -SCORE_ILLEGAL;

    // Step 3. Checks are extended before the horizon test, so that a check
    // given at the last ply is answered by evasions, not by a capture search
    // standing pat in check; the move loop finds a mate (only at the ply
    // bound is it looked for here). The fifty-move rule draws, unless the
    // last move mated.
    bool underCheck = inCheck(pos, s);
    bool atPlyLimit = st.itcount >= SEARCH_PLY_LIMIT;
    if (atPlyLimit && isMated(st, underCheck)) return matedScore(st);
    depth += underCheck ? 1 : 0;
    if (fiftyMoveDraw(st, underCheck)) return 0;

    // Step 4. At the horizon (or the ply bound): the duties, then the
    // capture search, which evaluates each node.
    if (depth <= 0 || atPlyLimit) {
        horizonDuties(st);
        return modernQuiesce(st, alpha, beta);
    }

    // Step 5. The input and the clock, the node count and repetition.
    treeDuties(st);
    if (countNodeAndRepeats(st)) return 0;

    // Step 6. Mate-distance pruning: no line from here can end sooner than a
    // mate at the next ply.
    alpha = std::max(alpha, matedScore(st));
    beta = std::min(beta, SCORE_MATE - st.itcount - 1);
    if (alpha >= beta) return alpha;

    // Step 7. Table cutoff, only in a node with a null window (an open
    // window's line is reported) that leaves no move out.
    Move excluded = st.excluded[st.itcount];
    bool singularTest = !isEmpty(excluded);
    uint64_t key = searchKey(pos);
    HashEntry entry = hashProbe(key, st.itcount);
    int32_t tableScore;
    if (beta - alpha == 1 && !singularTest && tableCutoff(entry, alpha, beta, depth, tableScore)) return tableScore;

    // Step 8. Endgame tables (only when loaded): a node just reached by a
    // capture or a pawn move takes the tables' result.
    if (tablebaseMen > 0 && !singularTest && probeTablebaseNode(st, depth, tableScore)) return tableScore;

    // Step 9. The static score, corrected; whether it improves on the one
    // two plies before.
    Node node{depth, depth - 1, 0, 0, underCheck, beta - alpha > 1, cutNode && beta - alpha == 1, false};
    st.staticEvals[st.itcount] = NO_EVAL;
    if (!underCheck) {
        node.rawEval = entry.eval != NO_TABLE_EVAL ? entry.eval : staticEval(st);
        node.eval = correctedScore(st, node.rawEval);
        st.staticEvals[st.itcount] = node.eval;
        int32_t before = st.itcount >= 2 ? st.staticEvals[st.itcount - 2] : NO_EVAL;
        node.improving = before != NO_EVAL && node.eval > before;
    }
    int16_t storedEval = underCheck ? NO_TABLE_EVAL : tableEval(node.rawEval);

    // Step 10. The pruning of the whole node, in null-window nodes: reverse
    // futility, the null move, then ProbCut.
    if (!underCheck && !singularTest) {
        int32_t eval = refinedEval(node, entry);
        if (!node.pvNode && depth <= RFP_MAX_DEPTH && eval - RFP_MARGIN * (depth - node.improving) >= beta &&
            std::abs(beta) < MATE_BOUND)
            return (eval + beta) / 2;
        if (!node.pvNode && nullAllowed && depth >= NULL_MOVE_MIN_DEPTH && eval >= beta && piecesBesidesPawns(pos, s) &&
            nullMovePasses(st, beta, depth, eval))
            return beta;
        if (!node.pvNode && depth >= PROBCUT_MIN_DEPTH && std::abs(beta) < MATE_BOUND &&
            probCutPasses(st, node, beta, eval, entry))
            return beta;
        if (searchStopped(st)) return SCORE_INFINITE;
    }

    // Step 11. Without a table move a deep node is searched one ply
    // shallower: its order is poor, and it will come back.
    if (depth >= IIR_MIN_DEPTH && isEmpty(entry.move)) {
        --depth;
        --node.depth;
        --node.childDepth;
    }

    // Step 12. Singular extension: when every other move, searched at half
    // the depth, falls short of the table move's score by a margin, the
    // table move is searched a ply deeper. When even that lowered bound
    // fails high, more than one move beats beta and the node is cut; when
    // only the table move's own score beat beta, it is searched a ply
    // shallower.
    int tableMoveExtension = 0;
    if (!singularTest && st.itcount > 0 && st.itcount < SINGULAR_MAX_ROOT_DEPTHS * st.rootDepth &&
        depth >= SINGULAR_MIN_DEPTH && !isEmpty(entry.move) && entry.depth >= depth - SINGULAR_TABLE_PLIES &&
        (entry.type == BOUND_LOWER || entry.type == BOUND_EXACT) && std::abs(entry.score) < MATE_BOUND) {
        int32_t singularBeta = entry.score - SINGULAR_MARGIN_PER_PLY * depth;
        st.excluded[st.itcount] = entry.move;
        int32_t v = modernAlphaBeta(st, singularBeta - 1, singularBeta, (depth - 1) / 2, 0, node.cutNode);
        st.excluded[st.itcount] = NO_MOVE;
        if (searchStopped(st)) return SCORE_INFINITE;
        if (v < singularBeta) tableMoveExtension = 1;
        else if (singularBeta >= beta) return singularBeta;
        else if (entry.score >= beta) tableMoveExtension = -1;
    }

    // Step 13. Generate, the quiet moves left for the picker to score. The
    // children's killers are emptied: those of an earlier cousin's subtree
    // answer other positions.
    if (st.itcount + 1 < MAX_PLY) st.killers[st.itcount + 1][0] = st.killers[st.itcount + 1][1] = NO_MOVE;
    st.hashMove = entry.move;
    MoveList list;
    list.quietsDeferred = true;
    generateMoves(st, s, list);
    if (list.count == 0) return 0;

    // Step 14. The moves in the picker's order: late moves pruned (in every
    // kind of node but a root), the others searched by searchMove.
    Move best = NO_MOVE;
    int32_t bestScore = -SCORE_INFINITE;
    Move quiets[MAX_QUIETS_KEPT];
    int quietCount = 0, searched = 0;
    bool pruned = false;
    for (int i = 0; i < list.count; ++i) {
        pickBest(st, list, i);
        Move m = list.moves[i];
        if (singularTest && m == excluded) continue;
        bool quiet = isQuiet(pos, m);
        int pieceSquare = pieceSquareOf(pos, m);
        int32_t quietScore = quiet ? quietScoreOf(st, m, pieceSquare) : 0;
        if (i > 0 && (!node.pvNode || st.itcount > 0) && !underCheck && std::abs(alpha) < MATE_BOUND &&
            skipLateMove(st, m, quiet, quietScore, node, quietCount, alpha)) {
            pruned = true;
            continue;
        }
        st.moveStack[st.itcount] = m;
        st.pieceSquares[st.itcount] = static_cast<int16_t>(pieceSquare);
        makeMove(st, m);
        if (node.childDepth > 0) prefetchChild(st);
        // Illegal: the mover's king is attacked. Tested here, so that no
        // score a legal child returns can read as an illegal move.
        if (inCheck(st.pos, s)) {
            takeBack(st);
            continue;
        }
        int extension = m == entry.move ? tableMoveExtension : 0;
        int32_t v = searchMove(st, m, alpha, beta, node, searched, quiet, quietScore, extension);
        ++searched;
        takeBack(st);

        // A stopped search leaves nothing behind: the scores of its unwinding
        // lines prove no bound.
        if (searchStopped(st)) return SCORE_INFINITE;
        bestScore = std::max(bestScore, v);
        if (v > alpha) {
            alpha = v;
            best = m;
        }
        if (v >= beta) {
            ++st.cutoffCount[i];
            if (!singularTest) {
                hashStore(HashEntry{key, v, BOUND_LOWER, static_cast<int8_t>(depth), m, 0, storedEval}, st.itcount);
                if (correctionLearns(pos, underCheck, node.eval, m, v, BOUND_LOWER))
                    updateCorrection(st, node.rawEval, v, depth);
            }
            if (quiet && !searchStopped(st)) rewardQuietMove(st, m, quiets, quietCount, depth);
            return v;
        }
        if (quiet && quietCount < MAX_QUIETS_KEPT) quiets[quietCount++] = m;
    }

    // Step 15. No legal move searched: mate in check (nothing is pruned
    // there), else stalemate, unless pruning skipped the legal moves. A node
    // that left its only move out fails low.
    if (searched == 0) {
        if (singularTest) return alpha;
        if (underCheck) return matedScore(st);
        if (!(pruned && hasLegalMove(st, s))) return 0;
    }

    // Step 16. Store the result, unless a move was left out, and correct the
    // static score by it. The score is the best the moves reached, below
    // alpha where all failed low; alpha itself where pruning left a move out
    // (here that is every node with none searched).
    if (pruned && bestScore < alpha) bestScore = alpha;  // a pruned move might have reached it
    if (singularTest) return bestScore;
    int8_t type = isEmpty(best) ? BOUND_UPPER : BOUND_EXACT;
    hashStore(HashEntry{key, bestScore, type, static_cast<int8_t>(depth), best, 0, storedEval}, st.itcount);
    if (correctionLearns(pos, underCheck, node.eval, best, bestScore, type))
        updateCorrection(st, node.rawEval, bestScore, depth);
    return bestScore;
}

int32_t modernQuiesce(SearchState& st, int32_t alpha, int32_t beta) {
    const Position& pos = st.pos;
    Side s = pos.sideToMove;
    ++st.quiesceNodeCount;
    st.selDepth = std::max(st.selDepth, st.itcount);

    // Step 1. The table holds capture-search results too (at depth 0,
    // beneath every full-width entry), and the static score.
    bool useTable = !searchStopped(st);
    uint64_t key = 0;
    Move tableMove = NO_MOVE;
    int32_t raw = 0;
    bool rawKnown = false;
    if (useTable) {
        key = searchKey(pos);
        HashEntry entry = hashProbe(key, st.itcount);
        if (entry.type == BOUND_EXACT || (entry.type == BOUND_UPPER && entry.score <= alpha) ||
            (entry.type == BOUND_LOWER && entry.score >= beta))
            return entry.score;
        tableMove = entry.move;
        rawKnown = entry.eval != NO_TABLE_EVAL;
        raw = entry.eval;
    }
    int32_t alphaBefore = alpha;

    // Step 2. Stand pat on the whole evaluation of this node, corrected
    // (captures change mobility, threats and the attack on the kings).
    if (!rawKnown) raw = staticEval(st);
    int32_t stand = correctedScore(st, raw);
    if (stand >= beta) return stand;
    if (stand > alpha) alpha = stand;
    int32_t bestScore = stand;
    if (st.itcount >= SEARCH_PLY_LIMIT || !anyCapture(pos, s)) return stand;

    // Step 3. Captures: king, knights, pawns, rooks, bishops, queens; the
    // table move first.
    MoveList list;
    if (useTable) st.hashMove = tableMove;
    generateCaptures(st, s, list);
    if (list.count == 0) return stand;
    sortMoves(list);

    // Step 4. Try the captures that do not lose material and can reach
    // alpha. The scores were built with this node's table move: the
    // children's table moves must not change how they read.
    Move best = NO_MOVE;
    bool skipped = false;
    for (int i = 0; i < list.count; ++i) {
        Move m = list.moves[i];
        if (useTable) st.hashMove = tableMove;
        if (exchangeOfPicked(st, m, list.scores[i]) <= QUIESCE_SEE_FLOOR ||
            std::abs(PieceValue[pos.board[m.to]]) + stand < alpha) {
            skipped = true;
            continue;
        }
        makeMove(st, m);
        int32_t v = -modernQuiesce(st, -beta, -alpha);
        takeBack(st);
        if (useTable && searchStopped(st)) return alpha;  // an unwinding line proves nothing: store nothing
        bestScore = std::max(bestScore, v);
        if (v > alpha) {
            alpha = v;
            best = m;
        }
        if (v >= beta) {
            if (useTable) hashStore(HashEntry{key, v, BOUND_LOWER, 0, m, 0, tableEval(raw)}, st.itcount);
            return v;
        }
    }
    if (skipped && bestScore < alpha) bestScore = alpha;  // a skipped capture might have reached it
    if (useTable)
        hashStore(
            HashEntry{key, bestScore, bestScore > alphaBefore ? BOUND_EXACT : BOUND_UPPER, 0, best, 0, tableEval(raw)},
            st.itcount);
    return bestScore;
}
