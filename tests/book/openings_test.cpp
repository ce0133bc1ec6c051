#include "book/openings.h"

#include <gtest/gtest.h>

#include <memory>

#include "board/fen.h"
#include "helpers.h"
#include "search/control.h"
#include "search/tt.h"

// The usual numbering of the 960 setups, its first, standard and last
// numbers; two numbers give each side its own back rank, and every setup
// may castle both ways.
TEST(Openings, NumbersTheChess960Setups) {
    struct {
        int white, black;
        const char* fen;
    } cases[] = {
        {CHESS960_STANDARD_SETUP, CHESS960_STANDARD_SETUP, INITIAL_FEN},
        {0, 0, "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1"},
        {959, 959, "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1"},
        {0, 959, "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1"},
        {1, 2, "bqnnrbkr/pppppppp/8/8/8/8/PPPPPPPP/BQNBNRKR w KQkq - 0 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        Opening opening = chess960Opening(c.white, c.black);
        EXPECT_EQ(positionToFen(opening.start, 0, 1), c.fen);
        EXPECT_TRUE(positionIsPlayable(opening.start));
        EXPECT_EQ(opening.start.chess960, 1);
    }
}

// Each line's position and counters: a FEN's own, EPD's operations, or the
// defaults; a line that sets up no playable position is left out.
TEST(Openings, ReadsEpdLines) {
    constexpr const char* TEXT =
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 hmvc 0; fmvn 1;\n"
        "4k3/8/8/8/8/8/4P3/4K3 w - - 3 40\n"
        "4k3/8/8/8/8/8/4P3/4K3 b - - hmvc 7; fmvn 33; c0 \"an endgame\";\n"
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -\n"
        "4k3/8/8/8/8/8/8/4K2K w - - 0 1\n"  // two white kings
        "not a position\n"
        "\n";
    std::vector<Opening> openings = readEpdOpenings(TEXT, false);
    ASSERT_EQ(openings.size(), 4u);
    struct {
        const char* fen;
        int32_t half, full;
    } expected[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", 0, 1},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 3, 40},
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", 7, 33},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0, 1},
    };
    for (size_t i = 0; i < openings.size(); ++i) {
        SCOPED_TRACE(expected[i].fen);
        EXPECT_EQ(positionToFen(openings[i].start, 0, 1), expected[i].fen);
        EXPECT_EQ(openings[i].halfmoveClock, expected[i].half);
        EXPECT_EQ(openings[i].fullmoveNumber, expected[i].full);
        EXPECT_TRUE(openings[i].moves.empty());
    }

    // Shredder-FEN rights read by the Chess960 rules, asked for or not.
    const char* shredder = "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 0 9";
    for (bool chess960 : {false, true}) {
        std::vector<Opening> frc = readEpdOpenings(shredder, chess960);
        ASSERT_EQ(frc.size(), 1u);
        EXPECT_EQ(frc[0].start.chess960, 1);
        EXPECT_EQ(frc[0].start.castles, 15);
        EXPECT_EQ(frc[0].fullmoveNumber, 9);
    }
}

// A start plays the opening's moves and the random plies into the record
// and its counters, and depends on its stream alone.
TEST(Openings, StartsFromTheOpeningWithRandomPlies) {
    TableGuard table(hashEntriesFor(1));
    SearchControlGuard control;
    std::vector<Opening> openings = readOpenings("[Result \"*\"]\n\n1. e4 e5 2. Nf3 Nc6 *\n");
    ASSERT_EQ(openings.size(), 1u);
    auto pick = [&](uint64_t& random) -> const Opening& {
        splitmix64(random);
        return openings[0];
    };
    auto start = [&](uint64_t stream, MoveCounters& counters) {
        hashClear();
        auto st = std::make_unique<SearchState>();
        auto game = std::make_unique<GameRecord>();
        st->game = game.get();
        EXPECT_TRUE(startGame(*st, *game, counters, pick, {4, 300}, stream));
        EXPECT_EQ(game->gamePly, 8);
        return positionToFen(game->gamePosition, counters.halfmoveClock, counters.fullmoveNumber);
    };
    MoveCounters counters;
    std::string first = start(gameStream(1, 0), counters);
    EXPECT_EQ(counters.fullmoveNumber, 5);
    EXPECT_EQ(start(gameStream(1, 0), counters), first);
    EXPECT_NE(start(gameStream(1, 1), counters), first);
}
