#include "search/bench.h"

#include <algorithm>
#include <iostream>
#include <streambuf>

#include "board/position.h"
#include "search/control.h"
#include "search/ordering.h"
#include "search/root.h"
#include "search/search.h"
#include "search/tt.h"
#include "util/log.h"
#include "shell/fen.h"
#include "util/platform.h"
#include "shell/protocol.h"

namespace {

// Openings, middlegames with tactics, endgames and a mate.
const char* const BenchPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r2q1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9",
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/4k3/8/2R5/5K2/8/3r4 w - - 0 1",
    "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
    "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10",  // mate in two
};

// The game plies the bench pretends have been played: far enough for
// repetitions on the search path to count and for the middlegame terms.
constexpr int32_t BENCH_GAME_PLY = 20;

struct NullBuffer : std::streambuf {
    int overflow(int c) override { return c; }
};

// Everything a bench run changes, saved before and put back after.
struct SavedState {
    Position position = pos, game = gamePosition;
    int32_t plies = gamePly, lastCapture = lastCaptureIndex, ply = itcount;
    int32_t running = searchRunning, start = thinkStart, budget = thinkBudget, side = rootSide;
    int32_t infinite = infiniteSearch, analyze = analyzeMode;
    bool polling = inputPollingEnabled;
    Move tableMove = hashMove;
    Move killerMoves[MAX_PLY][2];
    HashEntry* table = hashTable;
    uint64_t tableSize = hashTableSize;
    double divisor = hashDivisor;

    SavedState() { std::copy(&killers[0][0], &killers[0][0] + 2 * MAX_PLY, &killerMoves[0][0]); }
    ~SavedState() {
        hashRelease();
        hashTable = table;
        hashTableSize = tableSize;
        hashDivisor = divisor;
        std::copy(&killerMoves[0][0], &killerMoves[0][0] + 2 * MAX_PLY, &killers[0][0]);
        hashMove = tableMove;
        pos = position;
        gamePosition = game;
        gamePly = plies;
        lastCaptureIndex = lastCapture;
        itcount = ply;
        searchRunning = running;
        thinkStart = start;
        thinkBudget = budget;
        rootSide = side;
        infiniteSearch = infinite;
        analyzeMode = analyze;
        inputPollingEnabled = polling;
    }
};

}  // namespace

BenchResult bench(int depth) {
    if (depth <= 0) depth = BENCH_DEFAULT_DEPTH;
    SavedState saved;
    hashTable = nullptr;  // the game's table stays with `saved`
    hashTableSize = 0;
    hashInit(hashEntriesFor(BENCH_HASH_MB));
    for (auto& pair : killers) pair[0] = pair[1] = NO_MOVE;
    hashMove = NO_MOVE;
    inputPollingEnabled = false;
    thinkBudget = 0;
    infiniteSearch = analyzeMode = 0;

    // The thinking lines of the bench searches are not shown.
    NullBuffer nothing;
    std::streambuf* console = std::cout.rdbuf(&nothing);
    int64_t nodes = 0;
    int32_t start = nowMillis();
    for (const char* fen : BenchPositions) {
        setupFromFen(fen);
        gamePosition = pos;
        gamePly = lastCaptureIndex = BENCH_GAME_PLY;
        itcount = 0;
        thinkStart = nowMillis();
        rootSearch(depth);
        nodes += nodeCount + quiesceNodeCount;
    }
    int32_t millis = elapsedMillis(start);
    std::cout.rdbuf(console);
    return BenchResult{nodes, millis};
}
