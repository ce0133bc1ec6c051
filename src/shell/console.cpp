#include "shell/console.h"

#include <iostream>

#include "board/perft.h"
#include "eval/evaluate.h"
#include "search/bench.h"
#include "search/control.h"
#include "search/tunable.h"
#include "shell/epd.h"
#include "shell/protocol.h"
#include "shell/thinking.h"
#include "util/log.h"
#include "util/messages.h"
#include "util/platform.h"

namespace {

// A working state of its own on the game position.
SearchState onGamePosition() {
    SearchState st;
    st.game = &game;
    setRoot(st, game.gamePosition);
    return st;
}

void printSpeed(int64_t nodes, int32_t millis) {
    std::cout << "Nodes searched: " << nodes << "\n";
    std::cout << "Time: " << millis << " ms\n";
    std::cout << "Nodes/second: " << nodesPerSecond(nodes, millis) << "\n";
}

}  // namespace

bool runPerftCommand(int32_t depth, std::ostream& errors) {
    // The board keeps MAX_PLY positions of a line.
    if (depth < 1 || depth >= MAX_PLY) {
        errors << "Error (perft depth 1 to " << MAX_PLY - 1 << "): " << depth;
        endLine(errors);
        return false;
    }
    SearchState st = onGamePosition();
    int32_t start = nowMillis();
    uint64_t total = perftDivide(st, depth, std::cout);
    printSpeed(static_cast<int64_t>(total), elapsedMillis(start));
    return true;
}

bool runBenchCommand(int32_t depth, std::ostream& errors) {
    if (depth < 0 || depth > MAX_PLY) {
        errors << "Error (bench depth 1 to " << MAX_PLY << "): " << depth;
        endLine(errors);
        return false;
    }
    BenchResult result = bench(depth);
    printSpeed(result.nodes, result.millis);
    // The total once more, last, in the form test frameworks read.
    std::cout << result.nodes << " nodes " << nodesPerSecond(result.nodes, result.millis) << " nps\n";
    return true;
}

void runEvalCommand() {
    Position pos = game.gamePosition;
    pos.sideToMove = WHITE;
    std::cout << "Evaluation: " << evaluateConfigured(pos, game.gamePly, WHITE) << "\n";
}

std::string runSpsaCommand() {
    if (!tunable::TUNING_BUILD) {
        std::string why =
            "spsa: this build has no tunable constants; the tuning build has them"
            " (cmake --preset tunable)";
        tellUser(MessageKind::Error, why);
        return why;
    }
    tunable::writeSpsaInput(std::cout);
    std::cout.flush();
    return "";
}

// The suite searches on the working state, as the game's searches do (their
// killers carry over), and puts its position back afterwards.
int runEpdCommand(const std::string& fileName, int32_t seconds, std::ostream& errors) {
    PositionGuard working{mainState};
    EpdSuite suite;
    if (!loadSuite(mainState, suite, fileName, errors)) return -1;
    runSuite(mainState, suite, seconds);
    if (!protocol.quitRequested) reportSuite(mainState, suite);
    return suite.positionCount;
}
