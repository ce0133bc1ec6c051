/*
 * Takes EPD suites through loading, searching and reporting, and compares the printed text and the
 * suite's counters with what is expected. loadSuite fills in positions and best moves, runSuite
 * searches each position and records whether it was solved, the time used and the depth reached,
 * and reportSuite sums these up. All three share the search state st, whose cutoff counts also go
 * into the report. The records come from a fixture file or from text written to a scratch file.
 */
#include "shell/epd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "board/notation.h"
#include "helpers.h"
#include "search/search.h"
#include "search/search_fixture.h"
#include "shell/thinking.h"

namespace {

const std::string MINI_SUITE = std::string(QUIB_TEST_DATA) + "/mini.epd";
// White mates with Ra8#, as the black king is shut in by its own pawns. The text has the four
// position fields of EPD, without move counters.
const std::string BACK_RANK = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -";

// Google Test builds a new fixture for every test, so each starts with an empty suite; a test that
// loads several times has to reset it itself.
struct EpdTest : SearchTest {
    TempDir dir;
    EpdSuite suite;

    // Loads a suite written from `text`; returns what the loader printed.
    std::string loadText(const std::string& text) {
        writeFile(dir / "suite.epd", text);
        CapturedOutput out;
        // The loader returns true once the file opens, even when a bad record ends the loading
        // with nothing read.
        EXPECT_TRUE(loadSuite(st, suite, (dir / "suite.epd").string()));
        return out.str();
    }

    // The SAN texts of a record's best moves, ". " for an unrecognised one.
    std::vector<std::string> bestMoveTexts(int index) {
        // SAN depends on the position, so the record's board must be set up before its moves are
        // written out.
        setup(st, suite.positionText[index].c_str());
        std::vector<std::string> texts;
        const MoveList& list = suite.bestMoves[index];
        for (int i = 0; i < list.count; ++i) texts.push_back(moveToSan(st, list.moves[i]));
        return texts;
    }
};

}  // namespace

