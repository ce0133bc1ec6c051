#include "search/threads.h"

#include "board/movegen.h"
#include "board/notation.h"
#include "helpers.h"
#include "search/root.h"
#include "search/search_fixture.h"
#include "util/platform.h"

namespace {

// Search threads for as long as it lives; one thread again afterwards.
struct ThreadsGuard {
    explicit ThreadsGuard(int count) { setThreadCount(count); }
    ~ThreadsGuard() { setThreadCount(1); }
};

}  // namespace

// The root search with helpers finds what it finds alone, in both styles,
// and the helpers' nodes count.
struct ThreadedStyles : StyledSearchTest {};

TEST_P(ThreadedStyles, ThreadedSearchFindsMates) {
    ThreadsGuard threads(3);
    ASSERT_EQ(threadCount(), 3);
    struct {
        const char* fen;
        int depth;
        const char* move;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1", 2, "a1a8"},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10", 4, "d5f6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        setup(st, c.fen);
        hashClear();
        CapturedOutput out;
        EXPECT_EQ(moveToCoordinates(rootSearch(st, c.depth)), c.move);
        EXPECT_EQ(st.itcount, 0);
    }
    // On a loaded machine the helpers may not get a processor before a
    // shallow search ends; a deeper one gives them the time to count.
    setup(st, INITIAL_FEN);
    CapturedOutput out;
    for (int depth = 7;; ++depth) {
        rootSearch(st, depth);
        if (helperNodes() > 0 || depth == 12) break;
    }
    EXPECT_GT(helperNodes(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothStyles, ThreadedStyles, ::testing::Values(STYLE_CLASSIC, STYLE_MODERN), styleName);

// Many searches, stopped by their depth or by the clock, with the number of
// threads changing between them: each returns a legal move, and none hangs.
TEST_F(SearchTest, RepeatedThreadedSearches) {
    ThreadsGuard threads(2);
    const char* fens[] = {INITIAL_FEN, KIWIPETE_FEN, "8/8/8/8/8/8/6k1/4K2R w K - 0 1"};
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        if (round % 10 == 9) setThreadCount(1 + round % 4);
        setup(st, fens[round % 3]);
        CapturedOutput out;
        searchControl.thinkStart = nowMillis();
        searchControl.thinkBudget = round % 2 ? 20 : 0;  // a clock that stops mid-iteration, or none
        Move best = rootSearch(st, round % 2 ? 0 : 4);
        EXPECT_TRUE(isLegalMove(st, best));
    }
}
