#include "search/bench.h"

#include <memory>

#include "board/fen.h"
#include "board/state.h"
#include "search/control.h"
#include "search/root.h"
#include "search/threads.h"
#include "search/tt.h"
#include "util/platform.h"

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

}  // namespace

BenchResult bench(int depth) {
    if (depth <= 0) depth = BENCH_DEFAULT_DEPTH;
    // A state, a game and a table of the bench's own; no clock, no input.
    auto game = std::make_unique<GameRecord>();
    game->gamePly = game->lastCaptureIndex = BENCH_GAME_PLY;
    auto st = std::make_unique<SearchState>();
    st->game = game.get();
    TableGuard ownTable(hashEntriesFor(BENCH_HASH_MB));
    SearchControlGuard controlGuard;
    searchControl.inputDuty = nullptr;
    searchControl.thinkBudget = 0;
    searchControl.infiniteSearch = 0;
    searchControl.reporter = nullptr;  // the bench's searches report nothing
    int64_t nodes = 0;
    int32_t start = nowMillis();
    for (const char* fen : BenchPositions) {
        setupFromFen(st->pos, fen);
        game->gamePosition = st->pos;
        st->itcount = 0;
        searchControl.thinkStart = nowMillis();
        rootSearch(*st, depth);
        nodes += st->nodeCount + st->quiesceNodeCount + helperNodes();
    }
    int32_t millis = elapsedMillis(start);
    return BenchResult{nodes, millis};
}
