#include "eval/evaluate_old.h"

#include "eval/eval_common.h"

namespace eval {
namespace {

constexpr int32_t DOUBLED_PAWN = 25;
constexpr int32_t TRIPLED_PAWN = 60;  // exactly three; four or more on a file cost nothing
constexpr int32_t ISOLATED_PAWN = 15;
constexpr int32_t BACKWARD_PAWN = 25;
constexpr int32_t BACKWARD_OPPOSED_PAWN = 10;  // an enemy pawn stands on its file
constexpr int32_t BISHOP_MOBILITY = 2;
constexpr int32_t KNIGHT_OUTPOST = 30;
constexpr int32_t ROOK_OPEN_FILE = 30;
constexpr int32_t ROOK_OPEN_FILE_KING = 30;  // and the enemy king on that file
constexpr int32_t ROOK_HALF_OPEN_FILE = 15;
constexpr int32_t ROOK_HALF_OPEN_FILE_KING = 17;
constexpr int32_t ROOK_BACKWARD_TARGET = 20;  // an enemy backward pawn on the rook's file

constexpr int LAST_OUTPOST_ROW = 3;  // outposts are in the enemy half: relative rows 0..3
constexpr int HOME_ROW = 6;          // the second rank, as each side sees it

// clang-format off
inline constexpr SquareTable RookSquareTable = {
    1, 1, 2, 4, 4, 3, 1, 1,
    2, 2, 4, 8, 8, 6, 2, 2,
    1, 1, 2, 4, 4, 3, 1, 1,
    1, 1, 2, 4, 4, 3, 1, 1,
    1, 1, 2, 4, 4, 3, 1, 1,
    1, 1, 2, 4, 4, 3, 1, 1,
    1, 1, 2, 4, 4, 3, 1, 1,
    1, 1, 2, 3, 3, 3, 1, 1,
};
// clang-format on

// The pawn shield of a wing: per file, the penalty with no pawn of the
// king's colour on it, with its pawn one step up (rank 3 as the king's side
// sees it), and with its pawn further up. A pawn at home costs nothing.
struct ShieldFile {
    int8_t file;
    int16_t noPawn, oneStep, further;
};
constexpr ShieldFile KingWingShield[3] = {{5, 10, 5, 8}, {6, 70, 15, 35}, {7, 60, 10, 20}};
constexpr ShieldFile QueenWingShield[3] = {{2, 10, 5, 8}, {1, 40, 15, 20}, {0, 30, 10, 15}};

// Per colour (SideIndex) and file, rows as stored (0 = rank 8). The pawns
// are met in increasing square order and `last` keeps the row of the last
// one met: White's rearmost pawn, but Black's most advanced one. The
// asymmetry is deliberate; this flavour has always read its files so.
struct PawnFiles {
    int8_t count[2][8];
    int8_t front[2][8];  // the most advanced pawn; without one 7 for White, 0 for Black
    int8_t last[2][8];   // without a pawn 0 for White, 7 for Black
    bool backward[2][8];
};

struct OldWork {
    explicit OldWork(const Position& p) : pos(p) {}

