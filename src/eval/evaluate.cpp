#include "eval/evaluate.h"

#include "board/state.h"
#include "eval/eval_common.h"
#include "eval/evaluate_old.h"
#include "eval/fitted.h"
#include "eval/nnue.h"
#include "util/settings.h"

namespace eval {
namespace {

enum class Phase : uint8_t { Opening, Middlegame, Endgame };

constexpr int32_t OPENING_PLIES = 18;  // game plies before the middlegame starts

constexpr int32_t DOUBLED_PAWN = 25;
constexpr int32_t TRIPLED_PAWN = 60;  // three or more on one file
constexpr int32_t ISOLATED_PAWN = 15;
constexpr int32_t ISOLATED_EDGE_PAWN = 7;
constexpr int32_t KNIGHT_OUTPOST = 30;
constexpr int32_t BISHOP_MOBILITY = 2;  // per square of its pawns-only attack set
constexpr int32_t BLOCKED_CENTRE_PAWN = 35;
constexpr int32_t ROOK_OPEN_FILE = 30;
constexpr int32_t ROOK_HALF_OPEN_FILE = 15;
constexpr int32_t EARLY_QUEEN = 30;
constexpr int32_t KING_OPEN_FILE = 25;
constexpr int32_t KING_HALF_OPEN_FILE = 15;
constexpr int32_t KING_HOLE = 15;
constexpr int32_t WEAK_WING_SQUARE = 8;

// Attack weights in the tallies. The queens differ on purpose: a white queen
// near the black king weighs 10, a black queen near the white king only 8.
constexpr int32_t KNIGHT_ATTACK = 3;
constexpr int32_t BISHOP_ATTACK = 3;
constexpr int32_t ROOK_ATTACK = 5;
template <Side S> constexpr int32_t QueenAttack = S == WHITE ? 10 : 8;

// White's view; a bishop here blocks the unmoved pawn just behind it.
constexpr Bitboard BlockingBishopSquares =
    (1ull << square('c', 3)) | (1ull << square('d', 3)) | (1ull << square('e', 3));

// How many pieces of one colour attack each square, and the sum of their
// weights. Only the squares of the enemy king zone are ever written or read,
// and only in the middlegame; the rest stays uninitialised.
struct AttackTally {
    uint8_t count[64];
    uint16_t weight[64];
};

// The working data of one call, indexed by SideIndex where it is per colour.
struct EvalWork {
    // The rest is filled by setUp; the tallies only where they are read.
    EvalWork(const Position& p, int32_t ply) : pos(p), gamePly(ply) {}

