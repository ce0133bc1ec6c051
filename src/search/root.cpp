#include "search/root.h"

#include <algorithm>
#include <iostream>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "search/control.h"
#include "search/ordering.h"
#include "search/search.h"
#include "search/tt.h"
#include "util/log.h"
#include "shell/notation.h"
#include "util/platform.h"
#include "shell/protocol.h"

int32_t completedIteration = 0;

namespace {

constexpr int PV_MAX_MOVES = 10;

// The principal variation: the root move, then the table moves while the
// entries are exact (the first inexact entry's move still counts). A table
// move that is not legal in its position (a key collision) ends the line.
int collectPrincipalVariation(Move first, Move* line) {
    int length = 0;
    line[length++] = first;
    makeMove(first);
    if (hashProbe(searchKey(pos), itcount).type == BOUND_EXACT) {
        while (length < PV_MAX_MOVES) {
            HashEntry entry = hashProbe(searchKey(pos), itcount);
            if (entry.type == BOUND_NONE || isEmpty(entry.move) || !isLegalMove(entry.move)) break;
            line[length++] = entry.move;
            makeMove(entry.move);
            if (entry.type != BOUND_EXACT) break;
        }
    }
    return length;
}

// For each new best move at the root: the thinking line (from the second
// iteration on) and the log line.
void printThinking(int iteration, int moveIndex, int32_t score, Move move) {
    int32_t elapsed = elapsedMillis(thinkStart);
    if (iteration > 1) {
        std::cout << iteration << " " << score << " " << " " << elapsed / 10 << " " << nodeCount + quiesceNodeCount
                  << " " << smileyFor(score) << " ";
        Position root = pos;
        Move line[PV_MAX_MOVES];
        int length = collectPrincipalVariation(move, line);
        pos = root;
        itcount = 0;
        std::string text;
        for (int i = 0; i < length; ++i) {
            std::string san = moveToSan(line[i]);
            if (san[0] != '.') text += san + " ";
            makeMove(line[i]);
        }
        pos = root;
        itcount = 0;
        std::cout << text;
        endLine(std::cout);
    }
    EngineLog << "SEARCH: " << iteration << "." << moveIndex << " " << score << " " << " "
              << static_cast<float>(elapsed) * 0.1f << " cs " << nodeCount + quiesceNodeCount << " "
              << moveToSan(move);
    endLine(EngineLog);
}

// The legal root moves in ordering-score order.
MoveList legalRootMoves() {
    MoveList list;
    Side s = pos.sideToMove;
    generateMoves(s, list);
    sortMoves(list);
    int i = 0;
    while (i < list.count) {
        makeMove(list.moves[i]);
        bool illegal = inCheck(s);
        takeBack();
        if (!illegal) {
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
    if (s > 32500) return ";-)";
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

Move rootSearch(int maxDepth) {
    // Step 1. Set-up.
    if (maxDepth <= 0 || maxDepth > MAX_PLY) maxDepth = MAX_PLY;
    int32_t bestScore = 0;
    nodeCount = quiesceNodeCount = 0;
    int64_t startSeconds = calendarSeconds();
    Move best = NO_MOVE;
    std::fill(std::begin(cutoffCount), std::end(cutoffCount), 0);
    rootSide = pos.sideToMove;
    completedIteration = 0;

    // Step 2. The legal root moves.
    MoveList root = legalRootMoves();
    if (root.count == 0) {
        EngineLog << "ROOT: No moves!";
        return best;
    }
    searchRunning = 1;
    int32_t stopBound = analyzeMode || infiniteSearch ? SCORE_INFINITE : MATE_STOP_BOUND;

    // Step 3. Iterative deepening.
    for (int iteration = 1; iteration <= maxDepth; ++iteration) {
        if (!searchRunning || std::abs(bestScore) >= stopBound) break;
        bestScore = -SCORE_INFINITE;
        int64_t rate = std::max<int64_t>(nodeCount, 1);
        int depth = iteration - 1;
        std::cout << "----------------------------------- (" << depth << "ply) | "
                  << static_cast<double>(calendarSeconds() - startSeconds) << "s | " << nodeCount << "/"
                  << quiesceNodeCount << " nodes\n";

        // Step 4. Every root move; a null-window success makes the move best at once.
        for (int i = 0; i < root.count && searchRunning; ++i) {
            Move m = root.moves[i];
            int64_t nodesBefore = nodeCount;
            makeMove(m);
            int32_t v = 0;
            if (i > 0) {
                v = -alphaBeta(-bestScore - 1, -bestScore, depth, 1);
                if (v > bestScore && searchRunning) {
                    best = m;
                    takeBack();
                    printThinking(iteration, i, v, m);
                    makeMove(m);
                }
            }
            if (i == 0 || v > bestScore) v = -alphaBeta(-SCORE_INFINITE, -bestScore, depth, 1);
            takeBack();
            if (v > bestScore && searchRunning) {
                best = m;
                bestScore = v;
                root.scores[i] = SCORE_MATE + i;
                printThinking(iteration, i, v, m);
            } else {
                double share = static_cast<double>(nodeCount - nodesBefore) / static_cast<double>(rate);
                root.scores[i] = static_cast<int32_t>(std::min(share * 65536 - 32768, double(SCORE_MATE - i)));
            }
        }

        if (searchRunning) completedIteration = iteration;

        // Step 5. The next iteration starts with the moves that were best.
        sortMoves(root);
    }
    return best;
}
