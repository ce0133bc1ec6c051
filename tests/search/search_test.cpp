#include "search/search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/ordering.h"
#include "helpers.h"
#include "search/root.h"
#include "search/search_fixture.h"
#include "search/tt.h"
#include "search/tunable.h"

TEST_P(StyledSearchTest, MatedSideScoresItsPly) {
    setup(st, "R5k1/5ppp/8/8/8/8/8/4K3 b - - 0 1");
    st.itcount = 1;  // as a child of the root
    for (int depth : {0, 1, 3}) EXPECT_EQ(alphaBeta(st, -SCORE_INFINITE, SCORE_INFINITE, depth, 1), 1 - SCORE_MATE);
    st.itcount = 0;
}

TEST_P(StyledSearchTest, FindsMates) {
    struct {
        const char* fen;
        int depth;
        int32_t score;
        const char* move;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1", 2, SCORE_MATE - 1, "a1a8"},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10", 4, SCORE_MATE - 3, "d5f6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        setup(st, c.fen);
        EXPECT_EQ(alphaBeta(st, -SCORE_INFINITE, SCORE_INFINITE, c.depth - 1, 1), c.score);
        hashClear();
        Move best = rootSearch(st, c.depth);
        EXPECT_EQ(moveToCoordinates(best), c.move);
        EXPECT_EQ(st.itcount, 0);
    }
}

