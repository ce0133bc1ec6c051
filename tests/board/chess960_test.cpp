// Chess960 castling: the rights from Shredder-FEN and X-FEN, the castling
// moves of any back-rank setup, make and take-back, texts, and the
// published perft suite.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/perft.h"
#include "helpers.h"

namespace {

void setup960(SearchState& st, const char* fen) {
    setupFromFen(st.pos, fen, true);
    st.itcount = 0;
}

}  // namespace

TEST(Chess960, CastlingRightsReadAndWrittenBack) {
    struct {
        const char* fen;
        CastleRights castles;
        const char* whiteRooks;  // kingside, queenside home squares ("-" without the right)
        const char* written;     // the castling field positionToFen writes
    } cases[] = {
        // Shredder-FEN; both rooks are the outermost ones, so X-FEN writes KQkq.
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 0 9", 15, "h1f1", "KQkq"},
        {"rk2r3/8/8/8/8/8/8/RK2R3 w EAea - 0 1", 15, "e1a1", "KQkq"},
        // The standard setup, in either form.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", 15, "h1a1", "KQkq"},
        {INITIAL_FEN, 15, "h1a1", "KQkq"},
        // An inner rook needs its file; K alone means the outermost one.
        {"1r2k1rr/8/8/8/8/8/8/1R2K1RR w Gg - 0 1", WHITE_KINGSIDE | BLACK_KINGSIDE, "g1-", "Gg"},
        {"1r2k1rr/8/8/8/8/8/8/1R2K1RR w KQ - 0 1", WHITE_KINGSIDE | WHITE_QUEENSIDE, "h1b1", "KQ"},
        // No rook on that side of the king, a king off its first rank, a
        // letter naming the king's file: no right.
        {"4k3/8/8/8/8/8/8/R3K3 w Kq - 0 1", 0, "--", "-"},
        {"r3k3/8/8/8/8/8/4K3/R7 w Aa - 0 1", BLACK_QUEENSIDE, "--", "q"},
        {"4k3/8/8/8/8/8/8/R3K2R w E - 0 1", 0, "--", "-"},
    };
    SearchState st;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        setup960(st, c.fen);
        EXPECT_EQ(st.pos.chess960, 1);
        EXPECT_EQ(st.pos.castles, c.castles);
        EXPECT_TRUE(positionIsOk(st.pos, true));
        std::string rooks = c.whiteRooks;
        if (rooks[0] != '-') {
            EXPECT_EQ(castleRookSquare(st.pos, WHITE_KINGSIDE), sq(rooks.substr(0, 2).c_str()));
        }
        size_t q = rooks[0] == '-' ? 1 : 2;
        if (rooks[q] != '-') {
            EXPECT_EQ(castleRookSquare(st.pos, WHITE_QUEENSIDE), sq(rooks.substr(q, 2).c_str()));
        }
        std::string fen = positionToFen(st.pos, 0, 1);
        EXPECT_EQ(nthWord(fen, 3), c.written);
        // The text written reads back as the same position.
        Position again;
        setupFromFen(again, fen, true);
        EXPECT_EQ(std::memcmp(&again, &st.pos, sizeof again), 0);
    }
}

