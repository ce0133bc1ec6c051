#include "search/root.h"

#include <algorithm>
#include <iostream>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/ordering.h"
#include "search/control.h"
#include "search/search.h"
#include "search/tt.h"
#include "util/log.h"
#include "util/platform.h"

namespace {

constexpr int PV_MAX_MOVES = 10;

// Root move ordering between iterations: a move that was best scores
// SCORE_MATE + its index, above every other; any other move scores its
// subtree's share of the nodes counted before the iteration, from -32768
// (none) up, SHARE_SCALE per whole share.
constexpr double SHARE_SCALE = 65536;
constexpr double SHARE_BASE = -32768;

int32_t bestMoveOrder(int index) { return SCORE_MATE + index; }

int32_t shareOrder(int64_t subtreeNodes, int64_t earlierNodes, int index) {
    double share = static_cast<double>(subtreeNodes) / static_cast<double>(earlierNodes);
    return static_cast<int32_t>(std::min(share * SHARE_SCALE + SHARE_BASE, double(SCORE_MATE - index)));
}

// The principal variation: the root move, then the table moves while the
// entries are exact (the first inexact entry's move still counts). A table
// move that is not legal in its position (a key collision) ends the line.
// The moves are made on st and left made.
int collectPrincipalVariation(SearchState& st, Move first, Move* line) {
    int length = 0;
    line[length++] = first;
    makeMove(st, first);
    if (hashProbe(searchKey(st.pos), st.itcount).type == BOUND_EXACT) {
        while (length < PV_MAX_MOVES) {
            HashEntry entry = hashProbe(searchKey(st.pos), st.itcount);
            if (entry.type == BOUND_NONE || isEmpty(entry.move) || !isLegalMove(st, entry.move)) break;
            line[length++] = entry.move;
            makeMove(st, entry.move);
            if (entry.type != BOUND_EXACT) break;
        }
    }
    return length;
}

// The principal variation from the root in SAN, each move followed by a
// space; st is back at the root afterwards.
std::string principalVariationText(SearchState& st, Move first) {
    Position root = st.pos;
    Move line[PV_MAX_MOVES];
    int length = collectPrincipalVariation(st, first, line);
    setRoot(st, root);
    std::string text;
    for (int i = 0; i < length; ++i) {
        std::string san = moveToSan(st, line[i]);
        if (san[0] != '.') text += san + " ";
        makeMove(st, line[i]);
    }
    setRoot(st, root);
    return text;
}

// For each new best move at the root: the thinking line (from the second
// iteration on) and the log line.
void printThinking(SearchState& st, int iteration, int moveIndex, int32_t score, Move move) {
    int32_t elapsed = elapsedMillis(searchControl.thinkStart);
    int64_t nodes = st.nodeCount + st.quiesceNodeCount;
    if (iteration > 1) {
        std::cout << iteration << " " << score << " "
                  << " " << elapsed / 10 << " " << nodes << " " << smileyFor(score) << " "
                  << principalVariationText(st, move);
        endLine(std::cout);
    }
    logLine("SEARCH: ", iteration, ".", moveIndex, " ", score, " ", " ", static_cast<float>(elapsed) * 0.1f, " cs ",
            nodes, " ", moveToSan(st, move));
}

// The legal root moves in ordering-score order.
MoveList legalRootMoves(SearchState& st) {
    MoveList list = generateAllMoves(st);
    sortMoves(list);
    int i = 0;
    while (i < list.count) {
        if (keepsKingSafe(st, list.moves[i])) {
            ++i;
            continue;
        }
        if (i < list.count - 1) {
            list.moves[i] = list.moves[list.count - 1];
            list.scores[i] = list.scores[list.count - 1];
        }
        --list.count;
    }
    return list;
}

}  // namespace

const char* smileyFor(int32_t s) {
    if (s > MATE_STOP_BOUND) return ";-)";
    if (s > 500) return "8-D";
    if (s > 300) return "=D";
    if (s > 100) return "=)";
    if (s > 0) return ":-)";
    if (s > -50) return ":-|";
    if (s > -100) return ":-/";
    if (s > -200) return ":-(";
    if (s > -500) return "X-/";
    return "X-(";
}

Move rootSearch(SearchState& st, int maxDepth) {
    // Step 1. Set-up.
    if (maxDepth <= 0 || maxDepth > MAX_PLY) maxDepth = MAX_PLY;
    int32_t bestScore = 0;
    st.nodeCount = st.quiesceNodeCount = 0;
    int64_t startSeconds = calendarSeconds();
    Move best = NO_MOVE;
    std::fill(std::begin(st.cutoffCount), std::end(st.cutoffCount), 0);
    searchControl.rootSide = st.pos.sideToMove;
    st.completedIteration = 0;

    // Step 2. The legal root moves.
    MoveList root = legalRootMoves(st);
    if (root.count == 0) {
        EngineLog << "ROOT: No moves!";
        return best;
    }
    searchControl.searchRunning = 1;
    int32_t stopBound = searchControl.infiniteSearch ? SCORE_INFINITE : MATE_STOP_BOUND;

    // Step 3. Iterative deepening.
    for (int iteration = 1; iteration <= maxDepth; ++iteration) {
        if (!searchControl.searchRunning || std::abs(bestScore) >= stopBound) break;
        bestScore = -SCORE_INFINITE;
        int64_t earlierNodes = std::max<int64_t>(st.nodeCount, 1);
        int depth = iteration - 1;
        std::cout << "----------------------------------- (" << depth << "ply) | "
                  << static_cast<double>(calendarSeconds() - startSeconds) << "s | " << st.nodeCount << "/"
                  << st.quiesceNodeCount << " nodes\n";

        // Step 4. Every root move; a null-window success makes the move best at once.
        for (int i = 0; i < root.count && searchControl.searchRunning; ++i) {
            Move m = root.moves[i];
            int64_t nodesBefore = st.nodeCount;
            makeMove(st, m);
            int32_t v = 0;
            if (i > 0) {
                v = -alphaBeta(st, -bestScore - 1, -bestScore, depth, 1);
                if (v > bestScore && searchControl.searchRunning) {
                    best = m;
                    takeBack(st);
                    printThinking(st, iteration, i, v, m);
                    makeMove(st, m);
                }
            }
            if (i == 0 || v > bestScore) v = -alphaBeta(st, -SCORE_INFINITE, -bestScore, depth, 1);
            takeBack(st);

            // Step 5. Keep the best move, and order the moves for the next iteration.
            if (v > bestScore && searchControl.searchRunning) {
                best = m;
                bestScore = v;
                root.scores[i] = bestMoveOrder(i);
                printThinking(st, iteration, i, v, m);
            } else {
                root.scores[i] = shareOrder(st.nodeCount - nodesBefore, earlierNodes, i);
            }
        }

        if (searchControl.searchRunning) st.completedIteration = iteration;

        // Step 6. The next iteration starts with the moves that were best.
        sortMoves(root);
    }
    return best;
}