    const Position& pos;
    int32_t gamePly;
    int32_t score;  // White positive
    Phase phase;
    PawnOccupancy pawns;
    Bitboard kingZone[2];        // the king's square and its neighbours; empty without a king
    Bitboard tallyZone[2];       // the enemy king zone in the middlegame, else empty
    Bitboard outOfPawnReach[2];  // squares no pawn of the colour attacks, now or after advancing
    int8_t pawnsOnFile[2][10];   // files a..h at 1..8; 0 and 9 stay empty so neighbours need no edge test
    AttackTally tally[2];
};

Phase phaseOf(const EvalWork& w) {
    if (isEndgame(w.pos)) return Phase::Endgame;
    return w.gamePly < OPENING_PLIES ? Phase::Opening : Phase::Middlegame;
}

Bitboard kingZoneOf(int king) { return king == NO_SQUARE ? 0 : BitMask[king] | KingAttacks[king]; }

template <Side S> void countPawns(EvalWork& w) {
    const Position& pos = w.pos;
    const Bitboard* reach = S == WHITE ? SidesNorth : SidesSouth;
    Bitboard reached = 0;
    forEachBit(pawnsOf<S>(pos), [&](int s) {
        addPawn(w.pawns, s);
        reached |= reach[s];
        ++w.pawnsOnFile[SideIndex<S>][FileOf[s] + 1];
    });
    w.outOfPawnReach[SideIndex<S>] = ~reached;
}

template <Side S> void clearTally(EvalWork& w) {
    AttackTally& t = w.tally[SideIndex<S>];
    forEachBit(w.tallyZone[SideIndex<S>], [&t](int s) { t.count[s] = t.weight[s] = 0; });
}

// Fills the working data; the tallies only on the squares that will be read.
void setUp(EvalWork& w) {
    const Position& pos = w.pos;
    w.score = pos.materialsc;
    w.phase = phaseOf(w);
    w.pawns = PawnOccupancy{};
    for (auto& files : w.pawnsOnFile)
        for (int8_t& count : files) count = 0;
    w.kingZone[0] = kingZoneOf(pos.whiteKing);
    w.kingZone[1] = kingZoneOf(pos.blackKing);
    bool tallied = w.phase == Phase::Middlegame;
    w.tallyZone[0] = tallied ? w.kingZone[1] : 0;
    w.tallyZone[1] = tallied ? w.kingZone[0] : 0;
    clearTally<WHITE>(w);
    clearTally<BLACK>(w);
    countPawns<WHITE>(w);
    countPawns<BLACK>(w);
}

// Square values and passed pawns, then doubled and isolated pawns file by file.
template <Side S> void pawnTerms(EvalWork& w) {
    const Position& pos = w.pos;
    const Bitboard* ahead = S == WHITE ? FileNorth : FileSouth;
    Bitboard enemyPawns = pawnsOf<-S>(pos);
    Bitboard unopposedBySides = w.outOfPawnReach[SideIndex<-S>];
    int32_t sum = 0;
    forEachBit(pawnsOf<S>(pos), [&](int s) {
        int own = relativeSquare<S>(s);
        sum += PawnSquareTable[own];
        if ((unopposedBySides & BitMask[s]) && !(ahead[s] & enemyPawns)) sum += PassedPawnBonus[RowOf[own]];
    });
    const int8_t* onFile = w.pawnsOnFile[SideIndex<S>];
    for (int f = 1; f <= 8; ++f) {
        if (onFile[f] == 2) sum -= DOUBLED_PAWN;
        else if (onFile[f] >= 3) sum -= TRIPLED_PAWN;
        if (onFile[f] && !onFile[f - 1] && !onFile[f + 1])
            sum -= (f == 1 || f == 8) ? ISOLATED_EDGE_PAWN : ISOLATED_PAWN;
    }
    w.score += S * sum;
}

template <Side S> void registerAttacks(EvalWork& w, Bitboard attacks, int32_t weight) {
    AttackTally& t = w.tally[SideIndex<S>];
    forEachBit(attacks & w.tallyZone[SideIndex<S>], [&](int s) {
        ++t.count[s];
        t.weight[s] += weight;
    });
}

template <Side S> void knightTerms(EvalWork& w) {
    const Position& pos = w.pos;
    Bitboard outposts = w.outOfPawnReach[SideIndex<-S>];
    int32_t sum = 0;
    forEachBit(knightsOf<S>(pos), [&](int s) {
        sum += KnightSquareTable[relativeSquare<S>(s)];
        if (outposts & BitMask[s]) sum += KNIGHT_OUTPOST;
        registerAttacks<S>(w, KnightAttacks[s], KNIGHT_ATTACK);
    });
    w.score += S * sum;
}

template <Side S> void bishopTerms(EvalWork& w) {
    const Position& pos = w.pos;
    constexpr int behind = S == WHITE ? 8 : -8;
    int32_t sum = 0;
    forEachBit(bishopsOf<S>(pos), [&](int s) {
        Bitboard attacks = pawnDiagonals(w.pawns, s);
        sum += longestDiagonal(s) + BISHOP_MOBILITY * popCount(attacks);
        if ((BlockingBishopSquares & BitMask[relativeSquare<S>(s)]) && (pawnsOf<S>(pos) & BitMask[s + behind]))
            sum -= BLOCKED_CENTRE_PAWN;
        registerAttacks<S>(w, attacks, BISHOP_ATTACK);
    });
    w.score += S * sum;
}

template <Side S> void rookTerms(EvalWork& w) {
    const Position& pos = w.pos;
    int32_t sum = 0;
    forEachBit(rooksOf<S>(pos), [&](int s) {
        int f = FileOf[s] + 1;
        if (!w.pawnsOnFile[SideIndex<S>][f])
            sum += w.pawnsOnFile[SideIndex<-S>][f] ? ROOK_HALF_OPEN_FILE : ROOK_OPEN_FILE;
        registerAttacks<S>(w, pawnLines(w.pawns, s), ROOK_ATTACK);
    });
    w.score += S * sum;
}

template <Side S> void queenTerms(EvalWork& w) {
    const Position& pos = w.pos;
    constexpr int home = relativeSquare<S>(square('d', 1));
    int32_t sum = 0;
    forEachBit(queensOf<S>(pos), [&](int s) {
        sum += longestDiagonal(s);
        if (w.phase == Phase::Opening && s != home) sum -= EARLY_QUEEN;
        registerAttacks<S>(w, pawnLines(w.pawns, s) | pawnDiagonals(w.pawns, s), QueenAttack<S>);
    });
    w.score += S * sum;
}

// Outside the endgame: what threatens the king of side S, as a positive
// penalty. A square counts as unguardable when no pawn of S can ever attack
// it; a pawn that has left the second rank leaves such squares behind.
template <Side S> int32_t kingDanger(const EvalWork& w, int king) {
    const Position& pos = w.pos;
    constexpr int us = SideIndex<S>, them = SideIndex<-S>;
    int32_t danger = 0;
    // Step 1. Enemy attacks on the zone, heavier as more pieces join in.
    if (w.phase == Phase::Middlegame) {
        const AttackTally& t = w.tally[them];
        forEachBit(w.kingZone[us], [&](int s) { danger += t.count[s] * t.weight[s]; });
    }
    // Step 2. No own pawn on the king's file.
    int f = FileOf[king] + 1;
    if (!w.pawnsOnFile[us][f]) danger += w.pawnsOnFile[them][f] ? KING_HALF_OPEN_FILE : KING_OPEN_FILE;
    // Step 3. Holes next to the king and weak squares on its wing.
    Bitboard homeRank = S == WHITE ? Rank1Mask : Rank8Mask;
    Bitboard ownHalf = S == WHITE ? WhiteHalfMask : BlackHalfMask;
    Bitboard wing = WingOf[king] == QUEEN_WING ? QueenWingMask : KingWingMask;
    Bitboard unguardable = w.outOfPawnReach[us] & ~homeRank;
    danger += KING_HOLE * popCount(w.kingZone[us] & unguardable & ~piecesOf<S>(pos));
    danger += WEAK_WING_SQUARE * popCount(ownHalf & wing & unguardable & ~pawnsOf<S>(pos));
    // Step 4. Castling rights lost while the king is still in the centre.
    return danger + lostCastlingPenalty<S>(w.pos, king);
}

template <Side S> void kingTerms(EvalWork& w) {
    const Position& pos = w.pos;
    int king = kingOf<S>(pos);
    if (king == NO_SQUARE) return;  // only a set-up position lacks a king; its terms are left out
    bool endgame = w.phase == Phase::Endgame;
    int32_t sum = kingSquareValue<S>(king, endgame);
    if (!endgame) sum -= kingDanger<S>(w, king);
    w.score += S * sum;
}

}  // namespace
}  // namespace eval

