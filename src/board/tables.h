// Lookup tables and hash keys.
//
// The small index tables are constant data built by their rule at compile
// time. The attack tables, masks and bit-scan table are filled once by
// initTables, the piece keys once by initHashKeys; both run at start-up
// before the first position is set up and nothing changes them afterwards.
//
// Rotated occupancy: rot90 stores each file in 8 consecutive bits (h-file at
// bits 0..7, rank 8 lowest); rotDiagA stores the a8-h1-direction diagonals
// (equal file - row) one after another for file - row = 7 down to -7;
// rotDiagB the a1-h8-direction diagonals (equal file + row) for 0 up to 14.
// Within a diagonal the squares run from the top row down. Index 64 of every
// rotation table maps NO_SQUARE to bit 64, whose BitMask entry is empty.
//
// The piece keys are stored in book files, so initHashKeys reproduces them
// bit for bit from its own generator; bit 0 of every key is clear (it is the
// side-to-move bit of a position key). The same generator then draws, in
// this order, one key per castling right and one per en-passant file; they
// enter only the search key (position.h), never a book file.
#pragma once

#include <array>
#include <cstdint>

#include "board/types.h"

namespace table_rules {

constexpr int abs(int x) { return x < 0 ? -x : x; }
constexpr int min(int a, int b) { return a < b ? a : b; }

constexpr int lengthA(int d) { return 8 - abs(d); }               // diagonal with file - row = d
constexpr int lengthB(int e) { return e <= 7 ? e + 1 : 15 - e; }  // diagonal with file + row = e

constexpr int startA(int d) {
    int start = 0;
    for (int larger = 7; larger > d; --larger) start += lengthA(larger);
    return start;
}

constexpr int startB(int e) {
    int start = 0;
    for (int smaller = 0; smaller < e; ++smaller) start += lengthB(smaller);
    return start;
}

template <typename T, int N, typename F> constexpr std::array<T, N> build(F rule) {
    std::array<T, N> table{};
    for (int i = 0; i < N; ++i) table[i] = static_cast<T>(rule(i));
    return table;
}

}  // namespace table_rules

inline constexpr auto FileOf = table_rules::build<int8_t, 64>([](int s) { return s % 8; });
inline constexpr auto RowOf = table_rules::build<int8_t, 64>([](int s) { return s / 8; });
inline constexpr auto RankShift = table_rules::build<uint8_t, 64>([](int s) { return 8 * (s / 8); });

inline constexpr auto Rot90Index =
    table_rules::build<uint8_t, 65>([](int s) { return s == 64 ? 64 : 8 * (7 - s % 8) + s / 8; });
inline constexpr auto RotDiagAIndex = table_rules::build<uint8_t, 65>([](int s) {
    int f = s % 8, r = s / 8;
    return s == 64 ? 64 : table_rules::startA(f - r) + table_rules::min(r, f);
});
inline constexpr auto RotDiagBIndex = table_rules::build<uint8_t, 65>([](int s) {
    int f = s % 8, r = s / 8;
    return s == 64 ? 64 : table_rules::startB(f + r) + table_rules::min(r, 7 - f);
});

inline constexpr auto DiagShiftA =
    table_rules::build<uint8_t, 64>([](int s) { return table_rules::startA(s % 8 - s / 8); });
inline constexpr auto DiagShiftB =
    table_rules::build<uint8_t, 64>([](int s) { return table_rules::startB(s % 8 + s / 8); });
inline constexpr auto DiagonalLengthA =
    table_rules::build<int8_t, 64>([](int s) { return table_rules::lengthA(s % 8 - s / 8); });
inline constexpr auto DiagonalLengthB =
    table_rules::build<int8_t, 64>([](int s) { return table_rules::lengthB(s % 8 + s / 8); });
inline constexpr auto DiagMaskA = table_rules::build<uint8_t, 64>([](int s) { return (1 << DiagonalLengthA[s]) - 1; });
inline constexpr auto DiagMaskB = table_rules::build<uint8_t, 64>([](int s) { return (1 << DiagonalLengthB[s]) - 1; });
inline constexpr auto PopCount8 = table_rules::build<uint8_t, 256>([](int v) {
    int bits = 0;
    for (; v; v >>= 1) bits += v & 1;
    return bits;
});

// Piece values indexed by the signed piece code: PieceValue[-5] is -500.
inline constexpr std::array<int32_t, 19> PieceValueByCode = {-5000, -900, 0,   0,   -500, -320, -300, 0,   -100, 0,
                                                             100,   0,    300, 320, 500,  0,    0,    900, 5000};
inline constexpr const int32_t* PieceValue = PieceValueByCode.data() + 9;

// Tables filled by initTables.
extern Bitboard BitMask[65];
extern int32_t LastOne16[65536];
extern Bitboard KingAttacks[64];
extern Bitboard KnightAttacks[64];
extern Bitboard WhitePawnPushes[64];
extern Bitboard BlackPawnPushes[64];
extern Bitboard WhitePawnAttacks[64];
extern Bitboard BlackPawnAttacks[64];
extern Bitboard RankAttacks[64][256];
extern Bitboard FileAttacks[64][256];
extern Bitboard DiagAttacksA[64][256];
extern Bitboard DiagAttacksB[64][256];
extern Bitboard Rank8Mask, Rank1Mask;
extern Bitboard QueenWingMask, KingWingMask;
extern Bitboard BlackHalfMask, WhiteHalfMask;
extern Bitboard FileNorth[64], FileSouth[64];
extern Bitboard SidesNorth[64], SidesSouth[64];

// Twelve key tables in the generator's order: White pawn, Black pawn, White
// knight, Black knight, ... White king, Black king.
extern uint64_t PieceKeys[12][64];

// The sum of the keys of the rights in each castling-rights value, and the
// key of each en-passant file.
extern uint64_t CastleRightsKeys[16];
extern uint64_t EnPassantFileKeys[8];

void initTables();
void initHashKeys();

// The key table of a piece code (pawn 0/1, knight 2/3, bishop 4/5, rook 6/7,
// queen 8/9, king 10/11; White even, Black odd).
inline constexpr std::array<int8_t, 19> KeyTableByCode = {11, 9,  -1, -1, 7, 5,  3,  -1, 1, -1,
                                                          0,  -1, 2,  4,  6, -1, -1, 8,  10};

inline uint64_t pieceKey(Piece p, int sq) { return PieceKeys[KeyTableByCode[p + 9]][sq]; }

// Index (0..63) of the highest set bit, that is the set square nearest h1;
// -1 for an empty board. Same answer as a scan by 16-bit quarters through
// LastOne16, done with one instruction.
inline int8_t lastOne(Bitboard b) { return b ? static_cast<int8_t>(63 - __builtin_clzll(b)) : -1; }

inline int popCount(Bitboard b) { return __builtin_popcountll(b); }