TEST(Chess960, StandardSetupIgnoresFileLettersAndDetectsThem) {
    SearchState st;
    setup(st, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
    EXPECT_EQ(st.pos.castles, 0);
    EXPECT_EQ(st.pos.chess960, 0);
    EXPECT_TRUE(fenIsChess960("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"));
    EXPECT_TRUE(fenIsChess960("bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 0 9"));
    EXPECT_FALSE(fenIsChess960(INITIAL_FEN));
    EXPECT_FALSE(fenIsChess960(KIWIPETE_FEN));
}

TEST(Chess960, CastlingMovesOfAnySetup) {
    struct {
        const char* fen;
        const char* castling;  // "O-O" or "O-O-O"
        bool legal;
        const char* king;  // where the king and the rook end when it is legal
        const char* rook;
    } cases[] = {
        // The king already on g1 stays; the rook comes to f1.
        {"k7/8/8/8/8/8/8/6KR w H - 0 1", "O-O", true, "g1", "f1"},
        // The rook already on f1 stays; the king crosses it.
        {"k7/8/8/8/8/8/8/4KR2 w F - 0 1", "O-O", true, "g1", "f1"},
        // King and rook change squares.
        {"k7/8/8/8/8/8/8/2RK4 w C - 0 1", "O-O-O", true, "c1", "d1"},
        // The rook passes the king's target: b1 king, a1 rook.
        {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", "O-O-O", true, "c1", "d1"},
        {"4k3/8/8/8/8/8/8/RKN5 w A - 0 1", "O-O-O", false, "", ""},      // a man on the king's target
        {"4k3/8/8/8/8/8/8/RK1N4 w A - 0 1", "O-O-O", false, "", ""},     // a man on the rook's target
        {"k7/8/8/8/8/8/8/1RK1N3 w B - 0 1", "O-O-O", true, "c1", "d1"},  // the path ends at d1
        // Black: a man only the rook passes, or only the king.
        {"r4k2/8/8/8/8/8/8/K7 b a - 0 1", "O-O-O", true, "c8", "d8"},
        {"rn3k2/8/8/8/8/8/8/K7 b a - 0 1", "O-O-O", false, "", ""},
        {"3k3r/8/8/8/8/8/8/K7 b h - 0 1", "O-O", true, "g8", "f8"},
        {"3kb2r/8/8/8/8/8/8/K7 b h - 0 1", "O-O", false, "", ""},
        // Attacks: on a square the king crosses, on its target, on its start;
        // an attacked rook may castle.
        {"k4r2/8/8/8/8/8/8/3K3R w H - 0 1", "O-O", false, "", ""},
        {"k5r1/8/8/8/8/8/8/3K3R w H - 0 1", "O-O", false, "", ""},
        {"k2r4/8/8/8/8/8/8/3K3R w H - 0 1", "O-O", false, "", ""},
        {"k6r/8/8/8/8/8/8/3K3R w H - 0 1", "O-O", true, "g1", "f1"},
        // The castling rook shields the king's target from a queen behind it.
        {"k7/8/8/8/8/8/8/qRK5 w B - 0 1", "O-O-O", false, "", ""},
    };
    SearchState st;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.castling);
        setup960(st, c.fen);
        Move m = coordinatesToMove(st.pos, c.castling);
        std::vector<Move> legal = legalMoves(st);
        bool generated = false;
        for (Move g : legal) generated |= (g.flags & MF_CASTLE) && g == m;
        EXPECT_EQ(generated, c.legal);
        EXPECT_EQ(!isEmpty(m) && isLegalMove(st, m), c.legal);
        if (!c.legal) continue;
        Position before = st.pos;
        makeMove(st, m);
        Side mover = before.sideToMove;
        EXPECT_EQ(mover == WHITE ? st.pos.whiteKing : st.pos.blackKing, sq(c.king));
        EXPECT_EQ(st.pos.board[sq(c.rook)], ROOK * mover);
        EXPECT_EQ(popCount(mover == WHITE ? st.pos.whiteRooks : st.pos.blackRooks), 1);
        EXPECT_EQ(st.pos.castles & (mover == WHITE ? 3 : 12), 0);
        EXPECT_TRUE(positionIsOk(st.pos, true));
        takeBack(st);
        EXPECT_EQ(std::memcmp(&before, &st.pos, sizeof before), 0);
    }
}

// Every legal move of a few Chess960 positions, castling among them, is
// taken back byte for byte and leaves a consistent position with the key a
// fresh sum gives.
TEST(Chess960, MakeAndTakeBackRestoreThePosition) {
    const char* fens[] = {
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
        "2r1kr2/8/8/8/8/8/8/1R2K1R1 b GBfc - 0 1",
        "rk2r3/8/8/8/8/8/8/RK2R3 b EAea - 0 1",
        "1r1kr3/8/8/8/8/8/8/1RK1R3 w EBeb - 0 1",
    };
    SearchState st;
    for (const char* fen : fens) {
        setup960(st, fen);
        int castlings = 0;
        for (Move m : legalMoves(st)) {
            SCOPED_TRACE(std::string(fen) + " " + moveToCoordinates(m, true));
            castlings += (m.flags & MF_CASTLE) != 0;
            Position before = st.pos;
            makeMove(st, m);
            EXPECT_TRUE(positionIsOk(st.pos, m.flags < MF_PROMOTION));
            takeBack(st);
            EXPECT_EQ(std::memcmp(&before, &st.pos, sizeof before), 0);
        }
        EXPECT_GE(castlings, 1) << fen;
    }
}

TEST(Chess960, RightsLostByTheKingAndEachRook) {
    struct {
        const char* fen;
        const char* move;
        CastleRights left;
    } cases[] = {
        {"rk2r3/8/8/8/8/8/8/RK2R3 w EAea - 0 1", "a1a2", 15 & ~WHITE_QUEENSIDE},
        {"rk2r3/8/8/8/8/8/8/RK2R3 w EAea - 0 1", "e1e8", 15 & ~WHITE_KINGSIDE & ~BLACK_KINGSIDE},
        {"rk2r3/8/8/8/8/8/8/RK2R3 w EAea - 0 1", "b1c1", BLACK_KINGSIDE | BLACK_QUEENSIDE},
        // A rook that is not the castling one moves freely.
        {"1r2k1rr/8/8/8/8/8/8/1R2K1RR w Gg - 0 1", "h1h2", WHITE_KINGSIDE | BLACK_KINGSIDE},
        {"1r2k1rr/8/8/8/8/8/8/1R2K1RR w Gg - 0 1", "g1g8", 0},
    };
    SearchState st;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        setup960(st, c.fen);
        Move m = coordinatesToMove(st.pos, c.move);
        ASSERT_TRUE(isLegalMove(st, m));
        makeMove(st, m);
        EXPECT_EQ(st.pos.castles, c.left);
    }
}

