#include "shell/console.h"

#include <iostream>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/perft.h"
#include "board/position.h"
#include "search/bench.h"
#include "search/control.h"
#include "search/epd.h"
#include "search/search.h"
#include "util/log.h"
#include "shell/notation.h"
#include "util/platform.h"
#include "shell/protocol.h"

namespace {

// Runs a utility that sets up positions of its own, then restores the
// working position.
template <typename Utility>
void keepingWorkingPosition(Utility utility) {
    Position saved = pos;
    int32_t savedPly = itcount;
    utility();
    pos = saved;
    itcount = savedPly;
}

// Runs a utility on the game position.
template <typename Utility>
void onGamePosition(Utility utility) {
    keepingWorkingPosition([&utility] {
        pos = gamePosition;
        itcount = 0;
        utility();
    });
}

void printSpeed(int64_t nodes, int32_t millis) {
    std::cout << "Nodes searched: " << nodes << "\n";
    std::cout << "Time: " << millis << " ms\n";
    std::cout << "Nodes/second: " << (millis > 0 ? nodes * 1000 / millis : nodes) << "\n";
}

}  // namespace

void runPerftCommand(int32_t depth) {
    // The board keeps MAX_PLY positions of a line.
    if (depth < 1 || depth >= MAX_PLY) {
        std::cout << "Error (perft depth 1 to " << MAX_PLY - 1 << "): " << depth;
        endLine(std::cout);
        return;
    }
    onGamePosition([depth] {
        int32_t start = nowMillis();
        uint64_t total = 0;
        MoveList list = generateAllMoves();
        Side mover = pos.sideToMove;
        for (int i = 0; i < list.count; ++i) {
            makeMove(list.moves[i]);
            bool legal = !inCheck(mover);
            uint64_t leaves = legal ? perft(depth - 1) : 0;
            takeBack();
            if (!legal) continue;
            std::string text = moveToCoordinates(list.moves[i]);
            if (text.back() == ' ') text.pop_back();
            std::cout << text << ": " << leaves << "\n";
            total += leaves;
        }
        printSpeed(static_cast<int64_t>(total), elapsedMillis(start));
    });
}

void runBenchCommand(int32_t depth) {
    if (depth < 0 || depth > MAX_PLY) {
        std::cout << "Error (bench depth 1 to " << MAX_PLY << "): " << depth;
        endLine(std::cout);
        return;
    }
    BenchResult result = bench(depth);
    printSpeed(result.nodes, result.millis);
}

void runEvalCommand() {
    onGamePosition([] {
        int32_t savedRoot = rootSide;
        bool polling = inputPollingEnabled;
        rootSide = WHITE;
        inputPollingEnabled = false;
        pos.sideToMove = WHITE;
        std::cout << "Evaluation: " << evaluateConfigured() << "\n";
        rootSide = savedRoot;
        inputPollingEnabled = polling;
    });
}

void runEpdCommand(const std::string& fileName, int32_t seconds) {
    keepingWorkingPosition([&] {
        EpdSuite suite;
        if (!loadSuite(suite, fileName)) return;
        runSuite(suite, seconds);
        if (!quitRequested) reportSuite(suite);
    });
}
