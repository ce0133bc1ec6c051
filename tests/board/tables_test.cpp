/*
 * Checks the precomputed bitboard tables: rotated square numbers, sliding, leaper and pawn
 * attacks, evaluation masks and hash keys. Bit n of a bitboard is square n, counted from a8 as 0
 * to h1 as 63. Hand-picked entries pin down edges and blockers, and a slow ray walk then confirms
 * the sliding lookups on random boards. The key test fixes exact values because other data depends
 * on them.
 */
#include <gtest/gtest.h>

#include <random>

#include "board/attacks.h"
#include "helpers.h"

TEST(Tables, LastOneFindsTheHighestSquare) {
    EXPECT_EQ(lastOne(squares({"h1"})), 63);
    EXPECT_EQ(lastOne(squares({"a8"})), 0);
    EXPECT_EQ(lastOne(squares({"a8", "h8"})), 7);
    // The function and the table mark an empty set differently: lastOne gives -1, LastOne16 gives
    // 16.
    EXPECT_EQ(lastOne(0), -1);
    for (int v = 1; v < 65536; v += 97) EXPECT_EQ(LastOne16[v], lastOne(v)) << v;
    EXPECT_EQ(LastOne16[0], 16);
}

TEST(Tables, RotationIndexTablesFollowTheirGrids) {
    // The first and last rows of each grid, rank 8 then rank 1, file a first.
    const int rot90[2][8] = {{56, 48, 40, 32, 24, 16, 8, 0}, {63, 55, 47, 39, 31, 23, 15, 7}};
    const int diagA[2][8] = {{28, 21, 15, 10, 6, 3, 1, 0}, {63, 62, 60, 57, 53, 48, 42, 35}};
    const int diagB[2][8] = {{0, 1, 3, 6, 10, 15, 21, 28}, {35, 42, 48, 53, 57, 60, 62, 63}};
    for (int row = 0; row < 2; ++row)
        for (int f = 0; f < 8; ++f) {
            int s = row == 0 ? f : 56 + f;
            EXPECT_EQ(Rot90Index[s], rot90[row][f]) << s;
            EXPECT_EQ(RotDiagAIndex[s], diagA[row][f]) << s;
            EXPECT_EQ(RotDiagBIndex[s], diagB[row][f]) << s;
        }
    // Squares on one diagonal get consecutive numbers. The diagonal from a8 to h1 holds 28 to 35,
    // so e4, its fifth square, is 32; in the other grid h7 to b1 holds 36 to 42, which makes e4
    // 39.
    EXPECT_EQ(RotDiagAIndex[sq("e4")], 32);
    EXPECT_EQ(RotDiagBIndex[sq("e4")], 39);
    // Index 64 is one past the board. It maps to itself and has an empty mask, so combining that
    // mask into a bitboard adds nothing.
    EXPECT_EQ(Rot90Index[64], 64);
    EXPECT_EQ(BitMask[64], 0u);
}

TEST(Tables, SlidingLookupExamples) {
    // The second index is the occupancy of the line. Bit 3 is a man on d1, which is itself
    // attacked and hides e1 to h1.
    EXPECT_EQ(RankAttacks[sq("a1")][1 << 3], squares({"b1", "c1", "d1"}));
    EXPECT_EQ(FileAttacks[sq("e4")][0], squares({"e8", "e7", "e6", "e5", "e3", "e2", "e1"}));
    EXPECT_EQ(DiagAttacksA[sq("a8")][0], squares({"b7", "c6", "d5", "e4", "f3", "g2", "h1"}));
    EXPECT_EQ(DiagAttacksA[sq("a8")][1 << 3], squares({"b7", "c6", "d5"}));
    // The diagonal through a8 in this direction has one square, so nothing is attacked.
    EXPECT_EQ(DiagAttacksB[sq("a8")][0], 0u);
    EXPECT_EQ(DiagAttacksB[sq("h8")][0], squares({"g7", "f6", "e5", "d4", "c3", "b2", "a1"}));
}