int32_t Evaluate(const Position& pos, int32_t gamePly, Side rootSide) {
    using namespace eval;
    EvalWork w(pos, gamePly);
    setUp(w);
    pawnTerms<WHITE>(w);
    pawnTerms<BLACK>(w);
    // The pieces register their attacks in the tallies the king terms read.
    knightTerms<WHITE>(w);
    knightTerms<BLACK>(w);
    bishopTerms<WHITE>(w);
    bishopTerms<BLACK>(w);
    rookTerms<WHITE>(w);
    rookTerms<BLACK>(w);
    queenTerms<WHITE>(w);
    queenTerms<BLACK>(w);
    kingTerms<WHITE>(w);
    kingTerms<BLACK>(w);
    return scaleAndOrient(pos, w.score, rootSide);
}

namespace {

using FlavourScore = int32_t (*)(const Position& pos, int32_t gamePly, Side rootSide);
using SearchScore = int32_t (*)(SearchState& st);

int32_t fittedScore(const Position& pos, int32_t, Side rootSide) {
    return eval::orient(pos, fitted_eval::evaluate(pos), rootSide);
}
int32_t networkScore(const Position& pos, int32_t, Side rootSide) {
    return eval::orient(pos, nnue::evaluateWhite(pos), rootSide);
}
int32_t oldScore(const Position& pos, int32_t, Side rootSide) { return EvaluateOld(pos, rootSide); }

// White's score of st.pos by a flavour that reads the position from
// scratch: read with White to move, the flavours score for White.
template <FlavourScore Score> int32_t whiteScoreOf(SearchState& st) {
    Position& pos = st.pos;
    Side saved = pos.sideToMove;
    pos.sideToMove = WHITE;
    int32_t white = Score(pos, st.game->gamePly, WHITE);
    pos.sideToMove = saved;
    return white;
}

// Each flavour from scratch, and as the search reads it (White's score).
struct Flavour {
    int32_t id;
    FlavourScore fromScratch;
    SearchScore inSearch;
};

constexpr Flavour Flavours[] = {
    {FLAVOUR_DEFAULT, Evaluate, whiteScoreOf<Evaluate>},
    {FLAVOUR_FITTED, fittedScore, whiteScoreOf<fittedScore>},
    {FLAVOUR_NNUE, networkScore, nnue::evaluateNetwork},
};
constexpr Flavour OldFlavour = {FLAVOUR_OLD, oldScore, whiteScoreOf<oldScore>};  // any other setting too

const Flavour& flavourOf(int32_t id) {
    for (const Flavour& f : Flavours)
        if (f.id == id) return f;
    return OldFlavour;
}

constexpr size_t EVAL_CACHE_ENTRIES = size_t{1} << 16;  // a thread's cached evaluations (a power of two)

}  // namespace

