#include <gtest/gtest.h>

#include <cstring>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "helpers.h"
#include "shell/notation.h"

namespace {

void play(const char* text) { makeMove(coordinatesToMove(text)); }

}  // namespace

TEST(MakeMove, DoubleStepSetsTheEnPassantSquareAndKey) {
    setup(INITIAL_FEN);
    uint64_t startKey = pos.hashKey;
    play("e2e4");
    EXPECT_EQ(pos.epSquare, sq("e3"));
    EXPECT_EQ(pos.sideToMove, BLACK);
    EXPECT_EQ(itcount, 1);
    EXPECT_EQ(pos.hashKey, (startKey - pieceKey(PAWN, sq("e2")) + pieceKey(PAWN, sq("e4"))) & ~1ull);
    EXPECT_TRUE(positionIsOk(pos, true));
    takeBack();
    EXPECT_EQ(itcount, 0);
    EXPECT_EQ(pos.hashKey, startKey);

    play("e2e3");
    EXPECT_EQ(pos.epSquare, NO_EP_SQUARE);
    play("d7d5");
    EXPECT_EQ(pos.epSquare, sq("d6"));
}

TEST(MakeMove, CastlingMovesKingAndRook) {
    setup("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    makeMove(Move{1, 1, MF_CASTLE});
    EXPECT_EQ(pos.whiteKing, sq("g1"));
    EXPECT_EQ(pos.board[sq("f1")], ROOK);
    EXPECT_EQ(pos.board[sq("e1")], EMPTY);
    EXPECT_EQ(pos.board[sq("h1")], EMPTY);
    EXPECT_EQ(pos.castles, BLACK_KINGSIDE | BLACK_QUEENSIDE);
    EXPECT_EQ(pos.epSquare, NO_EP_SQUARE);
    EXPECT_TRUE(positionIsOk(pos, true));
    // Castling read from text (the king's own squares) plays the same.
    makeMove(coordinatesToMove("e8c8"));
    EXPECT_EQ(pos.blackKing, sq("c8"));
    EXPECT_EQ(pos.board[sq("d8")], -ROOK);
    EXPECT_EQ(pos.castles, 0);
    EXPECT_TRUE(positionIsOk(pos, true));
}

TEST(MakeMove, RightsLostByRookAndKingSquares) {
    struct {
        const char* move;
        CastleRights left;
    } cases[] = {{"h1h8", 15 & ~WHITE_KINGSIDE & ~BLACK_KINGSIDE},
                 {"a1a2", 15 & ~WHITE_QUEENSIDE},
                 {"e1e2", BLACK_KINGSIDE | BLACK_QUEENSIDE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move);
        setup("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
        play(c.move);
        EXPECT_EQ(pos.castles, c.left);
    }
    setup("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
    play("e8d8");
    EXPECT_EQ(pos.castles, WHITE_KINGSIDE | WHITE_QUEENSIDE);
}

TEST(MakeMove, CapturingPromotionToAKnight) {
    setup("4k1r1/5P2/8/8/8/8/8/4K3 w - - 0 1");
    int materialBefore = pos.material, scBefore = pos.materialsc;
    uint64_t keyBefore = pos.hashKey;
    play("f7g8k");
    EXPECT_EQ(pos.materialsc, scBefore + 300 - 100 + 500);
    EXPECT_EQ(pos.material, materialBefore);
    EXPECT_EQ(pos.whiteKnights, squares({"g8"}));
    EXPECT_EQ(pos.blackRooks, 0u);
    EXPECT_EQ(pos.whitePawns, 0u);
    EXPECT_TRUE(positionIsOk(pos, false));
    // The key lacks the knight's key on f7, where it never stood.
    uint64_t expected = keyBefore - pieceKey(PAWN, sq("f7")) - pieceKey(-ROOK, sq("g8")) -
                        pieceKey(KNIGHT, sq("f7")) + pieceKey(KNIGHT, sq("g8"));
    EXPECT_EQ(pos.hashKey, expected & ~1ull);
    EXPECT_NE(pos.hashKey, computeKey(pos));
}

TEST(MakeMove, EnPassantRemovesThePawnBehind) {
    setup("4k3/8/8/2Pp4/8/8/8/4K3 w - d6 0 1");
    int scBefore = pos.materialsc;
    play("c5d6");
    EXPECT_EQ(pos.board[sq("d5")], EMPTY);
    EXPECT_EQ(pos.blackPawns, 0u);
    EXPECT_EQ(pos.blackPieces, squares({"e8"}));
    EXPECT_EQ(pos.materialsc, scBefore + 100);
    EXPECT_TRUE(positionIsOk(pos, true));
}

// Every move of some busy positions, made and taken back, restores every byte.
TEST(MakeMove, TakeBackRestoresEveryByte) {
    for (const char* fen : {INITIAL_FEN, KIWIPETE_FEN, "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                            "4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1"}) {
        setup(fen);
        MoveList list = generateAllMoves();
        for (int i = 0; i < list.count; ++i) {
            Position before = pos;
            makeMove(list.moves[i]);
            EXPECT_TRUE(positionIsOk(pos, list.moves[i].flags < MF_PROMOTION)) << fen << " " << i;
            takeBack();
            EXPECT_EQ(std::memcmp(&before, &pos, sizeof pos), 0) << fen << " " << i;
        }
    }
}