TEST(Chess960, CastlingTexts) {
    SearchState st;
    setup960(st, "8/8/8/4k3/8/8/8/RK5R w HA - 0 1");
    Move shortCastle = coordinatesToMove(st.pos, "O-O"), longCastle = coordinatesToMove(st.pos, "O-O-O");
    EXPECT_EQ(moveToCoordinates(shortCastle, true), "b1h1");
    EXPECT_EQ(moveToCoordinates(longCastle, true), "b1a1");
    EXPECT_EQ(moveToSan(st, shortCastle), "O-O");
    EXPECT_EQ(moveToSan(st, longCastle), "O-O-O");
    EXPECT_EQ(moveFromSan(st, "O-O-O"), longCastle);
    // The same moves from other texts: the king taking its rook, the king
    // going to its target two files away or more; a king step is a king step.
    EXPECT_EQ(coordinatesToMove(st.pos, "b1h1"), shortCastle);
    EXPECT_EQ(coordinatesToMove(st.pos, "b1a1"), longCastle);
    EXPECT_EQ(coordinatesToMove(st.pos, "b1g1"), shortCastle);
    EXPECT_EQ(coordinatesToMove(st.pos, "b1c1"),
              (Move{static_cast<uint8_t>(sq("b1")), static_cast<uint8_t>(sq("c1")), 0}));
    // Without the right there is no castling to read.
    setup960(st, "8/8/8/4k3/8/8/8/RK5R w H - 0 1");
    EXPECT_TRUE(isEmpty(coordinatesToMove(st.pos, "O-O-O")));
    EXPECT_FALSE(isLegalMove(st, coordinatesToMove(st.pos, "b1a1")));
    // A standard position keeps its texts, with or without the option.
    setup(st, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_EQ(moveToCoordinates(Move{1, 1, MF_CASTLE}, true), "e1g1 ");
    EXPECT_TRUE(isEmpty(coordinatesToMove(st.pos, "O-O")));
}

// One placement with one set of rights over different rooks is not one
// position; the standard position keeps the key the book files hold.
TEST(Chess960, KeysTellTheCastlingRooksApart) {
    Position outer, inner, standard, standard960;
    setupFromFen(outer, "1r2k1rr/8/8/8/8/8/8/1R2K1RR w K - 0 1", true);
    setupFromFen(inner, "1r2k1rr/8/8/8/8/8/8/1R2K1RR w G - 0 1", true);
    ASSERT_EQ(outer.castles, inner.castles);
    EXPECT_NE(searchKey(outer), searchKey(inner));
    setupFromFen(standard, INITIAL_FEN);
    EXPECT_EQ(standard.hashKey, computeKey(standard));
    setupFromFen(standard960, INITIAL_FEN, true);
    EXPECT_EQ(standard960.hashKey, computeKey(standard960));
}

namespace {

struct Perft960Case {
    std::string fen;
    int depth;
    uint64_t leaves;
};

// The suite's blocks of "id", "epd FEN" and "perft DEPTH COUNT" lines: one
// case for each position and depth.
std::vector<Perft960Case> loadChess960Suite() {
    std::ifstream in(std::string(QUIB_TEST_DATA) + "/chess960.perft");
    std::vector<Perft960Case> cases;
    std::string line, fen;
    while (std::getline(in, line)) {
        if (line.starts_with("epd ")) fen = line.substr(4);
        if (!line.starts_with("perft ")) continue;
        std::istringstream fields(line.substr(6));
        Perft960Case c{fen, 0, 0};
        fields >> c.depth >> c.leaves;
        cases.push_back(c);
    }
    return cases;
}

#ifdef NDEBUG
constexpr uint64_t LEAF_LIMIT_960 = 200'000;
constexpr int DEEP_STRIDE = 160;  // every 160th position also at depth 5
#else
constexpr uint64_t LEAF_LIMIT_960 = 10'000;
constexpr int DEEP_STRIDE = 0;
#endif

}  // namespace

// All 480 positions at the deepest depth within the limit (3 or 4), and a
// few at depth 5; tools/checks/perft960.sh runs the whole suite to depth 5.
TEST(Chess960, PerftSuite) {
    std::vector<Perft960Case> cases = loadChess960Suite();
    ASSERT_EQ(cases.size(), 480u * 6);
    SearchState st;
    for (size_t i = 0; i < cases.size(); i += 6) {
        int position = static_cast<int>(i / 6);
        for (int d = 5; d >= 0; --d) {
            const Perft960Case& c = cases[i + d];
            bool deep = DEEP_STRIDE > 0 && position % DEEP_STRIDE == 0 && c.depth == 5;
            if (c.leaves > LEAF_LIMIT_960 && !deep) continue;
            SCOPED_TRACE(c.fen + " depth " + std::to_string(c.depth));
            setup960(st, c.fen.c_str());
            EXPECT_EQ(perft(st, c.depth), c.leaves);
            break;
        }
    }
}