int32_t evaluateConfigured(const Position& pos, int32_t gamePly, Side rootSide) {
    return flavourOf(settings.flavor).fromScratch(pos, gamePly, rootSide);
}

void prepareEvaluation(SearchState& st, bool cached) {
    st.whiteEvaluation = flavourOf(settings.flavor).inSearch;
    if (cached) st.evalCache.assign(EVAL_CACHE_ENTRIES, EvalCacheEntry{});
    else st.evalCache.clear();
}

int32_t staticEval(SearchState& st) {
    if (!st.whiteEvaluation) prepareEvaluation(st, false);  // a state no search has prepared
    std::vector<EvalCacheEntry>& cache = st.evalCache;
    if (cache.empty()) return st.pos.sideToMove * st.whiteEvaluation(st);
    uint64_t key = searchKey(st.pos);
    EvalCacheEntry& entry = cache[key & (EVAL_CACHE_ENTRIES - 1)];
    if (entry.key != key) entry = EvalCacheEntry{key, st.whiteEvaluation(st)};
    return st.pos.sideToMove * entry.white;
}

void prefetchEvaluation(const SearchState& st, uint64_t key) {
    const std::vector<EvalCacheEntry>& cache = st.evalCache;
    if (!cache.empty()) __builtin_prefetch(&cache[key & (EVAL_CACHE_ENTRIES - 1)]);
}
