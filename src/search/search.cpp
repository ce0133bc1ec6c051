/*
 * Routes each search call to the classic or modern code by the style stored in the thread's state,
 * so prepareSearch must run before alphaBeta or quiesce. The duty functions lend the position to
 * periodic work with White to move, then put the real side back. The repetition test compares
 * search keys, first along the current line, then in the game record.
 */
#include "search/search.h"

#include "eval/evaluate.h"
#include "search/classic.h"
#include "search/control.h"
#include "search/correction.h"
#include "search/history.h"
#include "search/modern.h"
#include "search/movepick.h"
#include "search/node.h"
#include "search/threads.h"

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
    // Only empty tables are cleared, so what earlier modern searches stored carries over.
    if (st.continuation.empty()) clearContinuation(st);
    if (st.pawnCorrection.empty()) clearCorrection(st);
    st.staticEvals[0] = NO_EVAL;  // the root's is unknown: its grandchildren count as not improving
}

int32_t alphaBeta(SearchState& st, int32_t alpha, int32_t beta, int depth, int nullAllowed, bool cutNode) {
    return st.modernSearch ? modernAlphaBeta(st, alpha, beta, depth, nullAllowed, cutNode)
                           : classicAlphaBeta(st, alpha, beta, depth, nullAllowed);
}

int32_t quiesce(SearchState& st, int32_t alpha, int32_t beta) {
    return st.modernSearch ? modernQuiesce(st, alpha, beta) : classicQuiesce(st, alpha, beta);
}

void horizonDuties(SearchState& st) {
    Position& pos = st.pos;
    Side saved = pos.sideToMove;
    pos.sideToMove = WHITE;
    if (st.threadIndex == 0) runDuties(st);
    else helperDuties(st);
    // The search resumes on this same position, so the side must be restored.
    pos.sideToMove = saved;
}

void treeDuties(SearchState& st) {
    if (st.threadIndex != 0) return;
    Position& pos = st.pos;
    Side saved = pos.sideToMove;
    pos.sideToMove = WHITE;
    watchDuties();
    pos.sideToMove = saved;
}

bool isRepetition(const SearchState& st, int32_t plies) {
    constexpr int32_t MIN_PLIES = 6;       // no repetition is looked for earlier in a game
    constexpr int32_t SEARCH_WINDOW = 10;  // game moves looked at while a search runs
    if (plies < MIN_PLIES) return false;
    uint64_t key = searchKey(st.pos);
    // A helper thread counts as searching whatever searchRunning says.
    bool searching = st.threadIndex > 0 || searchControl.searchRunning;
    if (searching && st.itcount > 0) {
        // One match on the path is enough, while game positions need two.
        for (int j = st.itcount - 1; j >= 0; --j)
            if (st.pathKeys[j] == key) return true;
    }
    const GameRecord& game = *st.game;
    // With plies and gamePly both 30 and the last capture at 24, lo rises from 20 to 24 and
    // indices 29 down to 24 are scanned. With plies 6, lo may be -4, hence the loop's j >= 0 test.
    int32_t lo = searching ? plies - SEARCH_WINDOW : 0;
    if (lo < game.lastCaptureIndex) lo = game.lastCaptureIndex;
    // gameHistory[gamePly] is not written in this game: never look at it.
    int32_t hi = plies < game.gamePly ? plies : game.gamePly - 1;
    int count = 0;
    for (int32_t j = hi; j >= lo && j >= 0; --j)
        if (searchKey(game.gameHistory[j]) == key) ++count;
    return count >= 2;
}
