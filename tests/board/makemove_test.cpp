/*
 * Exercises making and taking back moves on a SearchState: setup loads a FEN, moves come from
 * coordinate text or the generator, and the resulting Position is compared field by field, through
 * positionIsOk or as raw bytes. A made move or pass raises itcount, which also indexes the
 * fifty-move counts, and takeBack lowers it again. The tests pin how the hash key is updated step
 * by step, including the promotion case where it departs from computeKey. The last test turns to
 * positionIsOk itself, on which most of the others lean.
 */
#include "board/makemove.h"

#include <gtest/gtest.h>

#include <cstring>

#include "board/attacks.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "helpers.h"

namespace {

// The text is resolved against the current position, so successive calls must alternate sides as
// in a real line.
void play(SearchState& st, const char* text) { makeMove(st, coordinatesToMove(st.pos, text)); }

}  // namespace

TEST(MakeMove, DoubleStepSetsTheEnPassantSquareAndKey) {
    SearchState st;
    setup(st, INITIAL_FEN);
    uint64_t startKey = st.pos.hashKey;
    play(st, "e2e4");
    EXPECT_EQ(st.pos.epSquare, sq("e3"));
    EXPECT_EQ(st.pos.sideToMove, BLACK);
    EXPECT_EQ(st.itcount, 1);
    // The key is a sum of piece keys, so a move subtracts the old square and adds the new one. Bit
    // 0 is set while White is to move, hence the mask once Black is on move. The new en-passant
    // square adds nothing.
    EXPECT_EQ(st.pos.hashKey, (startKey - pieceKey(PAWN, sq("e2")) + pieceKey(PAWN, sq("e4"))) & ~1ull);
    EXPECT_TRUE(positionIsOk(st.pos, true));
    takeBack(st);
    EXPECT_EQ(st.itcount, 0);
    EXPECT_EQ(st.pos.hashKey, startKey);

    // Play resumes from the restored start position, so this also relies on the takeBack above.
    play(st, "e2e3");
    EXPECT_EQ(st.pos.epSquare, NO_EP_SQUARE);
    play(st, "d7d5");
    EXPECT_EQ(st.pos.epSquare, sq("d6"));
}