TEST_F(EpdTest, LoadsTheFixtureWithItsBestMovesAndIds) {
    CapturedOutput out;
    ASSERT_TRUE(loadSuite(st, suite, MINI_SUITE));
    std::string text = out.str();

    ASSERT_EQ(suite.positionCount, 6);
    EXPECT_EQ(suite.positionText[0], BACK_RANK);
    using Texts = std::vector<std::string>;
    EXPECT_EQ(bestMoveTexts(0), Texts{"Ra8#"});
    EXPECT_EQ(bestMoveTexts(1), Texts{"Kc7"});
    EXPECT_EQ(bestMoveTexts(2), Texts{"Qxa5+"});
    EXPECT_EQ(bestMoveTexts(3), Texts{"e8Q"});  // a promotion written without "="
    EXPECT_EQ(bestMoveTexts(4), (Texts{"Rxd5", "Bxd5"}));
    EXPECT_EQ(bestMoveTexts(5), Texts{". "});  // "e2e4" is no SAN text: the empty move

    EXPECT_EQ(text.rfind("\nLoading suite.\nOpened file: " + MINI_SUITE + "\nNew line --- \nPosition: ", 0), 0u);
    // The id field is echoed from the space before it through its ";".
    EXPECT_NE(text.find("\nPosition: " + BACK_RANK + " id \"mate in one\";\nNew line --- "), std::string::npos);
    EXPECT_NE(text.find("KQkq -\nUNRECOGNIZED MOVE: (e2e4) id \"coordinate move\";"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\n ---- DONE --- Positions: 6"));
}

TEST_F(EpdTest, RunsTheFixtureAndSolvesAllButTheUnrecognisedMove) {
    searchControl.reporter = reportXboard;  // the suite runs under xboard, which shows the thinking
    CapturedOutput out;
    ASSERT_TRUE(loadSuite(st, suite, MINI_SUITE));
    runSuite(st, suite, 1);
    reportSuite(st, suite);
    std::string text = out.str();

    EXPECT_EQ(suite.solved, (std::vector<int32_t>{1, 1, 1, 1, 1, 0}));
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(text.find("\n\n       ___ POSITION " + std::to_string(i) + "/6 ___\n\n"), std::string::npos);
    // Five records with one best move and one with two make 5 + 2 = 7; the empty move of the last
    // record counts too.
    EXPECT_EQ(occurrences(text, "Guessed Move: "), 7u);  // one pair per best move
    // Either capture solves the record with two best moves.
    EXPECT_NE(text.find("\nCorrect Move: Rxd5Guessed Move: "), std::string::npos);
    // The verdict comes once, after the last best move; the Rxd5 pair runs straight into this one.
    EXPECT_NE(text.find("\nCorrect Move: Bxd5\n************************************************* CORRECT"),
              std::string::npos);
    EXPECT_NE(text.find("\nCorrect Move: . \n------------------------------------------------- WRONG"),
              std::string::npos);
    EXPECT_NE(text.find("\nTest Complete ---\n           Solved:   5\n               of:   6\n            using:   "),
              std::string::npos);

    // Mates end the search after the iteration that finds them; the other
    // searches run out of time in an iteration that does not count.
    EXPECT_EQ(suite.reachedPerPosition[0], 1);
    EXPECT_EQ(suite.reachedPerPosition[1], 3);
    EXPECT_GT(suite.usedPerPosition[2], 1000);
    // How deep a timed search gets depends on the machine, so the expected depth is read from the
    // last iteration header printed for this position.
    std::string third = text.substr(text.find("POSITION 2/6"));
    third = third.substr(0, third.find("POSITION 3/6"));
    size_t header = third.rfind("----------------------------------- (");
    ASSERT_NE(header, std::string::npos);
    int lastDepthStarted = std::stoi(third.substr(header + 37));  // the iteration number is the depth + 1
    EXPECT_EQ(suite.reachedPerPosition[2], lastDepthStarted);
}

TEST_F(EpdTest, SolvedCountsPositionsNotMatchingMoves) {
    // The first record lists its solution twice: both match, yet it counts once. The second names
    // a move that is not the mate, and in the third Black mates.
    loadText(
        "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - bm Ra8# Ra8#; id \"twice\";\n"
        "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - bm Ra7; id \"wrong\";\n"
        "r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - bm Ra1#; id \"Black mates\";\n");
    CapturedOutput out;
    runSuite(st, suite, 1);
    reportSuite(st, suite);
    std::string text = out.str();

    EXPECT_EQ(suite.solved, (std::vector<int32_t>{1, 0, 1}));
    for (const char* banner : {"POSITION 0/3 ___", "POSITION 1/3 ___", "POSITION 2/3 ___"})
        EXPECT_NE(text.find(banner), std::string::npos) << banner;
    // The match is case-sensitive, so only the two verdicts count, not the "Correct Move" labels.
    EXPECT_EQ(occurrences(text, "CORRECT"), 2u);
    EXPECT_NE(text.find("\n           Solved:   2\n               of:   3\n"), std::string::npos);
}

TEST_F(EpdTest, ReportTotalsAndCutoffPercentages) {
    // No search runs here; the results are filled in by hand. The totals are plain sums: 1500 +
    // 2500 = 4000 used and 7 + 9 = 16 reached.
    suite.positionCount = 2;
    suite.solved = {1, 0};
    suite.usedPerPosition = {1500, 2500};
    suite.reachedPerPosition = {7, 9};
    const std::string totals =
        "\nTest Complete ---\n           Solved:   1\n               of:   2\n            using:   4000"
        "\n         reaching:   16\n ----- Cutoff percentages:";
    struct Case {
        std::vector<int32_t> cutoffs;  // from index 0
        const char* percentages;
    };
    // Each share is a count over the sum of the counts: 6 / (6 + 1 + 1) is 75 %, while including
    // the 100 would give 6 / 108. With no cutoffs at all the shares are 0, so the zero sum must
    // not be divided by.
    const Case cases[] = {
        // Only the first 40 list positions count.
        {{6, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100},
         "\n First  move: 75 %\n Second move: 12.5 %\n Third  move: 12.5 %\n Fourth move: 0 %"},
        {{1, 1, 1}, "\n First  move: 33.3333 %\n Second move: 33.3333 %\n Third  move: 33.3333 %\n Fourth move: 0 %"},
        {{}, "\n First  move: 0 %\n Second move: 0 %\n Third  move: 0 %\n Fourth move: 0 %"},
    };
    for (const Case& c : cases) {
        // The copy overwrites only as many counts as the case lists; the empty case would
        // otherwise report the 1, 1, 1 of the one before.
        std::fill(std::begin(st.cutoffCount), std::end(st.cutoffCount), 0);
        std::copy(c.cutoffs.begin(), c.cutoffs.end(), st.cutoffCount);
        CapturedOutput out;
        reportSuite(st, suite);
        EXPECT_EQ(out.str(), totals + c.percentages);
    }
}

TEST_F(EpdTest, RecordLayouts) {
    struct Case {
        const char* name;
        std::string text;
        int loaded;
        int firstRecordMoves;
        const char* message;  // the loader's closing remark, if any
    };
    const std::string mate = BACK_RANK + " bm Ra8#";
    const Case cases[] = {
        {"no id field", mate + ";\n" + mate + ";", 2, 1, nullptr},
        {"CRLF line ends", mate + "; id \"a\";\r\n" + mate + "; id \"b\";\r\n", 2, 1, nullptr},
        {"operations after the id", mate + "; id \"a\"; c0 \"mate m\";\n" + mate + "; id \"b\";\n", 2, 1, nullptr},
        {"blank lines", "\n" + mate + "; id \"a\";\n\n  \n" + mate + "; id \"b\";\n\n", 2, 1, nullptr},
        {"no best move", BACK_RANK + " bm ;\n", 1, 0, nullptr},
        {"cut short", mate + "; id \"a\";\n" + BACK_RANK + " bm Ra", 1, 1,
         "\nLoading ends at line 2: the file ends inside the record."},
        {"another operation first", BACK_RANK + " am Ra7; bm Ra8#;\n", 0, 0,
         "\nLoading ends at line 1: the first operation is not bm."},
        {"a line without bm", mate + ";\nnot a record\n" + mate + ";\n", 1, 1,
         "\nLoading ends at line 2: the first operation is not bm."},
        {"best moves without their ;", mate + "\n" + mate + ";\n", 0, 0,
         "\nLoading ends at line 1: the best moves do not end with ;."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        suite = EpdSuite{};
        std::string text = loadText(c.text);
        EXPECT_EQ(suite.positionCount, c.loaded);
        // The records share one position, so a leftover \r or a piece of a passed-over operation
        // would show up in this text.
        for (int i = 0; i < suite.positionCount; ++i) EXPECT_EQ(suite.positionText[i], BACK_RANK);
        if (suite.positionCount > 0) {
            EXPECT_EQ(suite.bestMoves[0].count, c.firstRecordMoves);
        }
        std::string done = "\n ---- DONE --- Positions: " + std::to_string(c.loaded);
        EXPECT_TRUE(text.ends_with(c.message ? c.message + done : done)) << text;
    }
}

TEST_F(EpdTest, ReadsAtMostThreeHundredRecords) {
    // A file of exactly 300 loads without the note; one more record brings it.
    for (int records : {300, 301}) {
        std::string text;
        for (int i = 0; i < records; ++i) text += BACK_RANK + " bm Ra8#; id \"" + std::to_string(i) + "\";\n";
        suite = EpdSuite{};
        std::string output = loadText(text);
        EXPECT_EQ(suite.positionCount, 300);
        bool told =
            output.find("\nOnly the first 300 records are read; the rest of the file is left out.\n ---- DONE") !=
            std::string::npos;
        EXPECT_EQ(told, records > 300);
    }
}

TEST_F(EpdTest, AFileThatCannotBeOpenedEndsTheCommand) {
    CapturedOutput out;
    // Unlike a bad record, a missing file returns false, and the output stops at the message,
    // without the DONE line.
    EXPECT_FALSE(loadSuite(st, suite, (dir / "missing.epd").string()));
    EXPECT_EQ(out.str(), "\nLoading suite.\nCould not open EPD file: " + (dir / "missing.epd").string());
    EXPECT_EQ(suite.positionCount, 0);
}

// A record whose position the board cannot hold is skipped, and loading
// goes on with the next one.
TEST_F(EpdTest, SkipsPositionsTheBoardCannotHold) {
    const std::string mate = BACK_RANK + " bm Ra8#; id \"mate\";\n";
    std::string text = loadText(mate + "4k3/8/8/8/8/8/8/K3K3 w - - bm Kb1; id \"two kings\";\n" +
                                "4k3/8/8/8/8/8/8/4K2p b - - bm Kd7; id \"pawn on the first rank\";\n" + mate);
    EXPECT_EQ(suite.positionCount, 2);
    EXPECT_EQ(suite.positionText[1], BACK_RANK);
    // "New line" right after the skip message shows that the rest of the record, its id included,
    // is passed over without an echo.
    EXPECT_NE(text.find("\nPosition: 4k3/8/8/8/8/8/8/K3K3 w - -\nSkipping line 2: illegal position.\nNew line"),
              std::string::npos);
    EXPECT_NE(text.find("\nSkipping line 3: illegal position."), std::string::npos);
    EXPECT_EQ(text.find("UNRECOGNIZED"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\n ---- DONE --- Positions: 2"));
}
