#include "board/tables.h"

#include "util/random.h"

Bitboard BitMask[65];
int32_t LastOne16[65536];
Bitboard KingAttacks[64];
Bitboard KnightAttacks[64];
Bitboard WhitePawnPushes[64];
Bitboard BlackPawnPushes[64];
Bitboard WhitePawnAttacks[64];
Bitboard BlackPawnAttacks[64];
Bitboard RankAttacks[64][256];
Bitboard FileAttacks[64][256];
Bitboard DiagAttacksA[64][256];
Bitboard DiagAttacksB[64][256];
Bitboard Rank8Mask, Rank1Mask;
Bitboard QueenWingMask, KingWingMask;
Bitboard BlackHalfMask, WhiteHalfMask;
Bitboard FileNorth[64], FileSouth[64];
Bitboard SidesNorth[64], SidesSouth[64];
uint64_t PieceKeys[12][64];
uint64_t CastleRightsKeys[16];
uint64_t EnPassantFileKeys[8];

namespace {

bool onBoard(int row, int file) { return row >= 0 && row < 8 && file >= 0 && file < 8; }

// The squares a leaper on s reaches with the given (row, file) steps.
Bitboard leaperTargets(int s, const int (*steps)[2], int count) {
    Bitboard targets = 0;
    for (int i = 0; i < count; ++i) {
        int r = RowOf[s] + steps[i][0], f = FileOf[s] + steps[i][1];
        if (onBoard(r, f)) targets |= BitMask[8 * r + f];
    }
    return targets;
}

// Slider attacks along one line of `length` squares, the slider standing at
// position `at`; bit j of `occupancy` is the j-th square of the line and
// `squareAt(j)` names it. Each direction stops after the first occupied square.
template <typename SquareAt> Bitboard lineAttacks(int at, int length, int occupancy, SquareAt squareAt) {
    Bitboard attacks = 0;
    for (int j = at + 1; j < length; ++j) {
        attacks |= BitMask[squareAt(j)];
        if (occupancy & (1 << j)) break;
    }
    for (int j = at - 1; j >= 0; --j) {
        attacks |= BitMask[squareAt(j)];
        if (occupancy & (1 << j)) break;
    }
    return attacks;
}

void initPawnAndLeaperTables() {
    static const int kingSteps[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    static const int knightSteps[8][2] = {{-2, -1}, {-2, 1}, {-1, -2}, {-1, 2}, {1, -2}, {1, 2}, {2, -1}, {2, 1}};
    for (int s = 0; s < 64; ++s) {
        int f = FileOf[s];
        WhitePawnPushes[s] = s >= 8 ? BitMask[s - 8] : 0;
        if (s >= 48 && s <= 55) WhitePawnPushes[s] |= BitMask[s - 16];
        BlackPawnPushes[s] = s <= 55 ? BitMask[s + 8] : 0;
        if (s >= 8 && s <= 15) BlackPawnPushes[s] |= BitMask[s + 16];
        WhitePawnAttacks[s] = 0;
        if (s >= 8) {
            if (f != 0) WhitePawnAttacks[s] |= BitMask[s - 9];
            if (f != 7) WhitePawnAttacks[s] |= BitMask[s - 7];
        }
        BlackPawnAttacks[s] = 0;
        if (s <= 55) {
            if (f != 0) BlackPawnAttacks[s] |= BitMask[s + 7];
            if (f != 7) BlackPawnAttacks[s] |= BitMask[s + 9];
        }
        KingAttacks[s] = leaperTargets(s, kingSteps, 8);
        KnightAttacks[s] = leaperTargets(s, knightSteps, 8);
    }
}

void initSlidingTables() {
    for (int s = 0; s < 64; ++s) {
        int f = FileOf[s], r = RowOf[s];
        for (int occ = 0; occ < 256; ++occ)
            RankAttacks[s][occ] = lineAttacks(f, 8, occ, [r](int j) { return 8 * r + j; });
    }
    for (int s = 0; s < 64; ++s) {
        int f = FileOf[s], r = RowOf[s];
        for (int occ = 0; occ < 256; ++occ)
            FileAttacks[s][occ] = lineAttacks(r, 8, occ, [f](int j) { return 8 * j + f; });
    }
    for (int s = 0; s < 64; ++s) {
        // The diagonal's top end is where the walk from s up-left (file - row constant) ends.
        int f = FileOf[s], r = RowOf[s], back = table_rules::min(r, f);
        int topRow = r - back, topFile = f - back;
        for (int occ = 0; occ < (1 << DiagonalLengthA[s]); ++occ)
            DiagAttacksA[s][occ] =
                lineAttacks(back, DiagonalLengthA[s], occ, [=](int j) { return 8 * (topRow + j) + topFile + j; });
    }
    for (int s = 0; s < 64; ++s) {
        int f = FileOf[s], r = RowOf[s], back = table_rules::min(r, 7 - f);
        int topRow = r - back, topFile = f + back;
        for (int occ = 0; occ < (1 << DiagonalLengthB[s]); ++occ)
            DiagAttacksB[s][occ] =
                lineAttacks(back, DiagonalLengthB[s], occ, [=](int j) { return 8 * (topRow + j) + topFile - j; });
    }
}

void initEvaluationMasks() {
    Rank8Mask = 0xFFull;
    Rank1Mask = 0xFFull << 56;
    QueenWingMask = KingWingMask = BlackHalfMask = WhiteHalfMask = 0;
    for (int s = 0; s < 64; ++s) {
        int f = FileOf[s], r = RowOf[s];
        if (f <= 3) QueenWingMask |= BitMask[s];
        else KingWingMask |= BitMask[s];
        if (s <= 31) BlackHalfMask |= BitMask[s];
        else WhiteHalfMask |= BitMask[s];
        FileNorth[s] = FileSouth[s] = SidesNorth[s] = SidesSouth[s] = 0;
        for (int row = 0; row < 8; ++row) {
            Bitboard sides = (f > 0 ? BitMask[8 * row + f - 1] : 0) | (f < 7 ? BitMask[8 * row + f + 1] : 0);
            if (row < r) {
                FileNorth[s] |= BitMask[8 * row + f];
                SidesNorth[s] |= sides;
            } else if (row > r) {
                FileSouth[s] |= BitMask[8 * row + f];
                SidesSouth[s] |= sides;
            }
        }
    }
}

}  // namespace

void initTables() {
    for (int s = 0; s < 64; ++s) BitMask[s] = 1ull << s;
    BitMask[64] = 0;

    LastOne16[0] = 16;
    for (int v = 1; v < 65536; ++v) {
        int bit = 15;
        while (!(v & (1 << bit))) --bit;
        LastOne16[v] = bit;
    }

    initPawnAndLeaperTables();
    initSlidingTables();
    initEvaluationMasks();
}

void initHashKeys() {
    // A fixed linear congruential generator; the keys are part of the book
    // file format, so neither the seed nor the draw order may ever change.
    uint32_t state = 2000;
    auto draw = [&state] { return randomStep(state); };
    constexpr int32_t HALF_RANGE = 16383;  // a bit is set when the draw falls below this
    for (auto& table : PieceKeys)
        for (auto& key : table) key = 0;
    for (int s = 0; s < 64; ++s)
        for (int bit = 1; bit <= 63; ++bit)
            for (auto& table : PieceKeys)
                if (draw() < HALF_RANGE) table[s] |= 1ull << bit;

    // The search key's extra keys come after every piece key, so that the
    // piece keys stay what they always were.
    auto drawKey = [&draw] {
        uint64_t key = 0;
        for (int bit = 1; bit <= 63; ++bit)
            if (draw() < HALF_RANGE) key |= 1ull << bit;
        return key;
    };
    uint64_t rightKeys[4];
    for (auto& key : rightKeys) key = drawKey();
    for (auto& key : EnPassantFileKeys) key = drawKey();
    for (int rights = 0; rights < 16; ++rights) {
        CastleRightsKeys[rights] = 0;
        for (int bit = 0; bit < 4; ++bit)
            if (rights & (1 << bit)) CastleRightsKeys[rights] += rightKeys[bit];
    }
}