TEST(MakeMove, CastlingMovesKingAndRook) {
    SearchState st;
    setup(st, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    // Both square fields hold 1 instead of e1 and g1, which are 60 and 62; under MF_CASTLE this
    // plays White's kingside castling.
    makeMove(st, Move{1, 1, MF_CASTLE});
    EXPECT_EQ(st.pos.whiteKing, sq("g1"));
    EXPECT_EQ(st.pos.board[sq("f1")], ROOK);
    EXPECT_EQ(st.pos.board[sq("e1")], EMPTY);
    EXPECT_EQ(st.pos.board[sq("h1")], EMPTY);
    EXPECT_EQ(st.pos.castles, BLACK_KINGSIDE | BLACK_QUEENSIDE);
    EXPECT_EQ(st.pos.epSquare, NO_EP_SQUARE);
    EXPECT_TRUE(positionIsOk(st.pos, true));
    // Castling read from text (the king's own squares) plays the same.
    makeMove(st, coordinatesToMove(st.pos, "e8c8"));
    EXPECT_EQ(st.pos.blackKing, sq("c8"));
    EXPECT_EQ(st.pos.board[sq("d8")], -ROOK);
    EXPECT_EQ(st.pos.castles, 0);
    EXPECT_TRUE(positionIsOk(st.pos, true));
}

TEST(MakeMove, RightsLostByRookAndKingSquares) {
    SearchState st;
    // The rook going from h1 to h8 costs a right on each side: it leaves its own corner and
    // captures on the other, so 15 loses bits 1 and 4 and becomes 10.
    struct {
        const char* move;
        CastleRights left;
    } cases[] = {{"h1h8", 15 & ~WHITE_KINGSIDE & ~BLACK_KINGSIDE},
                 {"a1a2", 15 & ~WHITE_QUEENSIDE},
                 {"e1e2", BLACK_KINGSIDE | BLACK_QUEENSIDE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move);
        setup(st, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
        play(st, c.move);
        EXPECT_EQ(st.pos.castles, c.left);
    }
    setup(st, "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
    play(st, "e8d8");
    EXPECT_EQ(st.pos.castles, WHITE_KINGSIDE | WHITE_QUEENSIDE);
}

TEST(MakeMove, CapturingPromotionToAKnight) {
    SearchState st;
    setup(st, "4k1r1/5P2/8/8/8/8/8/4K3 w - - 0 1");
    int materialBefore = st.pos.material, scBefore = st.pos.materialsc;
    uint64_t keyBefore = st.pos.hashKey;
    play(st, "f7g8k");
    // The balance counts from White's side: a knight gained (300), the pawn gone (100) and a black
    // rook captured (500) add up to 700.
    EXPECT_EQ(st.pos.materialsc, scBefore + 300 - 100 + 500);
    // The rook leaves as the knight arrives, so the count is level; the pawn plays no part in it.
    EXPECT_EQ(st.pos.material, materialBefore);
    EXPECT_EQ(st.pos.whiteKnights, squares({"g8"}));
    EXPECT_EQ(st.pos.blackRooks, 0u);
    EXPECT_EQ(st.pos.whitePawns, 0u);
    // The key comparison is off because the key after a promotion differs from computeKey, as the
    // end of this test asserts.
    EXPECT_TRUE(positionIsOk(st.pos, false));
    // The key lacks the knight's key on f7, where it never stood.
    uint64_t expected = keyBefore - pieceKey(PAWN, sq("f7")) - pieceKey(-ROOK, sq("g8")) - pieceKey(KNIGHT, sq("f7")) +
                        pieceKey(KNIGHT, sq("g8"));
    EXPECT_EQ(st.pos.hashKey, expected & ~1ull);
    EXPECT_NE(st.pos.hashKey, computeKey(st.pos));
}

TEST(MakeMove, EnPassantRemovesThePawnBehind) {
    SearchState st;
    setup(st, "4k3/8/8/2Pp4/8/8/8/4K3 w - d6 0 1");
    int scBefore = st.pos.materialsc;
    play(st, "c5d6");
    // The captured pawn stands on d5, not on the destination d6, so clearing the destination alone
    // would leave it behind.
    EXPECT_EQ(st.pos.board[sq("d5")], EMPTY);
    EXPECT_EQ(st.pos.blackPawns, 0u);
    EXPECT_EQ(st.pos.blackPieces, squares({"e8"}));
    EXPECT_EQ(st.pos.materialsc, scBefore + 100);
    EXPECT_TRUE(positionIsOk(st.pos, true));
}

// Every move of some busy positions, made and taken back, restores every byte.
TEST(MakeMove, TakeBackRestoresEveryByte) {
    SearchState st;
    for (const char* fen :
         {INITIAL_FEN, KIWIPETE_FEN, "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
          "4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1"}) {
        setup(st, fen);
        // The list is generated once and every move is played from the same state, so an
        // incomplete takeBack would spoil the moves after it too.
        MoveList list = generateAllMoves(st);
        for (int i = 0; i < list.count; ++i) {
            Position before = st.pos;
            makeMove(st, list.moves[i]);
            // Promotions carry flags from MF_PROMOTION upwards and skip the key comparison; the
            // other consistency checks still apply to them.
            EXPECT_TRUE(positionIsOk(st.pos, list.moves[i].flags < MF_PROMOTION)) << fen << " " << i;
            takeBack(st);
            EXPECT_EQ(std::memcmp(&before, &st.pos, sizeof st.pos), 0) << fen << " " << i;
        }
    }
}

// The fifty-move count along a line and through a game: quiet moves and
// passes count, pawn moves and captures start again, castling does not.
TEST(MakeMove, FiftyMoveCount) {
    SearchState st;
    setup(st, "r3k2r/8/8/8/8/8/4P3/R3K2R w KQkq - 0 1");
    // Entry 0 belongs to the root, so seeding it with 40 makes the first castling read 41.
    st.fiftyCounts[0] = 40;
    struct {
        const char* move;  // nullptr: a pass
        int32_t count;
    } line[] = {{"e1g1", 41}, {"a8a1", 0}, {"f1a1", 0}, {nullptr, 1}, {"e2e4", 0}, {"e8g8", 1}};
    // The pass stands in for Black's turn after f1a1, which is what lets White play e2e4 next.
    for (const auto& step : line) {
        if (step.move) play(st, step.move);
        else makeNullMove(st);
        EXPECT_EQ(st.fiftyCounts[st.itcount], step.count) << (step.move ? step.move : "pass");
    }

    GameRecord game;
    Position start;
    setupFromFen(start, "4k3/8/8/8/8/8/4P3/4K3 w - - 12 40");
    // The starting count is handed over separately from the position, here the 12 of the FEN's
    // clock.
    resetGame(game, start, 12);
    EXPECT_EQ(fiftyMoveCount(game), 12);
    auto playInGame = [&](const char* move) {
        // The move text is read against st, so st must first be brought up to the game's current
        // position. A failed ASSERT leaves only this lambda, not the test.
        setRoot(st, game.gamePosition);
        ASSERT_TRUE(appendGameMove(game, coordinatesToMove(st.pos, move)));
    };
    // Three quiet king moves take 12 to 15; in the next loop d8e8 counts once more before the pawn
    // move e2e3 resets it.
    for (const char* move : {"e1d1", "e8d8", "d1e1"}) playInGame(move);
    EXPECT_EQ(fiftyMoveCount(game), 15);
    for (const char* move : {"d8e8", "e2e3"}) playInGame(move);
    EXPECT_EQ(fiftyMoveCount(game), 0);
}

// After a pass no en-passant capture exists: the square left by the last
// double step would let a pawn "capture" a pawn that is not there. Taking
// the pass back restores every byte.
TEST(MakeMove, NullMoveLeavesNoEnPassantCapture) {
    SearchState st;
    for (const char* fen :
         {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1"}) {
        SCOPED_TRACE(fen);
        setup(st, fen);
        // Without an en-passant square to begin with, the checks after the pass would prove
        // nothing.
        ASSERT_NE(st.pos.epSquare, NO_SQUARE);
        Position before = st.pos;
        makeNullMove(st);
        EXPECT_EQ(st.pos.sideToMove, -before.sideToMove);
        EXPECT_EQ(st.itcount, 1);
        // The key of the position before the pass is stored at the old itcount, 0.
        EXPECT_EQ(st.pathKeys[0], searchKey(before));
        MoveList list = generateAllMoves(st);
        for (int i = 0; i < list.count; ++i) EXPECT_FALSE(list.moves[i].flags & MF_EN_PASSANT) << i;
        EXPECT_TRUE(positionIsOk(st.pos, true));
        takeBack(st);
        EXPECT_EQ(std::memcmp(&before, &st.pos, sizeof st.pos), 0);
        EXPECT_EQ(st.itcount, 0);
    }
}

// Each corruption positionIsOk looks for makes it fail.
TEST(Position, IsOkFindsEachCorruption) {
    SearchState st;
    setup(st, KIWIPETE_FEN);
    // The untouched position has to pass first, or the failures below could not be put down to the
    // corruptions.
    ASSERT_TRUE(positionIsOk(st.pos, true));
    struct {
        const char* name;
        void (*corrupt)(Position&);
        // True only for the "key" case, so no other case can fail merely through the key
        // comparison. Adding 2 there leaves the side bit alone, whereas the "side bit" case must
        // be caught without the comparison.
        bool checkKey;
    } cases[] = {
        {"a man in no bitboard", [](Position& p) { p.board[sq("e4")] = KNIGHT; }, false},
        {"a bitboard without its man", [](Position& p) { p.whiteQueens |= squares({"a6"}); }, false},
        {"colour board", [](Position& p) { p.blackPieces ^= squares({"a8"}); }, false},
        {"rotated board", [](Position& p) { p.rot90 ^= 1; }, false},
        {"diagonal board", [](Position& p) { p.rotDiagA ^= 1; }, false},
        {"other diagonal board", [](Position& p) { p.rotDiagB ^= 1; }, false},
        {"material", [](Position& p) { ++p.material; }, false},
        {"material balance", [](Position& p) { p.materialsc += 100; }, false},
        {"king square", [](Position& p) { p.whiteKing = static_cast<Square>(sq("e2")); }, false},
        {"side bit", [](Position& p) { p.hashKey ^= 1; }, false},
        {"key", [](Position& p) { p.hashKey += 2; }, true},
        {"castling files in a standard position", [](Position& p) { p.castleRookFiles[1] = 1; }, false},
        {"Chess960 mark", [](Position& p) { p.chess960 = 2; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one corruption from hiding behind another.
        Position p = st.pos;
        c.corrupt(p);
        EXPECT_FALSE(positionIsOk(p, c.checkKey));
    }
    // No promotion is played here: shifting the key by 2 imitates the mismatch one leaves.
    Position promoted = st.pos;
    promoted.hashKey += 2;  // a key is compared only when asked
    EXPECT_TRUE(positionIsOk(promoted, false));
}
