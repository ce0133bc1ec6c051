#include "eval/nnue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "eval/network_fixture.h"
#include "helpers.h"
#include "util/messages.h"

namespace {

constexpr int32_t TEST_HIDDEN = 32;

// Four king buckets, mirrored: the first rank's a-b and c-d squares, the
// second rank, and the rest of the board.
constexpr uint8_t FOUR_BUCKETS[32] = {0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3,
                                      3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};

// The shapes the tests walk: the plain 768 inputs, mirrored alone, and
// mirrored king buckets; hidden 48 leaves a 16-value tail for the widest
// registers.
struct Shape {
    const char* name;
    int32_t hidden;
    nnue::KingBuckets kings;
};
const Shape Shapes[] = {
    {"plain", TEST_HIDDEN, {}},
    {"mirrored", TEST_HIDDEN, {1, true, {}}},
    {"four mirrored buckets", 48, nnue::mirroredKingBuckets(FOUR_BUCKETS)},
};

nnue::Network randomNetwork(uint32_t seed, int32_t buckets = 1, const Shape& shape = Shapes[0]) {
    return ::randomNetwork(seed, shape.hidden, buckets, shape.kings);
}

// Every instruction path this processor has, the plain one first.
std::vector<nnue::SimdPath> paths() {
    std::vector<nnue::SimdPath> all;
    for (nnue::SimdPath p : {nnue::SimdPath::Plain, nnue::SimdPath::Avx2, nnue::SimdPath::Avx512})
        if (p <= nnue::fastestSimdPath()) all.push_back(p);
    return all;
}

std::string lastMessage;
void keepMessage(MessageKind, std::string_view text) { lastMessage = text; }

class Network : public ::testing::Test {
  protected:
    void SetUp() override { nnue::useNetwork(randomNetwork(7, nnue::MAX_BUCKETS)); }
    void TearDown() override {
        nnue::useSimdPath(nnue::fastestSimdPath());
        nnue::useRefreshCache(true);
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
// accumulators score exactly as a refresh from scratch, in every shape:
// the king moves change a perspective's view (across the d-e line, off the
// first rank), which refreshes it from the cache or from the board.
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
        {"king to the other wing", "4k3/pp6/8/8/8/8/6PP/3K4 w - - 0 1", "d1e1"},
        {"king off the first rank", "4k3/pp6/8/8/8/8/6PP/3K4 w - - 0 1", "d1d2"},
        {"black king to the other wing", "4k3/pp6/8/8/8/8/6PP/3K4 b - - 0 1", "e8d8"},
    };
    for (const Shape& shape : Shapes) {
        for (bool cached : {true, false}) {
            SCOPED_TRACE(std::string(shape.name) + (cached ? ", cached refresh" : ", refresh from the board"));
            nnue::useNetwork(randomNetwork(7, nnue::MAX_BUCKETS, shape));
            nnue::useRefreshCache(cached);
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
    }
}

// A game replayed as the search walks it: down a line, a sibling at each
// ply, back to the root, the accumulators of earlier plies reused
// throughout; kings walk between buckets on the way. In every shape, on
// every instruction path, with the refresh cache and without.
TEST_F(Network, IncrementalEqualsRefreshAlongAGame) {
    for (const Shape& shape : Shapes) {
        nnue::useNetwork(randomNetwork(11, nnue::MAX_BUCKETS, shape));
        for (nnue::SimdPath path : paths()) {
            for (bool cached : {true, false}) {
                SCOPED_TRACE(std::string(shape.name) + ", " + nnue::simdPathName(path) + (cached ? ", cached" : ""));
                nnue::useSimdPath(path);
                nnue::useRefreshCache(cached);
                SearchState st;
                setup(st, KIWIPETE_FEN);
                uint32_t seed = 12345;
                int kingMoves = 0;
                for (int ply = 0; ply < MAX_PLY - 2; ++ply) {
                    std::vector<Move> legal = legalMoves(st);
                    if (legal.empty()) break;
                    for (int sibling = 0; sibling < 2; ++sibling) {
                        seed = seed * 1664525u + 1013904223u;
                        Move m = legal[(seed >> 8) % legal.size()];
                        kingMoves += std::abs(st.pos.board[m.from & 63]) == KING || (m.flags & MF_CASTLE);
                        makeMove(st, m);
                        ASSERT_EQ(nnue::evaluateNetwork(st), nnue::evaluateWhite(st.pos)) << "ply " << ply;
                        if (sibling == 0) takeBack(st);
                    }
                }
                EXPECT_GT(kingMoves, 3);
                while (st.itcount > 0) {
                    takeBack(st);
                    ASSERT_EQ(nnue::evaluateNetwork(st), nnue::evaluateWhite(st.pos));
                }
            }
        }
    }
}

// Every instruction path gives the plain path's score to the point, in
// every shape (the widest registers with a 16-value tail among them).
TEST_F(Network, SimdAndPlainPathsAgree) {
    for (const Shape& shape : Shapes) {
        SCOPED_TRACE(shape.name);
        nnue::useNetwork(randomNetwork(9, nnue::MAX_BUCKETS, shape));
        for (const char* fen : {KIWIPETE_FEN, "8/4P1k1/8/8/8/8/6K1/8 w - - 0 1",
                                "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"}) {
            Position pos;
            setupFromFen(pos, fen);
            nnue::useSimdPath(nnue::SimdPath::Plain);
            int32_t plain = nnue::evaluateWhite(pos);
            for (nnue::SimdPath path : paths()) {
                nnue::useSimdPath(path);
                EXPECT_EQ(nnue::simdPathInUse(), path);
                EXPECT_EQ(nnue::evaluateWhite(pos), plain) << fen << " " << nnue::simdPathName(path);
            }
        }
    }
}

// The views of a king square: the bucket of the layout and the flip of
// the squares, for both perspectives, mirrored from files e-h; a missing
// king (captured inside the search) reads as the corner.
TEST(NetworkViews, FollowTheOwnKingSquare) {
    nnue::KingBuckets kings = nnue::mirroredKingBuckets(FOUR_BUCKETS);
    struct Case {
        const char* king;
        Side perspective;
        int32_t bucket, flip;
    } cases[] = {
        {"a1", WHITE, 0, 56}, {"d1", WHITE, 1, 56},     {"e1", WHITE, 1, 56 ^ 7}, {"h1", WHITE, 0, 56 ^ 7},
        {"c2", WHITE, 2, 56}, {"g5", WHITE, 3, 56 ^ 7}, {"e8", BLACK, 1, 7},      {"b8", BLACK, 0, 0},
        {"f7", BLACK, 2, 7},  {"a1", BLACK, 3, 0},
    };
    for (const Case& c : cases) {
        nnue::InputView v = nnue::viewOf(kings, c.perspective, sq(c.king));
        EXPECT_EQ(v.bucket, c.bucket) << c.king << " " << int(c.perspective);
        EXPECT_EQ(v.flip, c.flip) << c.king << " " << int(c.perspective);
    }
    EXPECT_EQ(nnue::viewOf(kings, WHITE, NO_SQUARE).bucket, 0);
    nnue::KingBuckets plain;
    EXPECT_EQ(nnue::viewOf(plain, WHITE, sq("g1")).flip, 56);
    EXPECT_EQ(nnue::viewOf(plain, BLACK, sq("g8")).flip, 0);
}

// A mirrored network sees a position without castling rights and its
// left-to-right mirror alike: both score the same.
TEST_F(Network, MirroredNetworkScoresTheFilesSwappedPositionTheSame) {
    nnue::useNetwork(randomNetwork(5, nnue::MAX_BUCKETS, Shapes[2]));
    for (const char* fen : {"4k3/1p6/8/3N4/8/8/5P2/R3K2b b - - 0 1", "2r3k1/5ppp/8/8/1Q6/8/PP6/K7 w - - 0 1"}) {
        Position pos, swapped;
        setupFromFen(pos, fen);
        swapped = pos;
        for (int s = 0; s < 64; ++s) swapped.board[s ^ 7] = pos.board[s];
        rebuildPosition(swapped);
        EXPECT_EQ(nnue::evaluateWhite(pos), nnue::evaluateWhite(swapped)) << fen;
    }
}

// Both perspectives share the weights: the mirrored position with the other
// side to move scores the same for the side to move, in every shape.
TEST_F(Network, MirroredPositionScoresTheSameForTheSideToMove) {
    for (const Shape& shape : Shapes) {
        SCOPED_TRACE(shape.name);
        nnue::useNetwork(randomNetwork(13, nnue::MAX_BUCKETS, shape));
        for (const char* fen : {KIWIPETE_FEN, "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
                                "3r2k1/4P3/8/8/8/8/6K1/8 b - - 0 1"}) {
            Position pos;
            setupFromFen(pos, fen);
            EXPECT_EQ(nnue::evaluateWhite(pos), -nnue::evaluateWhite(mirrored(pos))) << fen;
        }
    }
}

// A network is written in the oldest version that holds its shape: one
// output bucket as version 1, more as version 2, king buckets or the
// mirror as version 3; each reads back as written. The built-in network
// loads.
TEST_F(Network, FileRoundTripsAndBuiltInNetworkLoads) {
    struct Case {
        int32_t buckets;
        const Shape& shape;
        uint8_t version;
    } cases[] = {
        {1, Shapes[0], 1}, {nnue::MAX_BUCKETS, Shapes[0], 2}, {1, Shapes[1], 3}, {nnue::MAX_BUCKETS, Shapes[2], 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shape.name) + " " + std::to_string(c.buckets));
        nnue::Network net = randomNetwork(9, c.buckets, c.shape), read;
        std::vector<uint8_t> bytes = nnue::serializeNetwork(net);
        EXPECT_EQ(bytes[4], c.version);
        EXPECT_EQ(nnue::parseNetwork(bytes, read), "");
        EXPECT_EQ(read.buckets, c.buckets);
        EXPECT_TRUE(read.kings == net.kings);
        EXPECT_EQ(read.inputWeights, net.inputWeights);
        EXPECT_EQ(read.inputBias, net.inputBias);
        EXPECT_EQ(read.outputWeights, net.outputWeights);
        EXPECT_EQ(read.outputBias, net.outputBias);
        EXPECT_EQ(nnue::serializeNetwork(read), bytes);
    }
    nnue::Network read;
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

// Each kind of damage is refused with a message that names it, and the
// network in use stays: in the fields of every version, the king buckets'
// among them (their count, the flags, a layout naming a bucket beyond the
// count or not mirrored).
TEST_F(Network, BadFilesAreRefusedAndTheNetworkInUseStays) {
    std::vector<uint8_t> v1 = nnue::serializeNetwork(randomNetwork(3));
    std::vector<uint8_t> v3 = nnue::serializeNetwork(randomNetwork(3, nnue::MAX_BUCKETS, Shapes[2]));
    struct Case {
        const char* damage;
        const std::vector<uint8_t>& file;
        size_t at;  // the byte changed, or the new length when `truncate`
        int value;  // written there (-1: the byte's lowest bit turned)
        bool truncate;
        const char* message;
    };
    const Case cases[] = {
        {"magic", v1, 0, -1, false, "not a network"},
        {"version", v1, 4, 4, false, "format version"},
        {"inputs", v1, 8, -1, false, "sizes"},
        {"hidden size", v1, 12, -1, false, "sizes"},
        {"hash", v1, 28, -1, false, "hash"},
        {"payload", v1, 1000, -1, false, "hash"},
        {"truncated", v1, v1.size() - 1, 0, true, "length"},
        {"header only", v1, 20, 0, true, "short"},
        {"output buckets", v3, 28, nnue::MAX_BUCKETS + 1, false, "output buckets"},
        {"no king bucket", v3, 32, 0, false, "king buckets"},
        {"too many king buckets", v3, 32, nnue::MAX_KING_BUCKETS + 1, false, "king buckets"},
        {"more king buckets", v3, 32, 5, false, "length"},
        {"unknown flag", v3, 36, 3, false, "flags"},
        {"layout beyond the buckets", v3, 40, 4, false, "beyond"},
        {"layout not mirrored", v3, 40, 1, false, "not mirrored"},
        {"version 3 header cut", v3, 100, 0, true, "short"},
    };
    Position pos;
    setupFromFen(pos, KIWIPETE_FEN);
    int32_t inUse = nnue::evaluateWhite(pos);
    uint64_t generation = nnue::networkGeneration();
    TempDir dir;
    setMessageWriter(keepMessage);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        std::vector<uint8_t> bad = c.file;
        if (c.truncate) bad.resize(c.at);
        else bad[c.at] = static_cast<uint8_t>(c.value >= 0 ? c.value : bad[c.at] ^ 1);
        writeFile(dir / "bad.nnue", std::string(bad.begin(), bad.end()));
        lastMessage.clear();
        EXPECT_FALSE(nnue::loadNetworkFile((dir / "bad.nnue").string()));
        EXPECT_NE(lastMessage.find("refused"), std::string::npos) << lastMessage;
        EXPECT_NE(lastMessage.find(c.message), std::string::npos) << lastMessage;
        EXPECT_EQ(nnue::networkGeneration(), generation);
        EXPECT_EQ(nnue::evaluateWhite(pos), inUse);
    }
    setMessageWriter(nullptr);
    for (const std::vector<uint8_t>* good : {&v1, &v3}) {
        writeFile(dir / "good.nnue", std::string(good->begin(), good->end()));
        EXPECT_TRUE(nnue::loadNetworkFile((dir / "good.nnue").string()));
    }
}

// What is not a file of a network's size is refused without reading more
// than a network can take up, and the network in use stays: a folder (which
// opens on Linux and then fails to read), an endless device, a file longer
// than the largest network, a pipe, one that cannot be opened, an empty one,
// a network with a byte after it.
TEST_F(Network, FilesThatAreNoNetworkAreRefusedAndTheNetworkInUseStays) {
    TempDir dir;
    std::vector<uint8_t> good = nnue::serializeNetwork(randomNetwork(3));
    writeFile(dir / "good.nnue", std::string(good.begin(), good.end()));
    writeFile(dir / "longer.nnue", std::string(good.begin(), good.end()) + "x");
    writeFile(dir / "empty.nnue", "");
    writeFile(dir / "huge.nnue", "");
    std::filesystem::resize_file(dir / "huge.nnue", nnue::MAX_FILE_BYTES + 1);  // sparse: no disk used
    writeFile(dir / "locked.nnue", std::string(good.begin(), good.end()));
    std::filesystem::permissions(dir / "locked.nnue", std::filesystem::perms::none);
    ASSERT_EQ(::mkfifo((dir / "pipe.nnue").c_str(), 0600), 0);  // no writer: opening it would wait for ever
    struct Case {
        std::string path;
        const char* message;
    } cases[] = {
        {dir.path.string(), "it is a folder"},
        {"/dev/zero", "longer than any network"},
        {(dir / "huge.nnue").string(), "more than any network"},
        {(dir / "pipe.nnue").string(), "it is a pipe"},
        {(dir / "missing.nnue").string(), "cannot be read"},
        {(dir / "good.nnue" / "inside").string(), "cannot be read"},
        {(dir / "empty.nnue").string(), "too short"},
        {(dir / "longer.nnue").string(), "wrong length"},
    };
    Position pos;
    setupFromFen(pos, KIWIPETE_FEN);
    int32_t inUse = nnue::evaluateWhite(pos);
    uint64_t generation = nnue::networkGeneration();
    setMessageWriter(keepMessage);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        lastMessage.clear();
        EXPECT_FALSE(nnue::loadNetworkFile(c.path));
        EXPECT_EQ(lastMessage.rfind("the network file " + c.path + " is refused: ", 0), 0u) << lastMessage;
        EXPECT_NE(lastMessage.find(c.message), std::string::npos) << lastMessage;
        nnue::Network untouched;
        EXPECT_NE(nnue::readNetworkFile(c.path, untouched), "");
        EXPECT_EQ(untouched.hidden, 0);
    }
    EXPECT_EQ(nnue::networkGeneration(), generation);
    EXPECT_EQ(nnue::evaluateWhite(pos), inUse);
    // Permissions bind every user but the superuser.
    lastMessage.clear();
    EXPECT_EQ(nnue::loadNetworkFile((dir / "locked.nnue").string()), ::geteuid() == 0);
    if (::geteuid() != 0) {
        EXPECT_NE(lastMessage.find("cannot be read"), std::string::npos) << lastMessage;
    }
    setMessageWriter(nullptr);

    // A file that is read names its network by the payload's hash.
    nnue::Network read;
    uint64_t hash = 0;
    EXPECT_EQ(nnue::readNetworkFile((dir / "good.nnue").string(), read, &hash), "");
    EXPECT_EQ(hash, nnue::payloadHash(std::span<const uint8_t>(good).subspan(nnue::payloadOffset(good))));
    EXPECT_EQ(read.inputWeights, randomNetwork(3).inputWeights);
}
