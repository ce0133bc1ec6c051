#include "tune/wdl_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

// White: queen d1, king e1; Black: pawn a7, king e8. White's score -123,
// White won.
constexpr uint8_t Record[WDL_RECORD_BYTES] = {
    0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x10,  // d1 e1 a7 e8
    0x54, 0xD8, 0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 1, 0, 0x85, 0xFF, 2, 0,
};

}  // namespace

TEST(WdlFit, ReadsTheRecordsItCanUse) {
    WdlSample s;
    ASSERT_TRUE(sampleOfRecord(Record, s));
    EXPECT_EQ(s.score, -123);
    EXPECT_EQ(s.material, 10);
    EXPECT_EQ(s.result, WdlResult::Win);

    // A mate's score, or a result that is none, is left out.
    uint8_t mate[WDL_RECORD_BYTES], noResult[WDL_RECORD_BYTES];
    std::copy(std::begin(Record), std::end(Record), mate);
    std::copy(std::begin(Record), std::end(Record), noResult);
    mate[28] = 0x30, mate[29] = 0x75;  // 30000
    noResult[30] = 3;
    EXPECT_FALSE(sampleOfRecord(mate, s));
    EXPECT_FALSE(sampleOfRecord(noResult, s));

    std::vector<PackedPosition> records(3);
    for (size_t i = 0; i < records.size(); ++i)
        std::copy_n(i == 1 ? mate : Record, WDL_RECORD_BYTES, records[i].begin());
    std::vector<WdlSample> samples;
    int64_t skipped = 0;
    addWdlSamples(records, samples, skipped);
    EXPECT_EQ(samples.size(), 2u);
    EXPECT_EQ(skipped, 1);
}

// Games drawn from a known model, in exact proportions: the fit starts
// elsewhere and finds the model's chances again, with no larger error.
TEST(WdlFit, FindsTheModelTheGamesCameFrom) {
    const WdlModel truth = {{180, -60, 0, 0}, {110, -30, 0, 0}};
    constexpr int PER_POINT = 40;
    std::vector<WdlSample> samples;
    for (int material : {20, 40, 60, 78}) {
        for (int score = -600; score <= 600; score += 20) {
            double win = winChance(truth, score, material), loss = winChance(truth, -score, material);
            int wins = static_cast<int>(std::lround(win * PER_POINT));
            int losses = static_cast<int>(std::lround(loss * PER_POINT));
            for (int i = 0; i < PER_POINT; ++i) {
                WdlResult r = i < wins ? WdlResult::Win : i < wins + losses ? WdlResult::Loss : WdlResult::Draw;
                samples.push_back({static_cast<int16_t>(score), static_cast<uint8_t>(material), r});
            }
        }
    }
    const WdlModel start = {{100, 0, 0, 0}, {80, 0, 0, 0}};
    WdlModel fitted = fitWdl(samples, start, 100);
    EXPECT_LT(wdlLoss(samples, fitted), wdlLoss(samples, start));
    EXPECT_LE(wdlLoss(samples, fitted), wdlLoss(samples, truth) + 1e-4);
    for (int material : {20, 40, 60, 78})
        for (int score : {-300, 0, 100, 300}) {
            SCOPED_TRACE(testing::Message() << material << " " << score);
            EXPECT_NEAR(winChance(fitted, score, material), winChance(truth, score, material), 0.03);
            EXPECT_NEAR(winChance(fitted, -score, material), winChance(truth, -score, material), 0.03);
        }
}
