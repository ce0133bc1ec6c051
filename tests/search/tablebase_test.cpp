#include "search/tablebase.h"

#include <algorithm>
#include <set>
#include <string>

#include "board/makemove.h"
#include "board/notation.h"
#include "helpers.h"
#include "search/root.h"
#include "search/search_fixture.h"
#include "search/threads.h"

namespace {

// The 3- and 4-man tables (WDL and DTZ) that the tests read.
constexpr const char* SYZYGY_DIR = QUIB_SYZYGY_DIR;

std::string coordinates(Move m) {
    std::string text = moveToCoordinates(m);
    if (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::set<std::string> moveSet(const MoveList& list) {
    std::set<std::string> texts;
    for (int i = 0; i < list.count; ++i) texts.insert(coordinates(list.moves[i]));
    return texts;
}

// A search environment with the test tables loaded; none afterwards.
struct TablebaseTest : SearchTest {
    SettingsGuard settingsGuard;

    void SetUp() override {
        SearchTest::SetUp();
        CapturedOutput out;
        loadTablebases(SYZYGY_DIR);
        ASSERT_EQ(tablebaseMen, 4);
    }
    void TearDown() override {
        CapturedOutput out;
        loadTablebases("");
        SearchTest::TearDown();
    }
};

}  // namespace

// Loading says what it found, or what was wrong; a folder without tables
// leaves the engine without them.
TEST(Tablebase, LoadingMessages) {
    SettingsGuard guard;
    struct {
        std::string path;
        const char* said;
        int men;
    } cases[] = {
        {SYZYGY_DIR, "telluser (Quib) Found 35 WDL and 35 DTZ tablebase files (up to 4-man)\n", 4},
        {"/no/such/folder", "tellusererror (Quib) Syzygy folder not found: /no/such/folder\n", 0},
        {std::string("/no/such/folder:") + SYZYGY_DIR,
         "tellusererror (Quib) Syzygy folder not found: /no/such/folder\ntelluser (Quib) Found 35 WDL", 4},
        {QUIB_TEST_DATA, "tellusererror (Quib) No tablebase files in " QUIB_TEST_DATA "\n", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CapturedOutput out;
        loadTablebases(c.path);
        EXPECT_EQ(out.text.str().substr(0, std::string(c.said).size()), c.said);
        EXPECT_EQ(tablebaseMen, c.men);
    }
    CapturedOutput out;
    loadTablebases(SYZYGY_DIR);
    mutableSettings().syzygyProbeLimit = 3;
    limitTablebaseMen();
    EXPECT_EQ(tablebaseMen, 3);
    loadTablebases("");
}

// The root ranking against the answers of the `fathom` command: the moves
// kept are the ones that keep the result (winning, the quickest to zero the
// fifty-move count; losing, the slowest), and the score says the result.
TEST_F(TablebaseTest, RootRankingKeepsTheResult) {
    struct {
        const char* fen;
        int fifty;
        bool rule50;
        TbOutcome outcome;
        std::set<std::string> exactly;  // empty: see `within` and `including`
        std::set<std::string> within;
        const char* including;
    } cases[] = {
        // The only win is a capture: the other moves draw.
        {"8/8/8/3b3k/8/8/8/K2R4 w - - 0 1", 0, true, TbOutcome::Win, {"d1d5"}, {}, nullptr},
        // Promoting to a queen or a rook zeroes at once; the king moves win
        // too, but later; the minor promotions draw.
        {"8/1P6/8/8/8/8/k7/4K3 w - - 0 1", 0, true, TbOutcome::Win, {"b7b8q", "b7b8r"}, {}, nullptr},
        // KQvK, won in 17 plies; fathom's line starts with Kb2.
        {"8/8/8/4k3/8/8/8/KQ6 w - - 0 1",
         0,
         true,
         TbOutcome::Win,
         {},
         {"a1a2", "a1b2", "b1c1", "b1d1", "b1e1", "b1f1", "b1g1", "b1h1", "b1a2", "b1b2",
          "b1c2", "b1b3", "b1d3", "b1b4", "b1b5", "b1b6", "b1g6", "b1b7", "b1h7", "b1b8"},
         "a1b2"},
        // The same 90 plies after the last capture: the win comes too late.
        {"8/8/8/4k3/8/8/8/KQ6 w - - 0 1", 90, true, TbOutcome::CursedWin, {}, {}, "a1b2"},
        {"8/8/8/4k3/8/8/8/KQ6 w - - 0 1", 90, false, TbOutcome::Win, {}, {}, "a1b2"},
        // Lost: the king resists longest by Kf4 (fathom's line).
        {"8/8/8/4k3/8/8/8/KQ6 b - - 0 1",
         0,
         true,
         TbOutcome::Loss,
         {},
         {"e5d4", "e5f4", "e5d5", "e5d6", "e5e6", "e5f6"},
         "e5f4"},
        // Drawn: every drawing move stays, and only those.
        {"8/8/8/8/8/4k3/4P3/4K3 w - - 0 1", 0, true, TbOutcome::Draw, {"e1d1", "e1f1"}, {}, nullptr},
        {"8/8/8/8/8/8/1p6/1K1k4 w - - 0 1", 0, true, TbOutcome::Draw, {"b1b2"}, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " fifty " + std::to_string(c.fifty));
        mutableSettings().syzygy50MoveRule = c.rule50;
        setup(st, c.fen);
        TablebaseRoot root = probeTablebaseRoot(st, c.fifty);
        ASSERT_TRUE(root.found);
        EXPECT_EQ(root.outcome, c.outcome);
        std::set<std::string> kept = moveSet(root.best);
        if (!c.exactly.empty()) {
            EXPECT_EQ(kept, c.exactly);
        }
        if (!c.within.empty()) {
            EXPECT_TRUE(std::includes(c.within.begin(), c.within.end(), kept.begin(), kept.end()));
        }
        if (c.including) {
            EXPECT_TRUE(kept.count(c.including));
        }
        switch (c.outcome) {
            case TbOutcome::Win: EXPECT_GT(root.score, TB_WIN_BOUND); break;
            case TbOutcome::Loss: EXPECT_LT(root.score, -TB_WIN_BOUND); break;
            case TbOutcome::CursedWin: EXPECT_EQ(root.score, TB_CURSED_SCORE); break;
            default: EXPECT_EQ(root.score, 0);
        }
        EXPECT_LT(std::abs(root.score), MATE_STOP_BOUND);
    }
}

// Positions the tables do not cover are left to the search.
TEST_F(TablebaseTest, RootOutsideTheTables) {
    for (const char* fen : {"8/8/8/3b3k/8/8/7P/K2R4 w - - 0 1", "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", INITIAL_FEN}) {
        SCOPED_TRACE(fen);
        setup(st, fen);
        EXPECT_FALSE(probeTablebaseRoot(st, 0).found);
    }
}

// The node probe answers only just after a capture or a pawn move, with the
// tables' result from the side to move's view, and counts its hits.
TEST_F(TablebaseTest, NodeProbeAfterZeroingMoves) {
    struct {
        const char* fen;
        const char* move;
        bool answers;
        int32_t score;
    } cases[] = {
        // Rxd5 leaves KRvK: Black to move has lost, one ply from the root.
        {"8/8/8/3b3k/8/8/8/K2R4 w - - 0 1", "d1d5", true, 1 - TB_WIN_SCORE},
        // A rook move: nothing zeroed, no probe (the position is a draw).
        {"8/8/8/3b3k/8/8/8/K2R4 w - - 0 1", "d1d4", false, 0},
        // A king move zeroes nothing; the pawn's step does, and draws
        // against the king in front of it.
        {"8/8/8/8/8/4k3/4P3/4K3 b - - 0 1", "e3e4", false, 0},
        {"8/8/8/8/4k3/8/4P3/4K3 w - - 0 1", "e2e3", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        setup(st, c.fen);
        st.tbHits = 0;
        makeMove(st, coordinatesToMove(st.pos, c.move));
        int32_t score = 12345;
        EXPECT_EQ(probeTablebaseNode(st, 1, score), c.answers);
        EXPECT_EQ(st.tbHits, c.answers ? 1 : 0);
        if (c.answers) {
            EXPECT_EQ(score, c.score);
        }
        takeBack(st);
    }
}

// From five men, one capture away from a won table, the search sees the win
// at once and scores it in the table band, below the mates.
TEST_F(TablebaseTest, SearchFindsTableWinBehindCapture) {
    setup(st, "8/8/8/3b3k/8/8/7P/K2R4 w - - 0 1");
    static SearchReport last;
    searchControl.reporter = [](SearchState&, const SearchReport& r) {
        if (r.event == ReportEvent::IterationEnd) last = r;
    };
    EXPECT_EQ(coordinates(rootSearch(st, 3)), "d1d5");
    EXPECT_EQ(last.depth, 3);
    EXPECT_GT(last.score, TB_WIN_BOUND);
    EXPECT_LT(last.score, MATE_STOP_BOUND);
    EXPECT_GT(last.tbHits, 0);
    EXPECT_EQ(last.tbHits, st.tbHits);
}

// A root in the tables: the search plays one of the moves that keep the
// result and reports the tables' score; the moves the interface named are
// respected and restored.
TEST_F(TablebaseTest, RootSearchPlaysKeptMoves) {
    setup(st, "8/1P6/8/8/8/8/k7/4K3 w - - 0 1");
    static int32_t reported;
    reported = 0;
    searchControl.reporter = [](SearchState&, const SearchReport& r) {
        if (r.event == ReportEvent::IterationEnd) reported = r.score;
    };
    std::string best = coordinates(rootSearch(st, 4));
    EXPECT_TRUE(best == "b7b8q" || best == "b7b8r") << best;
    EXPECT_GT(reported, TB_WIN_BOUND);
    EXPECT_EQ(searchControl.searchMoves, nullptr);

    MoveList named;
    named.append(coordinatesToMove(st.pos, "e1d2"), 0);
    named.append(coordinatesToMove(st.pos, "b7b8n"), 0);
    searchControl.searchMoves = &named;
    EXPECT_EQ(coordinates(rootSearch(st, 3)), "e1d2");
    EXPECT_EQ(searchControl.searchMoves, &named);
}

// Several threads probe the tables at once (run under the thread
// sanitizer), and their probes count.
TEST_F(TablebaseTest, ThreadedSearchesProbeTogether) {
    setThreadCount(3);
    for (const char* fen : {"8/8/8/3b3k/8/8/7P/K2R4 w - - 0 1", "8/8/2k5/8/3p4/8/2KRP3/8 w - - 0 1"}) {
        SCOPED_TRACE(fen);
        setup(st, fen);
        hashClear();
        rootSearch(st, 6);
        // How far the helpers get before the main thread is done depends on
        // the machine's load: only the sum is certain to have probed.
        EXPECT_GT(st.tbHits + helperTbHits(), 0);
    }
    setThreadCount(1);
}