TEST(Tables, LeaperAndPawnTables) {
    EXPECT_EQ(WhitePawnPushes[sq("e2")], squares({"e3", "e4"}));
    EXPECT_EQ(WhitePawnPushes[sq("e3")], squares({"e4"}));
    EXPECT_EQ(WhitePawnPushes[sq("e8")], 0u);
    EXPECT_EQ(BlackPawnPushes[sq("d7")], squares({"d6", "d5"}));
    // An edge pawn attacks one square; the attack must not wrap round to the h file.
    EXPECT_EQ(WhitePawnAttacks[sq("a2")], squares({"b3"}));
    EXPECT_EQ(BlackPawnAttacks[sq("h7")], squares({"g6"}));
    EXPECT_EQ(BlackPawnAttacks[sq("e1")], 0u);
    EXPECT_EQ(KnightAttacks[sq("a8")], squares({"b6", "c7"}));
    EXPECT_EQ(KingAttacks[sq("h1")], squares({"g1", "g2", "h2"}));
}

TEST(Tables, EvaluationMasks) {
    EXPECT_EQ(FileNorth[sq("e4")], squares({"e5", "e6", "e7", "e8"}));
    EXPECT_EQ(FileSouth[sq("a2")], squares({"a1"}));
    // The side masks take the neighbouring files strictly ahead of the square, so b6 is left out,
    // and the a file has one neighbour.
    EXPECT_EQ(SidesNorth[sq("a6")], squares({"b7", "b8"}));
    EXPECT_EQ(SidesSouth[sq("d3")], squares({"c2", "c1", "e2", "e1"}));
    EXPECT_EQ(popCount(QueenWingMask), 32);
    EXPECT_TRUE(QueenWingMask & squares({"d5"}));
    EXPECT_TRUE(WhiteHalfMask & squares({"h4"}));
    EXPECT_FALSE(WhiteHalfMask & squares({"h5"}));
}

// Every square and many occupancies: the rotated-board lookups agree with a
// plain walk along the rays.
TEST(Tables, SlidingLookupsMatchARayWalk) {
    SearchState st;
    std::mt19937_64 random(7);
    auto walk = [](int s, Bitboard occ, const int(*dirs)[2]) {
        Bitboard attacks = 0;
        for (int d = 0; d < 4; ++d)
            for (int r = s / 8 + dirs[d][0], f = s % 8 + dirs[d][1]; r >= 0 && r < 8 && f >= 0 && f < 8;
                 r += dirs[d][0], f += dirs[d][1]) {
                // The square is added before the blocker test, because the first man met is
                // attacked too.
                attacks |= 1ull << (8 * r + f);
                if (occ & (1ull << (8 * r + f))) break;
            }
        return attacks;
    };
    const int rookDirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    const int bishopDirs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (int trial = 0; trial < 200; ++trial) {
        // Combining two draws with AND leaves about a quarter of the squares occupied, so rays of
        // many lengths occur.
        Bitboard occ = random() & random();
        for (int s = 0; s < 64; ++s) {
            setupFromFen(st.pos, "8/8/8/8/8/8/8/8 w - -");
            for (int t = 0; t < 64; ++t)
                if (occ & (1ull << t)) st.pos.board[t] = -PAWN;
            // The men were written straight into the board array, so the occupancy used by the
            // lookups has to be derived again.
            rebuildPosition(st.pos);
            ASSERT_EQ(rookAttacks(st.pos, s), walk(s, occ, rookDirs)) << s << " " << occ;
            ASSERT_EQ(bishopAttacks(st.pos, s), walk(s, occ, bishopDirs)) << s << " " << occ;
        }
    }
}

TEST(Tables, HashKeysComeFromTheFixedGenerator) {
    // The first two draws after seeding with 2000 decide bit 1 of the White
    // and the Black pawn key of a8.
    uint32_t state = 2000;
    // The state wraps modulo 2 to the 32nd, and bits 16 to 30 form the draw, from 0 to 32767.
    auto draw = [&state] {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 32767;
    };
    EXPECT_EQ((PieceKeys[0][0] >> 1) & 1, draw() < 16383 ? 1u : 0u);
    // The order of the draws matters: the second belongs to Black's key for the same square, so
    // reordering the fill loops would change the keys.
    EXPECT_EQ((PieceKeys[1][0] >> 1) & 1, draw() < 16383 ? 1u : 0u);
    for (auto& table : PieceKeys)
        for (uint64_t key : table) EXPECT_EQ(key & 1, 0u);
    // Golden values: book files store keys, so these must never change.
    EXPECT_EQ(PieceKeys[0][0], 0xbe4f1c9df133d1b6ull);
    EXPECT_EQ(PieceKeys[5][27], 0xf74740d927ae4688ull);
    EXPECT_EQ(PieceKeys[11][63], 0xf1aa2c2ff6e10f64ull);
}
