// The working state of one search: everything a search thread needs a copy
// of its own. Board code reads and writes the working position and the line
// of positions that led to it; the move-ordering score reads the table move
// and the killers; the search owns its counters.
//
// makeMove saves `pos` in plyHistory[itcount] and its search key in
// pathKeys[itcount] before it changes anything, so plyHistory and pathKeys
// describe the current line from the search's root. Every function that
// makes moves on a state leaves `pos` and itcount as it found them, unless
// it says otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "board/position.h"

struct EvalCacheEntry {
    uint64_t key = 0;
    int32_t white = 0;
};

struct SearchState {
    Position pos;
    int32_t itcount = 0;  // plies made on `pos` since the root
    Position plyHistory[MAX_PLY];
    uint64_t pathKeys[MAX_PLY];
    // The fifty-move count at each ply of the line: the root's is set by
    // whoever sets the root from a game (0 otherwise), make-move keeps the rest.
    int32_t fiftyCounts[MAX_PLY + 1] = {};

    // The move of the table entry of the node that last generated its moves,
    // and two killer moves per ply; the ordering score reads both.
    Move hashMove = NO_MOVE;
    Move killers[MAX_PLY][2];

    // The thread's search style, chosen at the search's root: set for the
    // modern search.
    bool modernSearch = false;

    // The move order the search installed in place of the classic one (the
    // modern search's history order, search/movepick.h); the generators
    // score every move with it. Null: the classic order (board/ordering.h).
    // `deferred`: a quiet move the history would rank may be left pending.
    int32_t (*moveScorer)(const SearchState& st, Move m, bool deferred) = nullptr;

    // The move-order memory of the modern search (search/history.h): the
    // move made at each ply of the current line (the empty move for a
    // pass), the counter move of each move, the history by side, origin and
    // target, and the continuation history, empty until the thread's first
    // modern search, with the line's moves as piece-square indexes
    // (NO_PIECE_SQUARE for a pass).
    Move moveStack[MAX_PLY];
    Move counterMoves[64][64];
    int16_t history[2][64][64];
    std::vector<int16_t> continuation;
    int16_t pieceSquares[MAX_PLY];

    // The static score of each ply of the line (modern; NO_EVAL in check):
    // a node whose score has risen since its side last moved is improving.
    int32_t staticEvals[MAX_PLY];

    // The move a node leaves out while it tests whether its table move is
    // singular (modern; NO_MOVE otherwise), by ply.
    Move excluded[MAX_PLY];

    // The correction history of the modern search (search/correction.h),
    // empty until the thread's first modern search.
    std::vector<int32_t> pawnCorrection;
    std::vector<int32_t> pieceCorrection;

    // The game the searched position belongs to: the repetition test and
    // the evaluation read it. Never null; an empty record by default.
    const GameRecord* game;

    int64_t nodeCount = 0;         // alphaBeta calls with depth > 0 in the current root search
    int64_t quiesceNodeCount = 0;  // quiesce calls in the current root search
    int32_t cutoffCount[MAX_MOVES] = {};
    int32_t positionalScore = 0;     // White's evaluation minus materialsc, fixed for a classic quiescence tree
    int32_t completedIteration = 0;  // the deepest iteration the latest root search ran to its end
    int32_t selDepth = 0;            // the deepest ply the latest root search reached
    int32_t rootDepth = 0;           // the depth of the root's current iteration
    int32_t rootScore = 0;           // the best move's score in the last completed iteration (side to move's view)
    int32_t threadIndex = 0;         // 0: the main search thread; helper threads count from 1

    // The evaluation the search chose (White's score of `pos`), and the
    // thread's cache of its latest scores by search key, empty when the
    // search keeps none (eval/evaluate.h). Null before the first search.
    int32_t (*whiteEvaluation)(SearchState& st) = nullptr;
    std::vector<EvalCacheEntry> evalCache;
    std::shared_ptr<struct NnueStack> nnueStack;  // the evaluation network's accumulators by ply (eval/nnue.cpp)

    int64_t tbHits = 0;  // endgame-table probes that answered, in the current root search

    SearchState();
};

// Empties both killer slots of every ply.
void clearKillers(SearchState& st);

constexpr int16_t NO_PIECE_SQUARE = -1;
constexpr int32_t NO_EVAL = INT32_MIN;

// A fresh root: `pos` from the position given, no plies made.
inline void setRoot(SearchState& st, const Position& p, int32_t fiftyCount = 0) {
    st.pos = p;
    st.itcount = 0;
    st.fiftyCounts[0] = fiftyCount;
}

// Puts st.pos and st.itcount back, when it goes, as they were when it came.
struct PositionGuard {
    explicit PositionGuard(SearchState& state) : st(state), pos(state.pos), itcount(state.itcount) {}
    PositionGuard(const PositionGuard&) = delete;
    PositionGuard& operator=(const PositionGuard&) = delete;

    SearchState& st;
    Position pos;
    int32_t itcount;
    ~PositionGuard() {
        st.pos = pos;
        st.itcount = itcount;
    }
};