TEST_P(StyledSearchTest, StalemateIsADraw) {
    setup(st, "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(alphaBeta(st, -SCORE_INFINITE, SCORE_INFINITE, 1, 1), 0);
    EXPECT_EQ(alphaBeta(st, -SCORE_INFINITE, SCORE_INFINITE, 3, 1), 0);
}

TEST_F(SearchTest, IllegalChildAndStoppedSearch) {
    setup(st, "4k3/8/8/8/8/8/4r3/4K3 b - - 0 1");  // White, not to move, is in check
    EXPECT_EQ(alphaBeta(st, -SCORE_INFINITE, SCORE_INFINITE, 2, 1), -SCORE_ILLEGAL);
    setup(st, INITIAL_FEN);
    searchControl.searchRunning = 0;
    st.nodeCount = 0;
    EXPECT_EQ(alphaBeta(st, -100, 100, 3, 1), SCORE_INFINITE);
    EXPECT_EQ(st.nodeCount, 0);
}

TEST_P(StyledSearchTest, RepetitionOnThePathButNotOnceInTheGame) {
    setup(st, "4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    record.gamePly = record.lastCaptureIndex = 8;
    st.itcount = 1;
    st.pathKeys[0] = searchKey(st.pos);
    EXPECT_TRUE(isRepetition(st, record.gamePly));
    EXPECT_EQ(alphaBeta(st, -100, 100, 2, 1), 0);

    // Once earlier in the game record is not enough; twice is.
    st.pathKeys[0] = 0;
    record.gamePly = 8;
    record.lastCaptureIndex = 0;
    for (int j = 0; j < 8; ++j) record.gameHistory[j] = Position{};
    record.gameHistory[5].hashKey = st.pos.hashKey;
    EXPECT_FALSE(isRepetition(st, record.gamePly));
    record.gameHistory[3].hashKey = st.pos.hashKey;
    EXPECT_TRUE(isRepetition(st, record.gamePly));
    record.lastCaptureIndex = 4;  // a capture ends the window
    EXPECT_FALSE(isRepetition(st, record.gamePly));
    record.gamePly = 5;  // too early in the game
    EXPECT_FALSE(isRepetition(st, record.gamePly));
    st.itcount = 0;
}

// A search stopped in the middle leaves the table as it was at the stop:
// the lines that unwind have proved nothing worth keeping.
namespace {

std::vector<uint64_t> tableWords() {
    std::vector<uint64_t> words;
    for (uint64_t i = 0; i < hashTableSize; ++i)
        for (const auto* w : {&hashTable[i].check, &hashTable[i].data, &hashTable[i].flags}) words.push_back(w->load());
    return words;
}

int dutyCalls = 0;
int stopAtCall = 0;
std::vector<uint64_t> atStop;

}  // namespace

TEST_P(StyledSearchTest, AStoppedSearchStoresNothing) {
    setup(st, "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9");
    for (int stopAt : {300, 5000}) {
        SCOPED_TRACE(stopAt);
        hashClear();
        dutyCalls = 0;
        searchControl.inputDuty = [] {
            if (++dutyCalls != stopAtCall) return;
            searchControl.searchRunning = 0;
            atStop = tableWords();
        };
        stopAtCall = stopAt;
        rootSearch(st, 0);
        ASSERT_GE(dutyCalls, stopAt);
        EXPECT_TRUE(tableWords() == atStop);
    }
}

// Pondering: a search that thinks until it is stopped, turned into the real
// one by "ponderhit" (the input duty clears infiniteSearch, as the UCI shell
// does). Mate in four for White, which both styles find in a few iterations;
// past that point the lines seldom reach the horizon.
namespace {

constexpr const char* PONDER_MATE_FEN = "8/1R3Nk1/8/2p2K2/8/3p4/5P2/8 w - - 0 1";
const SearchState* watched = nullptr;
int hitIteration = 0;
int64_t lastDutyNodes = 0;
int64_t widestDutyGap = 0;

int64_t watchedNodes() { return watched->nodeCount + watched->quiesceNodeCount; }

}  // namespace

// Once the ponder search has its mate, "ponderhit" ends the deepening at the
// next iteration, as a search started then would end it, instead of leaving
// it to deepen until the clock stops it.
TEST_P(StyledSearchTest, APonderhitSettlesOnTheMateFound) {
    setup(st, PONDER_MATE_FEN);
    watched = &st;
    hitIteration = 0;
    searchControl.infiniteSearch = 1;
    searchControl.inputDuty = [] {
        if (hitIteration > 0 || watched->rootScore <= MATE_STOP_BOUND) return;
        hitIteration = watched->completedIteration;
        searchControl.infiniteSearch = 0;
    };
    // Without a clock, only the node limit would end a search that deepens on.
    constexpr int64_t NODE_LIMIT = 1'000'000;
    searchControl.nodeLimit = NODE_LIMIT;
    rootSearch(st, MAX_PLY);
    ASSERT_GT(hitIteration, 0);
    EXPECT_GT(st.rootScore, MATE_STOP_BOUND);
    EXPECT_LE(st.completedIteration, hitIteration + 1);
    EXPECT_LT(watchedNodes(), NODE_LIMIT / 2);
}

// The modern search hears its input and keeps its clock at every node, not
// only at the horizon: deep in a ponder search on a found mate, where
// nearly every line is pruned before the horizon, the nodes between two
// duty calls stay few (a single capture search at most), so "stop" and
// "ponderhit" are read, and the hard limit is seen, within a few nodes.
TEST_F(SearchTest, TheModernSearchWatchesItsInputInsideTheTree) {
    constexpr int64_t MOST_NODES_UNWATCHED = 64;
    SettingsGuard settingsGuard;
    mutableSettings().style = STYLE_MODERN;
    mutableSettings().flavor = FLAVOUR_FITTED;
    prepareSearch(st, true);
    hashNewSearch(true);
    setup(st, PONDER_MATE_FEN);
    watched = &st;
    lastDutyNodes = widestDutyGap = 0;
    searchControl.infiniteSearch = 1;
    searchControl.inputDuty = [] {
        widestDutyGap = std::max(widestDutyGap, watchedNodes() - lastDutyNodes);
        lastDutyNodes = watchedNodes();
    };
    rootSearch(st, MAX_PLY);
    EXPECT_EQ(st.completedIteration, MAX_PLY);
    EXPECT_GT(st.rootScore, MATE_STOP_BOUND);
    EXPECT_LE(widestDutyGap, MOST_NODES_UNWATCHED) << "of " << watchedNodes() << " nodes";
}

// The modern search trusts a table bound only in a node with a null window;
// with an open window it searches on, so that its line gets reported.
TEST_F(SearchTest, ModernTableCutsOnlyNullWindows) {
    setup(st, "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9");
    prepareSearch(st, true);
    hashNewSearch(true);
    hashStore({searchKey(st.pos), 777, BOUND_EXACT, 20, NO_MOVE}, 0);
    st.nodeCount = 0;
    EXPECT_EQ(alphaBeta(st, 776, 777, 3, 1), 777);
    EXPECT_EQ(st.nodeCount, 1);
    EXPECT_LT(alphaBeta(st, -SCORE_INFINITE, SCORE_INFINITE, 3, 1), 777);
    EXPECT_GT(st.nodeCount, 1);
}

// A node that leaves its only legal move out (to test whether that move is
// singular) fails low: it is neither mate nor stalemate.
TEST_F(SearchTest, LeavingTheOnlyMoveOutFailsLow) {
    for (const char* fen : {"7k/8/8/8/8/8/6r1/K7 w - - 0 1", "k7/8/8/8/8/8/1r6/K7 w - - 0 1"}) {
        SCOPED_TRACE(fen);
        setup(st, fen);
        prepareSearch(st, true);
        MoveList list = generateAllMoves(st);
        Move only = NO_MOVE;
        for (int i = 0; i < list.count; ++i) {
            makeMove(st, list.moves[i]);
            if (!inCheck(st.pos, WHITE)) only = list.moves[i];
            takeBack(st);
        }
        ASSERT_FALSE(isEmpty(only));
        st.excluded[0] = only;
        EXPECT_EQ(alphaBeta(st, -50, -49, 3, 0), -50);
        st.excluded[0] = NO_MOVE;
    }
}

// The modern capture search keeps its results in the table at depth 0,
// with the capture that raised alpha, and answers from an entry that holds.
TEST_F(SearchTest, ModernCaptureSearchUsesTheTable) {
    setup(st, "4k3/8/8/3r4/4P3/8/8/4K3 w - - 0 1");
    prepareSearch(st, true);
    hashNewSearch(true);
    uint64_t key = searchKey(st.pos);
    int32_t score = quiesce(st, -SCORE_INFINITE, SCORE_INFINITE);
    HashEntry entry = hashProbe(key, 0);
    EXPECT_EQ(entry.type, BOUND_EXACT);
    EXPECT_EQ(entry.depth, 0);
    EXPECT_EQ(entry.score, score);
    EXPECT_EQ(moveToCoordinates(entry.move), "e4d5");
    hashStore({key, 1234, BOUND_LOWER, 0, entry.move}, 0);
    EXPECT_EQ(quiesce(st, -SCORE_INFINITE, 1000), 1234);  // the bound itself: the capture search fails soft
    st.quiesceNodeCount = 0;
    EXPECT_EQ(quiesce(st, -SCORE_INFINITE, 2000), score);
    EXPECT_GT(st.quiesceNodeCount, 1);  // a bound that does not hold is searched again
}

// A legal move may score exactly SCORE_ILLEGAL, the score an illegal child
// returns: it still counts. Here every position evaluates so for White.
TEST_F(SearchTest, ModernMoveScoringTheIllegalScore) {
    setup(st, INITIAL_FEN);
    prepareSearch(st, true);
    st.whiteEvaluation = [](SearchState&) { return SCORE_ILLEGAL; };
    for (int depth : {1, 2, 3}) {
        SCOPED_TRACE(depth);
        hashClear();
        EXPECT_EQ(alphaBeta(st, -SCORE_INFINITE, SCORE_INFINITE, depth, 1), SCORE_ILLEGAL);
        EXPECT_EQ(alphaBeta(st, SCORE_ILLEGAL - 1, SCORE_ILLEGAL, depth, 1), SCORE_ILLEGAL);
    }
}

// A check given at the last ply is answered by evasions, not by a capture
// search standing pat in check: the fork that wins the queen counts.
TEST_F(SearchTest, ModernAnswersACheckAtTheHorizon) {
    setup(st, "q3k3/8/8/3N4/8/8/8/4K3 w - - 0 1");
    prepareSearch(st, true);
    int32_t best = -SCORE_INFINITE;
    MoveList list = generateAllMoves(st);
    for (int i = 0; i < list.count; ++i) {
        makeMove(st, list.moves[i]);
        if (!inCheck(st.pos, WHITE)) best = std::max(best, -alphaBeta(st, -SCORE_INFINITE, SCORE_INFINITE, 0, 1));
        takeBack(st);
    }
    EXPECT_GT(best, 0);  // Nc7+ and Nxa8; standing pat after the check it would be a queen down
}

// The modern search draws by the fifty-move rule: at a count of 99 every
// quiet move draws, while a capture starts the count again and a mate
// still mates. The same position with a fresh count wins.
TEST_F(SearchTest, ModernSeesTheFiftyMoveRule) {
    SettingsGuard settingsGuard;
    mutableSettings().style = STYLE_MODERN;
    mutableSettings().flavor = FLAVOUR_FITTED;
    struct {
        const char* fen;
        int32_t low, high;  // the root's score
    } cases[] = {
        {"7k/8/5K2/8/8/8/8/1Q6 w - - 99 90", 0, 0},
        {"7k/8/5K2/8/8/8/8/1Q6 w - - 0 90", 500, SCORE_MATE},
        {"7k/8/5K2/8/8/8/r7/1Q6 w - - 99 90", 500, SCORE_MATE},                // Qxa2
        {"7k/8/6K1/8/8/8/8/1Q6 w - - 99 90", SCORE_MATE - 1, SCORE_MATE - 1},  // Qb8#
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        setup(st, c.fen);
        resetGame(record, st.pos, fenFiftyCount(c.fen));
        hashClear();
        rootSearch(st, 5);
        EXPECT_GE(st.rootScore, c.low);
        EXPECT_LE(st.rootScore, c.high);
    }
}

INSTANTIATE_TEST_SUITE_P(BothStyles, StyledSearchTest, ::testing::Values(STYLE_CLASSIC, STYLE_MODERN), styleName);

// Positions are the same for the table and the repetition test only when
// the castling rights and a playable en-passant square agree as well; the
// book key stays blind to both.
TEST(SearchKey, RightsAndEnPassantCount) {
    SearchState st;
    struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1", false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w Qk - 0 1", false},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", false},
        {"4k3/8/8/3pPp2/8/8/8/4K3 w - d6 0 1", "4k3/8/8/3pPp2/8/8/8/4K3 w - f6 0 1", false},
        // No pawn stands ready to take: the square changes nothing.
        {"4k3/8/8/3p4/8/8/4P3/4K3 w - d6 0 1", "4k3/8/8/3p4/8/8/4P3/4K3 w - - 0 1", true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 9", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        setup(st, c.a);
        Position a = st.pos;
        setup(st, c.b);
        EXPECT_EQ(a.hashKey, st.pos.hashKey);
        EXPECT_EQ(searchKey(a) == searchKey(st.pos), c.same);
        EXPECT_EQ(searchKey(a) & 1, a.hashKey & 1);  // the side bit stays
    }
}

TEST_F(SearchTest, RepetitionNeedsTheSameRights) {
    setup(st, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    Position withRights = st.pos;
    setup(st, "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1");
    record.gamePly = 8;
    for (int j = 0; j < 8; ++j) record.gameHistory[j] = Position{};
    record.gameHistory[2] = record.gameHistory[6] = withRights;
    EXPECT_FALSE(isRepetition(st, record.gamePly));
    record.gameHistory[2] = record.gameHistory[6] = st.pos;
    EXPECT_TRUE(isRepetition(st, record.gamePly));
}

// Below a null move the path must hold the position passed from, not a key
// an earlier line left there: here a stale key equal to the position after
// the pass would make the pass a "repetition" worth 0 and fail high.
TEST_F(SearchTest, NullMoveWritesItsPathSlot) {
    setup(st, "r3k2r/8/8/8/3q4/8/8/4K1N1 w - - 0 1");  // White is far behind
    record.gamePly = record.lastCaptureIndex = 20;
    Position passed = st.pos;
    passed.sideToMove = BLACK;
    setSideBit(passed);
    st.itcount = 1;
    st.pathKeys[0] = 0;
    st.pathKeys[1] = searchKey(passed);
    EXPECT_EQ(alphaBeta(st, -501, -500, 4, 1), -501);
    st.itcount = 0;
}

// Mate scores in the table count from the node that stored them: a later
// search two plies on reads the mate that is really left.
TEST_F(SearchTest, TableMateScoresFollowThePly) {
    setup(st, "k7/8/2K5/8/8/8/8/1R6 w - - 0 1");  // Kc7 Ka7 Ra1#
    ASSERT_EQ(alphaBeta(st, -SCORE_INFINITE, SCORE_INFINITE, 3, 1), SCORE_MATE - 3);
    // After Kc7 Ka7, on the same table: its entry (depth 1) answers.
    setup(st, "8/k1K5/8/8/8/8/8/1R6 w - - 0 1");
    EXPECT_EQ(alphaBeta(st, -SCORE_INFINITE, SCORE_INFINITE, 1, 1), SCORE_MATE - 1);
    st.itcount = 1;  // the same position one ply below a root: the mate is a ply further away
    EXPECT_EQ(alphaBeta(st, -SCORE_INFINITE, SCORE_INFINITE, 1, 1), SCORE_MATE - 2);
    st.itcount = 0;
}

// The null move is not tried with two pieces or fewer: with and without
// permission the search then visits the same nodes.
TEST_F(SearchTest, NullMoveNeedsMaterial) {
    auto nodesFor = [this](const char* fen, int nullAllowed) {
        hashClear();
        clearKillers(st);
        setup(st, fen);
        st.nodeCount = st.quiesceNodeCount = 0;
        alphaBeta(st, -SCORE_INFINITE, SCORE_INFINITE, 5, nullAllowed);
        return st.nodeCount;
    };
    const char* fewPieces = "4k3/p7/8/8/8/8/P7/R3K3 w - - 0 1";
    EXPECT_EQ(nodesFor(fewPieces, 1), nodesFor(fewPieces, 0));
    const char* manyPieces = "r3k3/p7/8/8/8/8/P7/R2QK1N1 w - - 0 1";
    EXPECT_NE(nodesFor(manyPieces, 1), nodesFor(manyPieces, 0));
}

TEST_F(SearchTest, RootWithOneMoveAndWithNone) {
    setup(st, "7k/8/8/8/8/8/r7/K7 w - - 0 1");  // the king must take or flee
    Move best = rootSearch(st, 3);
    EXPECT_EQ(moveToCoordinates(best), "a1a2");
    setup(st, "R5k1/5ppp/8/8/8/8/8/4K3 b - - 0 1");
    EXPECT_TRUE(isEmpty(rootSearch(st, 3)));
}

TEST_F(SearchTest, TableStorePolicy) {
    uint64_t key = 0x123456789abcdef0ull, other = key + 2;  // neighbours share a slot
    ASSERT_EQ(hashIndex(key), hashIndex(other));
    HashEntry fresh = hashProbe(key, 0);
    EXPECT_EQ(fresh.type, BOUND_NONE);
    EXPECT_TRUE(isEmpty(fresh.move));

    hashStore({key, 10, BOUND_EXACT, 5, Move{1, 2, 0}}, 0);
    hashStore({other, 20, BOUND_LOWER, 9, Move{3, 4, 0}}, 0);  // a bound never replaces an exact entry
    EXPECT_EQ(hashProbe(key, 0).score, 10);
    hashStore({other, 30, BOUND_EXACT, 5, Move{3, 4, 0}}, 0);  // nor does an exact one of equal depth
    EXPECT_EQ(hashProbe(key, 0).score, 10);
    hashStore({other, 40, BOUND_EXACT, 6, Move{3, 4, 0}}, 0);  // a deeper exact entry does
    EXPECT_EQ(hashProbe(other, 0).score, 40);
    EXPECT_EQ(hashProbe(key, 0).type, BOUND_NONE);

    hashClear();
    hashStore({key, SCORE_INFINITE, BOUND_LOWER, 1, NO_MOVE}, 0);
    hashStore({key, -SCORE_INFINITE, BOUND_UPPER, 1, NO_MOVE}, 0);
    EXPECT_EQ(hashProbe(key, 0).type, BOUND_NONE);
    hashStore({key, 32599, BOUND_LOWER, 1, NO_MOVE}, 0);
    EXPECT_EQ(hashProbe(key, 0).score, 32599);
    hashStore({key, 7, BOUND_UPPER, 1, NO_MOVE}, 0);  // bounds replace bounds
    EXPECT_EQ(hashProbe(key, 0).score, 7);
    hashClear();
    EXPECT_EQ(hashProbe(key, 0).type, BOUND_NONE);
}

// The modern policy: an entry of this search stays against a much
// shallower bound, not against an exact entry, a deeper one or any entry
// of a later search; a bound without a move keeps its position's move.
TEST_F(SearchTest, TableReplacesByDepthAndAge) {
    uint64_t key = 0x123456789abcdef0ull, other = key + 2;
    hashNewSearch(true);
    // the shallowest bound that replaces a depth-8 entry
    const auto shallower = static_cast<int8_t>(8 - tunable::AGE_DEPTH_MARGIN);
    hashStore({key, 10, BOUND_LOWER, 8, Move{1, 2, 0}}, 0);
    hashStore({other, 20, BOUND_UPPER, static_cast<int8_t>(shallower - 1), NO_MOVE}, 0);
    EXPECT_EQ(hashProbe(key, 0).score, 10);
    hashStore({other, 30, BOUND_UPPER, shallower, NO_MOVE}, 0);
    EXPECT_EQ(hashProbe(other, 0).score, 30);
    hashStore({key, 40, BOUND_EXACT, 1, Move{1, 2, 0}}, 0);
    EXPECT_EQ(hashProbe(key, 0).score, 40);
    hashStore({key, 50, BOUND_UPPER, 9, NO_MOVE}, 0);
    EXPECT_EQ(hashProbe(key, 0).move, (Move{1, 2, 0}));
    hashNewSearch(true);
    hashStore({other, 60, BOUND_UPPER, 1, NO_MOVE}, 0);
    EXPECT_EQ(hashProbe(other, 0).score, 60);
    EXPECT_TRUE(isEmpty(hashProbe(other, 0).move));
    hashStore({other, 70, BOUND_UPPER, 6, NO_MOVE}, 0);
    hashStore({other, 80, BOUND_EXACT, 0, NO_MOVE}, 0);  // the capture search's exact entry stays out
    EXPECT_EQ(hashProbe(other, 0).score, 70);

    // The static score comes back as stored, and an entry stored without
    // one keeps its position's; another position's is not taken.
    hashStore({key, 5, BOUND_LOWER, 9, NO_MOVE, 0, -1234}, 0);
    EXPECT_EQ(hashProbe(key, 0).eval, -1234);
    hashStore({key, 6, BOUND_UPPER, 8, NO_MOVE}, 0);
    EXPECT_EQ(hashProbe(key, 0).score, 6);
    EXPECT_EQ(hashProbe(key, 0).eval, -1234);
    hashStore({other, 7, BOUND_UPPER, 8, NO_MOVE}, 0);
    EXPECT_EQ(hashProbe(other, 0).eval, NO_TABLE_EVAL);
}

// A bound that claims a mate before its own node's ply (a window set by a
// mate nearer the root) is not kept: read back at a shallower ply it would
// claim more than any mate (the engine once reported "mate --48").
TEST_F(SearchTest, TableKeepsNoMateBeforeItsPly) {
    uint64_t key = 0x123456789abcdef0ull;
    hashStore({key, 3 - SCORE_MATE, BOUND_UPPER, 2, NO_MOVE}, 10);
    EXPECT_EQ(hashProbe(key, 3).type, BOUND_NONE);
    hashStore({key, SCORE_MATE - 3, BOUND_LOWER, 2, NO_MOVE}, 10);
    EXPECT_EQ(hashProbe(key, 3).type, BOUND_NONE);
    hashStore({key, 12 - SCORE_MATE, BOUND_UPPER, 2, NO_MOVE}, 10);  // mated two plies below the node
    EXPECT_EQ(hashProbe(key, 3).score, 5 - SCORE_MATE);
}

// Two threads writing one slot at once can leave the words of two entries
// in it: such a slot answers neither key, and an entry comes back whole,
// negative scores and depths and the move's flags included.
TEST_F(SearchTest, TornEntriesAnswerNoKey) {
    uint64_t key = 0x123456789abcdef0ull, other = key + 2;
    HashEntry first = {key, -77, BOUND_UPPER, -1, Move{1, 1, MF_CASTLE | MF_BLACK}};
    hashStore(first, 0);
    HashEntry back = hashProbe(key, 0);
    EXPECT_EQ(back.score, -77);
    EXPECT_EQ(back.type, BOUND_UPPER);
    EXPECT_EQ(back.depth, -1);
    EXPECT_EQ(back.move, first.move);

    TableSlot& slot = hashTable[hashIndex(key)];
    uint64_t firstCheck = slot.check.load();
    hashStore({other, 12, BOUND_LOWER, 3, Move{52, 36, 0}}, 0);
    slot.check.store(firstCheck);  // the first writer's key word, the second's data
    EXPECT_EQ(hashProbe(key, 0).type, BOUND_NONE);
    EXPECT_EQ(hashProbe(other, 0).type, BOUND_NONE);
}

TEST(Table, SizesInMegabytes) {
    EXPECT_EQ(hashEntriesFor(16), 666666u);
    EXPECT_EQ(hashEntriesFor(1), 41666u);
    EXPECT_EQ(hashEntriesFor(0), 0u);
    EXPECT_EQ(hashEntriesFor(-3), 0u);
    EXPECT_EQ(hashEntriesFor(5000), 5000000000ull / 24);  // no 32-bit wrap
}

// No table takes more than half the machine's memory, nor less than 1 MB.
TEST(Table, SizeWithinHalfTheMemory) {
    constexpr uint64_t GB = 1000000000;
    struct {
        uint64_t entries, memory, allowed;
    } cases[] = {
        {1000, 0, 1000},  // the memory size is unknown
        {1000, 24 * GB, 1000},
        {hashEntriesFor(61626), 24 * GB, 12 * GB / 24},
        {hashEntriesFor(12000), 24 * GB, 12 * GB / 24},
        {hashEntriesFor(16), 1000, hashEntriesFor(1)},
    };
    for (const auto& c : cases) EXPECT_EQ(hashEntriesWithin(c.entries, c.memory), c.allowed) << c.entries;
}

TEST_F(SearchTest, TableIndexStaysInRange) {
    EXPECT_EQ(hashTableSize, 41666u);
    for (uint64_t key : {0ull, 1ull, ~0ull, 1ull << 63, (1ull << 63) - 1, (1ull << 63) + 1})
        EXPECT_LT(hashIndex(key), hashTableSize) << key;
    EXPECT_EQ(hashIndex(0x4000000000000000ull), hashIndex(0xC000000000000000ull));  // a key and its negation
}
