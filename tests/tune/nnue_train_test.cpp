#include "tune/nnue_train.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/fitted.h"
#include "helpers.h"

namespace {

constexpr int FIXTURE_GAMES = 30;
constexpr int FIXTURE_PLIES = 20;

// Positions of a few random games from the start, scored by the fitted
// evaluation and labelled with a made-up result that follows the score, so
// that there is something to learn.
std::vector<PackedPosition> fixtureRecords(std::vector<Position>* positions = nullptr) {
    std::vector<PackedPosition> records;
    uint32_t seed = 99;
    for (int game = 0; game < FIXTURE_GAMES; ++game) {
        SearchState st;
        setup(st, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        for (int ply = 0; ply < FIXTURE_PLIES; ++ply) {
            std::vector<Move> legal = legalMoves(st);
            if (legal.empty()) break;
            seed = seed * 1664525u + 1013904223u;
            makeMove(st, legal[(seed >> 8) % legal.size()]);
            setRoot(st, st.pos);
            int32_t white = fitted_eval::evaluate(st.pos);
            uint8_t result = white > 50 ? RESULT_WHITE_WINS : white < -50 ? RESULT_BLACK_WINS : RESULT_DRAW;
            records.push_back(
                packPosition(st.pos, 0, 1 + ply / 2, static_cast<int16_t>(std::clamp(white, -3000, 3000)), result));
            if (positions) positions->push_back(st.pos);
        }
    }
    return records;
}

TrainOptions smallRun(const TempDir& dir) {
    TrainOptions o;
    o.outDir = dir.path.string();
    o.hidden = 32;
    o.batch = 64;
    o.lr = 0.01;
    o.epochs = 12;
    o.lrStep = 6;
    return o;
}

}  // namespace

// A tiny fixture: the training loss falls, the files appear, and a run
// resumed from the checkpoint ends where an unbroken one does, also with
// another number of threads (which changes nothing but the time), and with
// king buckets.
TEST(NnueTrain, LowersTheLossAndResumesWhereItStopped) {
    std::vector<PackedPosition> records = fixtureRecords();
    TempDir whole, broken, bucketed, bucketedBroken;
    std::ostringstream log;
    std::vector<EpochLoss> losses = trainNetwork(smallRun(whole), records, log);
    ASSERT_EQ(losses.size(), 12u);
    EXPECT_LT(losses.back().train, 0.7 * losses.front().train);
    EXPECT_TRUE(std::isfinite(losses.back().validation));
    for (const char* name : {"checkpoint.bin", "quib-12.nnue", "loss.csv", "loss.svg"})
        EXPECT_TRUE(std::filesystem::exists(whole / name)) << name;

    TrainOptions first = smallRun(broken);
    first.epochs = 5;
    trainNetwork(first, records, log);
    TrainOptions rest = smallRun(broken);
    rest.resume = true;
    rest.threads = 3;
    std::vector<EpochLoss> resumed = trainNetwork(rest, records, log);
    ASSERT_EQ(resumed.size(), 12u);
    EXPECT_EQ(resumed.back().train, losses.back().train);
    EXPECT_TRUE(readFile(broken / "quib-12.nnue") == readFile(whole / "quib-12.nnue"));

    TrainOptions kings = smallRun(bucketed);
    ASSERT_TRUE(kingBucketsOf("4", kings.kings));
    kings.epochs = 3;
    trainNetwork(kings, records, log);
    TrainOptions kingsFirst = kings;
    kingsFirst.outDir = bucketedBroken.path.string();
    kingsFirst.epochs = 2;
    trainNetwork(kingsFirst, records, log);
    TrainOptions kingsRest = kings;
    kingsRest.outDir = bucketedBroken.path.string();
    kingsRest.resume = true;
    ASSERT_EQ(trainNetwork(kingsRest, records, log).size(), 3u);
    EXPECT_TRUE(readFile(bucketedBroken / "quib-3.nnue") == readFile(bucketed / "quib-3.nnue"));
    TrainOptions otherKings = kingsRest;
    ASSERT_TRUE(kingBucketsOf("8", otherKings.kings));
    std::ostringstream refusal;
    EXPECT_TRUE(trainNetwork(otherKings, records, refusal).empty());
    EXPECT_NE(refusal.str().find("other king buckets"), std::string::npos) << refusal.str();
}

// The quantised network in the engine scores as the trainer's floats: the
// rounding of the weights to steps of 1/255 and 1/64 moves a score by a few
// centipawns on average (at most MAX_DIFFERENCE on the fixture), where a
// wrong scale, order, overflow or bucket would move it by hundreds.
TEST(NnueTrain, QuantisedOutputAgreesWithTheFloats) {
    constexpr double MEAN_DIFFERENCE = 5;
    constexpr double MAX_DIFFERENCE = 25;
    std::vector<Position> positions;
    std::vector<PackedPosition> records = fixtureRecords(&positions);
    struct Case {
        int32_t buckets;
        const char* kings;  // none: the plain inputs
    } cases[] = {{1, nullptr}, {nnue::MAX_BUCKETS, nullptr}, {nnue::MAX_BUCKETS, "4"}, {1, "16"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.buckets) + (c.kings ? std::string(" king buckets ") + c.kings : ""));
        TempDir dir;
        std::ostringstream log;
        FloatNetwork net;
        TrainOptions o = smallRun(dir);
        o.buckets = c.buckets;
        if (c.kings) {
            ASSERT_TRUE(kingBucketsOf(c.kings, o.kings));
        }
        trainNetwork(o, records, log, &net);
        nnue::useNetwork(quantise(net));
        double sum = 0, worst = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            double floating = floatScore(net, records[i]);
            double difference = std::abs(nnue::evaluateWhite(positions[i]) * positions[i].sideToMove - floating);
            sum += difference;
            worst = std::max(worst, difference);
        }
        EXPECT_LE(sum / records.size(), MEAN_DIFFERENCE);
        EXPECT_LE(worst, MAX_DIFFERENCE);
    }
    nnue::loadNetworkFile("");
}

