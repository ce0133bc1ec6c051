#include "eval/nnue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "helpers.h"
#include "util/messages.h"

namespace {

constexpr int32_t TEST_HIDDEN = 32;

// A network with small random weights: every man moves the score, so a
// wrong column added or left behind shows in the output, and with several
// buckets so does a wrong bucket.
nnue::Network randomNetwork(uint32_t seed, int32_t buckets = 1) {
    nnue::Network net;
    net.hidden = TEST_HIDDEN;
    net.buckets = buckets;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int16_t>(static_cast<int>((seed >> 8) % (2 * range + 1)) - range);
    };
    for (int i = 0; i < nnue::INPUTS * TEST_HIDDEN; ++i) net.inputWeights.push_back(next(60));
    for (int i = 0; i < TEST_HIDDEN; ++i) net.inputBias.push_back(next(100));
    for (int i = 0; i < buckets * 2 * TEST_HIDDEN; ++i) net.outputWeights.push_back(next(nnue::MAX_OUTPUT_WEIGHT));
    for (int i = 0; i < buckets; ++i) net.outputBias.push_back(next(1000));
    return net;
}

std::string lastMessage;
void keepMessage(MessageKind, std::string_view text) { lastMessage = text; }

class Network : public ::testing::Test {
  protected:
    void SetUp() override { nnue::useNetwork(randomNetwork(7, nnue::MAX_BUCKETS)); }
    void TearDown() override {
        nnue::forcePlainPath(false);
        nnue::loadNetworkFile("");
    }
};

// The position with colours swapped and the board turned upside down.
Position mirrored(const Position& pos) {
    Position m = pos;
    for (int s = 0; s < 64; ++s) m.board[s ^ 56] = static_cast<Piece>(-pos.board[s]);
    m.sideToMove = static_cast<Side>(-pos.sideToMove);
    m.castles = static_cast<CastleRights>(((pos.castles & 3) << 2) | ((pos.castles >> 2) & 3));
    m.epSquare = pos.epSquare < 64 ? pos.epSquare ^ 56 : pos.epSquare;
    rebuildPosition(m);
    return m;
}

}  // namespace