    const Position& pos;
    int32_t score;  // White positive
    bool endgame;
    PawnOccupancy pawns;
    PawnFiles files;
};

// Fills side S's file arrays and scores its pawns' square values.
template <Side S> void readPawnFiles(OldWork& w) {
    const Position& pos = w.pos;
    constexpr int us = SideIndex<S>;
    PawnFiles& p = w.files;
    for (int f = 0; f < 8; ++f) {
        p.count[us][f] = 0;
        p.front[us][f] = static_cast<int8_t>(relativeRow<S>(7));
        p.last[us][f] = static_cast<int8_t>(relativeRow<S>(0));
        p.backward[us][f] = false;
    }
    int32_t sum = 0;
    forEachBit(pawnsOf<S>(pos), [&](int s) {  // lowest square first, which `last` relies on
        int f = FileOf[s], row = RowOf[s];
        addPawn(w.pawns, s);
        ++p.count[us][f];
        if (relativeRow<S>(row) < relativeRow<S>(p.front[us][f])) p.front[us][f] = static_cast<int8_t>(row);
        p.last[us][f] = static_cast<int8_t>(row);
        sum += PawnSquareTable[relativeSquare<S>(s)];
    });
    w.score += S * sum;
}

// Side S's rows as S sees them (0 = its eighth rank).
template <Side S> int frontRow(const PawnFiles& p, int f) { return relativeRow<S>(p.front[SideIndex<S>][f]); }
template <Side S> int lastRow(const PawnFiles& p, int f) { return relativeRow<S>(p.last[SideIndex<S>][f]); }
template <Side S> int enemyLastRow(const PawnFiles& p, int f) { return relativeRow<S>(p.last[SideIndex<-S>][f]); }

// The pawns of side S on file f are passed when the file holds no enemy
// pawn and, on the neighbouring files left and right, the enemy pawn
// recorded as `last` is not ahead of S's front pawn.
template <Side S> bool passedFile(const PawnFiles& p, int f, int left, int right) {
    constexpr int us = SideIndex<S>, them = SideIndex<-S>;
    int front = frontRow<S>(p, f);
    return p.count[us][f] && !p.count[them][f] && enemyLastRow<S>(p, left) >= front &&
           enemyLastRow<S>(p, right) >= front;
}

// Whether the pawns on file f (holding some) are backward: both neighbours'
// `last` pawns stand further up than this file's.
template <Side S> bool backwardFile(const PawnFiles& p, int f) {
    int row = lastRow<S>(p, f);
    return lastRow<S>(p, f - 1) < row && lastRow<S>(p, f + 1) < row;
}

// Passed pawns, doubled and tripled pawns, isolated and backward pawns of side
// S; sets S's backward flags for the rooks.
template <Side S> void pawnStructure(OldWork& w) {
    constexpr int us = SideIndex<S>, them = SideIndex<-S>;
    PawnFiles& p = w.files;
    int32_t sum = 0;
    // Step 1. Edge files: a passed pawn there earns half the bonus.
    if (passedFile<S>(p, 0, 1, 1)) sum += PassedPawnBonus[frontRow<S>(p, 0)] / 2;
    if (passedFile<S>(p, 7, 6, 6)) sum += PassedPawnBonus[frontRow<S>(p, 7)] / 2;
    // Step 2. Doubled and tripled pawns.
    for (int f = 0; f < 8; ++f) {
        if (p.count[us][f] == 2) sum -= DOUBLED_PAWN;
        else if (p.count[us][f] == 3) sum -= TRIPLED_PAWN;
    }
    // Step 3. Files b to g: isolated, backward and passed pawns, once per file.
    for (int f = 1; f <= 6; ++f) {
        if (!p.count[us][f]) continue;
        if (!p.count[us][f - 1] && !p.count[us][f + 1]) sum -= ISOLATED_PAWN;
        if (backwardFile<S>(p, f)) {
            p.backward[us][f] = true;
            sum -= p.count[them][f] ? BACKWARD_OPPOSED_PAWN : BACKWARD_PAWN;
        }
        if (passedFile<S>(p, f, f - 1, f + 1)) sum += PassedPawnBonus[frontRow<S>(p, f)];
    }
    w.score += S * sum;
}

template <Side S> void bishopTerms(OldWork& w) {
    const Position& pos = w.pos;
    int32_t sum = 0;
    forEachBit(bishopsOf<S>(pos),
               [&](int s) { sum += longestDiagonal(s) + BISHOP_MOBILITY * popCount(pawnDiagonals(w.pawns, s)); });
    w.score += S * sum;
}

// An outpost: off the edge files, in the enemy half, and no enemy pawn on a
// neighbouring file (as `last` records it) ahead of the knight.
template <Side S> void knightTerms(OldWork& w) {
    const Position& pos = w.pos;
    int32_t sum = 0;
    forEachBit(knightsOf<S>(pos), [&](int s) {
        sum += KnightSquareTable[relativeSquare<S>(s)];
        int f = FileOf[s], row = relativeRow<S>(RowOf[s]);
        if (f >= 1 && f <= 6 && row <= LAST_OUTPOST_ROW && enemyLastRow<S>(w.files, f - 1) >= row &&
            enemyLastRow<S>(w.files, f + 1) >= row)
            sum += KNIGHT_OUTPOST;
    });
    w.score += S * sum;
}

bool kingOnFile(int king, int f) { return king != NO_SQUARE && FileOf[king] == f; }

// A black rook in front of the black pawns of its file earns the open-file
// bonus when no white pawn is on the file, the half-open one otherwise, and
// more with the white king on that file.
void blackRookTerms(OldWork& w) {
    const Position& pos = w.pos;
    const PawnFiles& p = w.files;
    int32_t sum = 0;
    forEachBit(pos.blackRooks, [&](int s) {
        int f = FileOf[s];
        sum += RookSquareTable[relativeSquare<BLACK>(s)];
        if (RowOf[s] > p.front[SideIndex<BLACK>][f]) {
            bool king = kingOnFile(pos.whiteKing, f);
            if (!p.count[SideIndex<WHITE>][f]) sum += ROOK_OPEN_FILE + (king ? ROOK_OPEN_FILE_KING : 0);
            else sum += ROOK_HALF_OPEN_FILE + (king ? ROOK_HALF_OPEN_FILE_KING : 0);
        }
        if (p.backward[SideIndex<WHITE>][f]) sum += ROOK_BACKWARD_TARGET;
    });
    w.score -= sum;
}

// Deliberately not the mirror of the black rooks: this flavour gives a white
// rook in front of the white pawns the full bonus when a white pawn is on
// the file (more with the black king there), the smaller one when none is
// (more with the white king there).
void whiteRookTerms(OldWork& w) {
    const Position& pos = w.pos;
    const PawnFiles& p = w.files;
    int32_t sum = 0;
    forEachBit(pos.whiteRooks, [&](int s) {
        int f = FileOf[s];
        sum += RookSquareTable[s];
        if (RowOf[s] < p.front[SideIndex<WHITE>][f]) {
            if (p.count[SideIndex<WHITE>][f])
                sum += ROOK_OPEN_FILE + (kingOnFile(pos.blackKing, f) ? ROOK_OPEN_FILE_KING : 0);
            else sum += ROOK_HALF_OPEN_FILE + (kingOnFile(pos.whiteKing, f) ? ROOK_HALF_OPEN_FILE_KING : 0);
        }
        if (p.backward[SideIndex<BLACK>][f]) sum += ROOK_BACKWARD_TARGET;
    });
    w.score += sum;
}

// The pawn shield in front of side S's king on its wing, as a positive
// penalty; the `last` row of each shield file is what counts.
template <Side S> int32_t shelterPenalty(const PawnFiles& p, int king) {
    const ShieldFile(&shield)[3] = WingOf[king] == KING_WING ? KingWingShield : QueenWingShield;
    int32_t penalty = 0;
    for (const ShieldFile& file : shield) {
        if (!p.count[SideIndex<S>][file.file]) {
            penalty += file.noPawn;
            continue;
        }
        int row = lastRow<S>(p, file.file);
        if (row == HOME_ROW - 1) penalty += file.oneStep;
        else if (row < HOME_ROW - 1) penalty += file.further;
    }
    return penalty;
}

// The king table, lost castling rights in every phase, and the shelter
// outside the endgame.
template <Side S> void kingTerms(OldWork& w) {
    const Position& pos = w.pos;
    int king = kingOf<S>(pos);
    if (king == NO_SQUARE) return;  // only a set-up position lacks a king; its terms are left out
    int32_t sum = kingSquareValue<S>(king, w.endgame) - lostCastlingPenalty<S>(pos, king);
    if (!w.endgame) sum -= shelterPenalty<S>(w.files, king);
    w.score += S * sum;
}

}  // namespace
}  // namespace eval

int32_t EvaluateOld(const Position& pos, Side rootSide) {
    using namespace eval;
    OldWork w(pos);
    w.score = pos.materialsc;
    w.endgame = isEndgame(pos);
    w.pawns = PawnOccupancy{};
    readPawnFiles<WHITE>(w);
    readPawnFiles<BLACK>(w);
    pawnStructure<WHITE>(w);
    pawnStructure<BLACK>(w);
    bishopTerms<WHITE>(w);
    bishopTerms<BLACK>(w);
    knightTerms<WHITE>(w);
    knightTerms<BLACK>(w);
    // The rooks read the backward flags the pawn structure has set.
    blackRookTerms(w);
    whiteRookTerms(w);
    kingTerms<WHITE>(w);
    kingTerms<BLACK>(w);
    return scaleAndOrient(pos, w.score, rootSide);
}