// A run started from a network file takes its weights: with the rate at
// zero nothing moves, so its first epoch writes the same file back. A file
// that is not a network (a folder among them), or has another hidden size or
// number of output buckets, is refused.
TEST(NnueTrain, StartsFromTheWeightsOfANetworkFile) {
    std::vector<PackedPosition> records = fixtureRecords();
    TempDir first, second;
    std::ostringstream log;
    trainNetwork(smallRun(first), records, log);
    TrainOptions again = smallRun(second);
    again.init = (first / "quib-12.nnue").string();
    again.lr = 0;
    again.epochs = 1;
    ASSERT_EQ(trainNetwork(again, records, log).size(), 1u);
    EXPECT_TRUE(readFile(second / "quib-1.nnue") == readFile(first / "quib-12.nnue"));

    TrainOptions wider = again;
    wider.hidden = 64;
    TrainOptions bucketed = again;
    bucketed.buckets = nnue::MAX_BUCKETS;
    TrainOptions kingBucketed = again;
    kingBucketsOf("2", kingBucketed.kings);
    TrainOptions notANetwork = again;
    notANetwork.init = (first / "loss.csv").string();
    TrainOptions missing = again;
    missing.init = (first / "none.nnue").string();
    TrainOptions folder = again;
    folder.init = first.path.string();
    for (const TrainOptions& bad : {wider, bucketed, kingBucketed, notANetwork, missing, folder}) {
        std::ostringstream refusal;
        EXPECT_TRUE(trainNetwork(bad, records, refusal).empty()) << bad.init;
        EXPECT_NE(refusal.str().find("cannot start from the network"), std::string::npos) << refusal.str();
    }
}

// A record read mirrored gives the inputs of the position with its files
// swapped; a rook that may still castle is flagged, since castling tells
// the wings apart and such a record is never mirrored.
TEST(NnueTrain, MirrorsARecordLeftToRight) {
    auto recordOf = [](const char* fen) {
        SearchState st;
        setup(st, fen);
        return packPosition(st.pos, 0, 1, 0, RESULT_DRAW);
    };
    auto inputs = [](const RecordFeatures& f, int perspective) {
        std::vector<uint16_t> set(f.index[perspective], f.index[perspective] + f.count);
        std::sort(set.begin(), set.end());
        return set;
    };
    RecordFeatures mirrored = featuresOf(recordOf("4k3/1p6/8/3N4/8/8/5P2/R3K2b b - - 0 1"), {}, true);
    RecordFeatures swapped = featuresOf(recordOf("3k4/6p1/8/4N3/8/8/2P5/b2K3R b - - 0 1"));
    for (int perspective : {0, 1}) EXPECT_EQ(inputs(mirrored, perspective), inputs(swapped, perspective));
    EXPECT_TRUE(mirrored.blackToMove);
    EXPECT_FALSE(mirrored.castling);
    EXPECT_TRUE(featuresOf(recordOf("r3k2r/8/8/8/8/8/8/4K3 w k - 0 1")).castling);
}

// The check reads the held-out records back as positions: the fixture was
// scored by the fitted evaluation, which therefore predicts it exactly,
// and a network that never saw it does not.
TEST(NnueTrain, ChecksStaticScoresOnTheHeldOutRecords) {
    std::vector<PackedPosition> records = fixtureRecords();
    std::vector<size_t> training, heldOut;
    ASSERT_EQ(splitRecords(records, 1, training, heldOut), uint64_t{FIXTURE_GAMES});
    RecordCheck check = checkRecords(records, 1);
    ASSERT_EQ(check.records, heldOut.size());
    ASSERT_GT(check.records, 0u);
    EXPECT_EQ(check.fitted.scoreLoss, 0);
    EXPECT_EQ(check.fitted.meanDifference, 0);
    EXPECT_GT(check.network.meanDifference, 0);
    EXPECT_GT(check.fitted.resultLoss, 0);
}

// The king bucket texts: the presets by their number, or the 32 buckets of
// the a-d files rank by rank, mirrored onto e-h; anything else is refused.
TEST(NnueTrain, ReadsKingBucketLayouts) {
    nnue::KingBuckets kings;
    ASSERT_TRUE(kingBucketsOf("16", kings));
    EXPECT_EQ(kings.count, 16);
    EXPECT_TRUE(kings.mirrored);
    EXPECT_EQ(kings.layout[0], 0);    // a1
    EXPECT_EQ(kings.layout[7], 0);    // h1, a1's mirror
    EXPECT_EQ(kings.layout[4], 3);    // e1, d1's mirror
    EXPECT_EQ(kings.layout[63], 14);  // h8
    std::string list;
    for (int i = 0; i < 32; ++i) list += std::to_string(i % 3) + (i < 31 ? "," : "");
    ASSERT_TRUE(kingBucketsOf(list, kings));
    EXPECT_EQ(kings.count, 3);
    EXPECT_EQ(kings.layout[8 + 6], 2);  // g2, b2's mirror: the sixth number, 5 % 3
    for (const char* bad :
         {"", "3", "0", "x", "1,2,3", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,99"})
        EXPECT_FALSE(kingBucketsOf(bad, kings)) << bad;
    std::string tooMany = list + ",0";
    EXPECT_FALSE(kingBucketsOf(tooMany, kings));
}