// After each kind of move and its take-back, the incrementally updated
// accumulators score exactly as a refresh from scratch.
TEST_F(Network, IncrementalEqualsRefreshForEveryKindOfMove) {
    struct Case {
        const char* kind;
        const char* fen;
        const char* move;
    };
    const Case cases[] = {
        {"quiet", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3"},
        {"capture", KIWIPETE_FEN, "e5f7"},
        {"en passant", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "e5f6"},
        {"white castles short", KIWIPETE_FEN, "e1g1"},
        {"white castles long", KIWIPETE_FEN, "e1c1"},
        {"black castles short", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1", "e8g8"},
        {"black castles long", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1", "e8c8"},
        {"promotion", "8/4P1k1/8/8/8/8/6K1/8 w - - 0 1", "e7e8q"},
        {"under-promotion", "8/4P1k1/8/8/8/8/6K1/8 w - - 0 1", "e7e8n"},
        {"capture-promotion", "3r2k1/4P3/8/8/8/8/6K1/8 w - - 0 1", "e7d8q"},
        {"black capture-promotion", "8/6k1/8/8/8/8/4p3/3R2K1 b - - 0 1", "e2d1q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SearchState st;
        setup(st, c.fen);
        int32_t atRoot = nnue::evaluateNetwork(st);
        EXPECT_EQ(atRoot, nnue::evaluateWhite(st.pos));
        Move m = coordinatesToMove(st.pos, c.move);
        ASSERT_TRUE(isLegalMove(st, m));
        Position before = st.pos;
        makeMove(st, m);
        ASSERT_NE(std::memcmp(before.board, st.pos.board, sizeof before.board), 0);
        EXPECT_EQ(nnue::evaluateNetwork(st), nnue::evaluateWhite(st.pos));
        takeBack(st);
        EXPECT_EQ(nnue::evaluateNetwork(st), atRoot);
    }
}

// A game replayed as the search walks it: down a line, a sibling at each
// ply, back to the root, the accumulators of earlier plies reused throughout.
TEST_F(Network, IncrementalEqualsRefreshAlongAGame) {
    SearchState st;
    setup(st, KIWIPETE_FEN);
    uint32_t seed = 12345;
    auto legalMoves = [&st] {
        std::vector<Move> legal;
        MoveList list = generateAllMoves(st);
        for (int i = 0; i < list.count; ++i)
            if (isLegalMove(st, list.moves[i])) legal.push_back(list.moves[i]);
        return legal;
    };
    for (int ply = 0; ply < 40; ++ply) {
        std::vector<Move> legal = legalMoves();
        if (legal.empty()) break;
        for (int sibling = 0; sibling < 2; ++sibling) {
            seed = seed * 1664525u + 1013904223u;
            makeMove(st, legal[(seed >> 8) % legal.size()]);
            ASSERT_EQ(nnue::evaluateNetwork(st), nnue::evaluateWhite(st.pos)) << "ply " << ply;
            if (sibling == 0) takeBack(st);
        }
    }
    while (st.itcount > 0) {
        takeBack(st);
        ASSERT_EQ(nnue::evaluateNetwork(st), nnue::evaluateWhite(st.pos));
    }
}

// The AVX2 path (where the processor has it) and the plain one agree to the point.
TEST_F(Network, SimdAndPlainPathsAgree) {
    for (const char* fen : {KIWIPETE_FEN, "8/4P1k1/8/8/8/8/6K1/8 w - - 0 1",
                            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"}) {
        Position pos;
        setupFromFen(pos, fen);
        int32_t simd = nnue::evaluateWhite(pos);
        nnue::forcePlainPath(true);
        EXPECT_FALSE(nnue::avx2InUse());
        EXPECT_EQ(nnue::evaluateWhite(pos), simd) << fen;
        nnue::forcePlainPath(false);
    }
}

// Both perspectives share the weights: the mirrored position with the other
// side to move scores the same for the side to move.
TEST_F(Network, MirroredPositionScoresTheSameForTheSideToMove) {
    for (const char* fen : {KIWIPETE_FEN, "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
                            "3r2k1/4P3/8/8/8/8/6K1/8 b - - 0 1"}) {
        Position pos;
        setupFromFen(pos, fen);
        EXPECT_EQ(nnue::evaluateWhite(pos), -nnue::evaluateWhite(mirrored(pos))) << fen;
    }
}

// One bucket is written as format version 1, more as version 2; both read
// back as written, and a version 2 file with too many buckets is refused.
TEST_F(Network, FileRoundTripsAndBuiltInNetworkLoads) {
    for (int32_t buckets : {1, nnue::MAX_BUCKETS}) {
        SCOPED_TRACE(buckets);
        nnue::Network net = randomNetwork(9, buckets), read;
        std::vector<uint8_t> bytes = nnue::serializeNetwork(net);
        EXPECT_EQ(bytes[4], buckets == 1 ? 1 : nnue::FORMAT_VERSION);
        EXPECT_EQ(nnue::parseNetwork(bytes, read), "");
        EXPECT_EQ(read.buckets, buckets);
        EXPECT_EQ(read.inputWeights, net.inputWeights);
        EXPECT_EQ(read.inputBias, net.inputBias);
        EXPECT_EQ(read.outputWeights, net.outputWeights);
        EXPECT_EQ(read.outputBias, net.outputBias);
    }
    std::vector<uint8_t> tooMany = nnue::serializeNetwork(randomNetwork(9, nnue::MAX_BUCKETS));
    tooMany[28] = nnue::MAX_BUCKETS + 1;
    nnue::Network read;
    EXPECT_NE(nnue::parseNetwork(tooMany, read).find("buckets"), std::string::npos);
    EXPECT_EQ(nnue::parseNetwork(nnue::builtinNetworkBytes(), read), "");
    EXPECT_GT(read.hidden, 0);
}

// The bucket by the men on the board: 2 to 32 men split evenly.
TEST(NetworkBuckets, SplitTheMenEvenly) {
    struct {
        int32_t men, buckets, bucket;
    } cases[] = {{2, 8, 0}, {5, 8, 0}, {6, 8, 1}, {17, 8, 3}, {32, 8, 7}, {40, 8, 7}, {0, 8, 0}, {32, 1, 0}, {2, 1, 0}};
    for (const auto& c : cases) EXPECT_EQ(nnue::bucketOf(c.men, c.buckets), c.bucket) << c.men << " " << c.buckets;
}

// Each kind of damage is refused with a message, and the network in use stays.
TEST_F(Network, BadFilesAreRefusedAndTheNetworkInUseStays) {
    std::vector<uint8_t> good = nnue::serializeNetwork(randomNetwork(3));
    struct Case {
        const char* damage;
        size_t at;  // the byte changed, or the new length when `truncate`
        bool truncate;
    };
    const Case cases[] = {
        {"magic", 0, false},
        {"version", 4, false},
        {"inputs", 8, false},
        {"hidden size", 12, false},
        {"hash", 28, false},
        {"payload", 1000, false},
        {"truncated", good.size() - 1, true},
        {"header only", 20, true},
    };
    Position pos;
    setupFromFen(pos, KIWIPETE_FEN);
    int32_t inUse = nnue::evaluateWhite(pos);
    uint64_t generation = nnue::networkGeneration();
    TempDir dir;
    setMessageWriter(keepMessage);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        std::vector<uint8_t> bad = good;
        if (c.truncate) bad.resize(c.at);
        else bad[c.at] ^= 1;
        writeFile(dir / "bad.nnue", std::string(bad.begin(), bad.end()));
        lastMessage.clear();
        EXPECT_FALSE(nnue::loadNetworkFile((dir / "bad.nnue").string()));
        EXPECT_NE(lastMessage.find("refused"), std::string::npos) << lastMessage;
        EXPECT_EQ(nnue::networkGeneration(), generation);
        EXPECT_EQ(nnue::evaluateWhite(pos), inUse);
    }
    lastMessage.clear();
    EXPECT_FALSE(nnue::loadNetworkFile((dir / "missing.nnue").string()));
    EXPECT_NE(lastMessage.find("cannot read"), std::string::npos);
    setMessageWriter(nullptr);
    writeFile(dir / "good.nnue", std::string(good.begin(), good.end()));
    EXPECT_TRUE(nnue::loadNetworkFile((dir / "good.nnue").string()));
}
