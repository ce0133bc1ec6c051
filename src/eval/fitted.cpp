#include "eval/fitted.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "board/attacks.h"
#include "eval/eval_common.h"

namespace fitted_eval {
namespace {

using eval::relativeSquare;
using eval::SideIndex;

// The sums of one evaluation, and the trace when one is kept.
template <bool Traced> struct Sums {
    int32_t mg = 0, eg = 0;
    EvalTrace* trace = nullptr;

    // Side S scores `count` times weight w.
    template <Side S> void add(int w, int32_t count = 1) {
        mg += S * count * Weights[w].mg;
        eg += S * count * Weights[w].eg;
        if constexpr (Traced) trace->count[w] += S * count;
    }
};

// The files beside each file, as bitboards.
constexpr Bitboard FILE_A = 0x0101010101010101ull;
constexpr Bitboard fileMask(int f) { return FILE_A << f; }
constexpr Bitboard neighbourFiles(int f) { return (f > 0 ? fileMask(f - 1) : 0) | (f < 7 ? fileMask(f + 1) : 0); }

// A square table's entry for a man of side S on s: its row as S sees it
// and its file counted from the nearer edge.
template <Side S> int squareEntry(int s) {
    int own = relativeSquare<S>(s), file = own % 8;
    return own / 8 * 4 + std::min(file, 7 - file);
}

// The rank of a man of side S on s, 0 on its own first rank.
template <Side S> int rankOf(int s) { return 7 - relativeSquare<S>(s) / 8; }

template <Side S> Bitboard pawnAttacksOf(const Position& pos) {
    Bitboard pawns = pawnsOf<S>(pos), attacks = 0;
    const Bitboard* table = S == WHITE ? WhitePawnAttacks : BlackPawnAttacks;
    for (; pawns; pawns &= pawns - 1) attacks |= table[std::countr_zero(pawns)];
    return attacks;
}

// What the piece terms of both sides read, and the attack on each king
// they gather for the king terms.
struct Context {
    Bitboard pawnAttacks[2];  // squares the pawns of each side attack
    Bitboard kingZone[2];     // each king's square and its neighbours
    int attackers[2];         // pieces of each side that attack the enemy king's zone
    int attackUnits[2];       // their weight by kind, plus the zone squares they hit
};

// What an attacker of the king's zone adds to the attack, by kind: knight,
// bishop, rook, queen.
constexpr int AttackUnit[4] = {2, 2, 3, 5};

// The count of the king-danger term: the attack squared, once two pieces
// take part; scaled down so that a strong attack stays within the trace.
int kingDangerCount(int attackers, int units) { return attackers >= 2 ? units * units / 16 : 0; }

int distance(int a, int b) { return std::max(std::abs(FileOf[a] - FileOf[b]), std::abs(RowOf[a] - RowOf[b])); }

template <Side S, bool Traced> void pawnTerms(const Position& pos, Sums<Traced>& sums) {
    Bitboard own = pawnsOf<S>(pos), enemy = pawnsOf<-S>(pos), occupied = occupancy(pos);
    const Bitboard* ahead = S == WHITE ? FileNorth : FileSouth;
    const Bitboard* sidesAhead = S == WHITE ? SidesNorth : SidesSouth;
    const Bitboard* defenders = S == WHITE ? BlackPawnAttacks : WhitePawnAttacks;  // where own pawns guard s from
    int ownKing = kingOf<S>(pos), enemyKing = kingOf<-S>(pos);
    for (Bitboard b = own; b; b &= b - 1) {
        int s = std::countr_zero(b);
        sums.template add<S>(PAWN_SQUARES + squareEntry<S>(s));
        if (ahead[s] & own) sums.template add<S>(DOUBLED_PAWN);
        if (!(neighbourFiles(FileOf[s]) & own)) sums.template add<S>(ISOLATED_PAWN);
        if (defenders[s] & own) sums.template add<S>(SUPPORTED_PAWN);
        if (!((ahead[s] | sidesAhead[s]) & enemy)) {
            int rank = rankOf<S>(s);
            sums.template add<S>(PASSED_PAWN + rank);
            if (!(ahead[s] & occupied)) sums.template add<S>(FREE_PASSED_PAWN + rank);
            int stop = s - 8 * S;  // White's pawns move toward a8 = 0
            if (ownKing != NO_SQUARE && enemyKing != NO_SQUARE) {
                sums.template add<S>(PASSED_OWN_KING + rank, distance(ownKing, stop));
                sums.template add<S>(PASSED_ENEMY_KING + rank, distance(enemyKing, stop));
            }
        }
    }
}

// Mobility, attacks on the enemy king's zone and threats of one kind of
// piece; `kind` is 0 for knights up to 3 for queens.
template <Side S, bool Traced, typename Attack>
void pieceTerms(const Position& pos, Context& c, Sums<Traced>& sums, Bitboard men, int kind, int squares, int mobility,
                int mobilityMax, Attack attack) {
    Bitboard reachable = ~piecesOf<S>(pos) & ~c.pawnAttacks[SideIndex<-S>];
    Bitboard enemyZone = c.kingZone[SideIndex<-S>];
    Bitboard heavyTargets = rooksOf<-S>(pos) | queensOf<-S>(pos);
    for (; men; men &= men - 1) {
        int s = std::countr_zero(men);
        Bitboard attacks = attack(s);
        sums.template add<S>(squares + squareEntry<S>(s));
        sums.template add<S>(mobility + std::min(std::popcount(attacks & reachable), mobilityMax));
        if (int hits = std::popcount(attacks & enemyZone)) {
            sums.template add<S>(KING_ZONE_ATTACK + kind, hits);
            ++c.attackers[SideIndex<S>];
            c.attackUnits[SideIndex<S>] += AttackUnit[kind] + hits;
        }
        if (kind <= 1) {
            if (int hits = std::popcount(attacks & heavyTargets)) sums.template add<S>(MINOR_THREAT, hits);
        } else if (kind == 2) {
            if (int hits = std::popcount(attacks & queensOf<-S>(pos))) sums.template add<S>(ROOK_THREAT, hits);
        }
    }
}

template <Side S, bool Traced> void pieceTerms(const Position& pos, Context& c, Sums<Traced>& sums) {
    pieceTerms<S>(pos, c, sums, knightsOf<S>(pos), 0, KNIGHT_SQUARES, KNIGHT_MOBILITY, 8,
                  [](int s) { return KnightAttacks[s]; });
    pieceTerms<S>(pos, c, sums, bishopsOf<S>(pos), 1, BISHOP_SQUARES, BISHOP_MOBILITY, 13,
                  [&](int s) { return bishopAttacks(pos, s); });
    pieceTerms<S>(pos, c, sums, rooksOf<S>(pos), 2, ROOK_SQUARES, ROOK_MOBILITY, 14,
                  [&](int s) { return rookAttacks(pos, s); });
    pieceTerms<S>(pos, c, sums, queensOf<S>(pos), 3, QUEEN_SQUARES, QUEEN_MOBILITY, 27,
                  [&](int s) { return queenAttacks(pos, s); });

    if (std::popcount(bishopsOf<S>(pos)) >= 2) sums.template add<S>(BISHOP_PAIR);
    Bitboard own = pawnsOf<S>(pos), enemy = pawnsOf<-S>(pos);
    for (Bitboard rooks = rooksOf<S>(pos); rooks; rooks &= rooks - 1) {
        Bitboard file = fileMask(FileOf[std::countr_zero(rooks)]);
        if (!(file & own)) sums.template add<S>(file & enemy ? ROOK_HALF_OPEN_FILE : ROOK_OPEN_FILE);
    }
    Bitboard enemyPieces = piecesOf<-S>(pos) & ~pawnsOf<-S>(pos) & ~BitMask[kingOf<-S>(pos)];
    if (int hits = std::popcount(c.pawnAttacks[SideIndex<S>] & enemyPieces)) sums.template add<S>(PAWN_THREAT, hits);
}

template <Side S, bool Traced> void kingTerms(const Position& pos, const Context& c, Sums<Traced>& sums) {
    int king = kingOf<S>(pos);
    if (king == NO_SQUARE) return;  // only a set-up position lacks a king
    constexpr int them = SideIndex<-S>;
    if (int danger = kingDangerCount(c.attackers[them], c.attackUnits[them]))
        sums.template add<-S>(KING_DANGER, danger);
    sums.template add<S>(KING_SQUARES + squareEntry<S>(king));
    // The shield: own pawns on the king's file and its neighbours, one or
    // two rows in front of it.
    Bitboard files = fileMask(FileOf[king]) | neighbourFiles(FileOf[king]);
    Bitboard shieldRows = 0;
    for (int step = 1; step <= 2; ++step) {
        int row = RowOf[king] - S * step;  // White's pawns stand on lower rows (a8 = 0)
        if (row >= 0 && row <= 7) shieldRows |= 0xffull << (8 * row);
    }
    if (int shield = std::popcount(pawnsOf<S>(pos) & files & shieldRows)) sums.template add<S>(PAWN_SHIELD, shield);
    if (!(fileMask(FileOf[king]) & pawnsOf<S>(pos))) sums.template add<S>(KING_OPEN_FILE);
}

int32_t phaseOf(const Position& pos) {
    int32_t phase = std::popcount(pos.whiteKnights | pos.blackKnights | pos.whiteBishops | pos.blackBishops) +
                    2 * std::popcount(pos.whiteRooks | pos.blackRooks) +
                    4 * std::popcount(pos.whiteQueens | pos.blackQueens);
    return std::min(phase, MAX_PHASE);
}

template <bool Traced> int32_t evaluateWith(const Position& pos, Sums<Traced>& sums) {
    Context c{};
    c.pawnAttacks[0] = pawnAttacksOf<WHITE>(pos);
    c.pawnAttacks[1] = pawnAttacksOf<BLACK>(pos);
    c.kingZone[0] = pos.whiteKing == NO_SQUARE ? 0 : BitMask[pos.whiteKing] | KingAttacks[pos.whiteKing];
    c.kingZone[1] = pos.blackKing == NO_SQUARE ? 0 : BitMask[pos.blackKing] | KingAttacks[pos.blackKing];

    const Bitboard men[2][5] = {
        {pos.whitePawns, pos.whiteKnights, pos.whiteBishops, pos.whiteRooks, pos.whiteQueens},
        {pos.blackPawns, pos.blackKnights, pos.blackBishops, pos.blackRooks, pos.blackQueens},
    };
    for (int kind = 0; kind < 5; ++kind) {
        int balance = std::popcount(men[0][kind]) - std::popcount(men[1][kind]);
        if (balance) sums.template add<WHITE>(MATERIAL + kind, balance);
    }
    pawnTerms<WHITE>(pos, sums);
    pawnTerms<BLACK>(pos, sums);
    pieceTerms<WHITE>(pos, c, sums);
    pieceTerms<BLACK>(pos, c, sums);
    kingTerms<WHITE>(pos, c, sums);
    kingTerms<BLACK>(pos, c, sums);
    sums.template add<WHITE>(TEMPO, pos.sideToMove);

    int32_t phase = phaseOf(pos);
    if constexpr (Traced) sums.trace->phase = phase;
    return (sums.mg * phase + sums.eg * (MAX_PHASE - phase)) / MAX_PHASE;
}

struct Group {
    int first;
    const char* name;
};

constexpr Group Groups[] = {
    {MATERIAL, "Material"},
    {PAWN_SQUARES, "PawnSquares"},
    {KNIGHT_SQUARES, "KnightSquares"},
    {BISHOP_SQUARES, "BishopSquares"},
    {ROOK_SQUARES, "RookSquares"},
    {QUEEN_SQUARES, "QueenSquares"},
    {KING_SQUARES, "KingSquares"},
    {KNIGHT_MOBILITY, "KnightMobility"},
    {BISHOP_MOBILITY, "BishopMobility"},
    {ROOK_MOBILITY, "RookMobility"},
    {QUEEN_MOBILITY, "QueenMobility"},
    {PASSED_PAWN, "PassedPawn"},
    {FREE_PASSED_PAWN, "FreePassedPawn"},
    {DOUBLED_PAWN, "DoubledPawn"},
    {ISOLATED_PAWN, "IsolatedPawn"},
    {SUPPORTED_PAWN, "SupportedPawn"},
    {BISHOP_PAIR, "BishopPair"},
    {ROOK_OPEN_FILE, "RookOpenFile"},
    {ROOK_HALF_OPEN_FILE, "RookHalfOpenFile"},
    {KING_ZONE_ATTACK, "KingZoneAttack"},
    {PAWN_SHIELD, "PawnShield"},
    {KING_OPEN_FILE, "KingOpenFile"},
    {PAWN_THREAT, "PawnThreat"},
    {MINOR_THREAT, "MinorThreat"},
    {ROOK_THREAT, "RookThreat"},
    {PASSED_OWN_KING, "PassedOwnKing"},
    {PASSED_ENEMY_KING, "PassedEnemyKing"},
    {KING_DANGER, "KingDanger"},
    {TEMPO, "Tempo"},
};

const Group& groupOf(int weight) {
    const Group* found = &Groups[0];
    for (const Group& g : Groups)
        if (g.first <= weight) found = &g;
    return *found;
}

}  // namespace

int32_t evaluate(const Position& pos) {
    Sums<false> sums;
    return evaluateWith(pos, sums);
}

int32_t evaluate(const Position& pos, EvalTrace& trace) {
    trace = EvalTrace{};
    Sums<true> sums;
    sums.trace = &trace;
    return evaluateWith(pos, sums);
}

const char* groupName(int weight) { return groupOf(weight).name; }
int groupIndex(int weight) { return weight - groupOf(weight).first; }

}  // namespace fitted_eval
