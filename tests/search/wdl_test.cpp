#include "search/wdl.h"

#include <gtest/gtest.h>

#include "board/fen.h"
#include "board/position.h"
#include "search/root.h"
#include "search/search.h"

TEST(Wdl, MaterialCountsBothSides) {
    struct {
        const char* fen;
        int material;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 78},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        {"4k3/pp6/8/8/8/8/6N1/3QK3 b - - 0 1", 2 + 3 + 9},
    };
    for (const auto& c : cases) {
        Position pos;
        setupFromFen(pos, c.fen);
        EXPECT_EQ(wdlMaterial(pos), c.material) << c.fen;
    }
}

// Per mille that always sum to 1000, a win chance that rises with the score,
// the same chances for the other side with the score negated, and mates as
// certainties; the built-in model is checked like any other.
TEST(Wdl, ChancesAreConsistent) {
    const WdlModel flat = {{100, 0, 0, 0}, {60, 0, 0, 0}};
    for (const WdlModel* model : {&WdlBuiltIn, &flat}) {
        for (int material : {0, 17, 40, 78, 100}) {
            WinDrawLoss last{0, 0, 1000};
            for (int32_t score = -3000; score <= 3000; score += 7) {
                SCOPED_TRACE(testing::Message() << "material " << material << " score " << score);
                WinDrawLoss w = winDrawLoss(score, material, *model);
                WinDrawLoss mirrored = winDrawLoss(-score, material, *model);
                EXPECT_EQ(w.win + w.draw + w.loss, 1000);
                EXPECT_GE(w.draw, 0);
                EXPECT_GE(w.win, last.win);
                EXPECT_LE(w.loss, last.loss);
                EXPECT_EQ(w.win, mirrored.loss);
                EXPECT_EQ(w.loss, mirrored.win);
                last = w;
            }
        }
    }
    EXPECT_EQ(winDrawLoss(SCORE_MATE - 3, 40).win, 1000);
    EXPECT_EQ(winDrawLoss(-SCORE_MATE + 4, 40).loss, 1000);
    // Half a point either way at the centre of a flat model.
    EXPECT_EQ(winDrawLoss(100, 40, flat).win, 500);
}
