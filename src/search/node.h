// What a node of either search does alike: the duties at the horizon, the
// node count and the repetition draw, the table's cutoff, the mate and the
// fifty-move draw. The classic search (search/classic.cpp) and the modern
// one (search/modern.cpp) each call these at their own steps.
#pragma once

#include <algorithm>
#include <cstdint>

#include "board/movegen.h"
#include "search/search.h"
#include "search/tt.h"

// The duties before an evaluation (the main thread's input and clock
// duties, or a helper's publication of its nodes), run with White to move.
void horizonDuties(SearchState& st);

// The main thread's watch inside the tree, for the modern search: its input
// and clock duties at every node before the horizon too, with White to move
// as there. A search whose lines seldom reach the horizon (a mate found
// prunes nearly every line short of it, the table cuts off the rest) still
// hears "stop" and "ponderhit" and keeps its hard limit. The node limit stays
// at the horizon, so that a search on a node budget stops where it did.
void treeDuties(SearchState& st);

// Counts a node searched with depth, keeps the deepest ply reached, and
// tells whether st.pos repeats (a draw).
inline bool countNodeAndRepeats(SearchState& st) {
    ++st.nodeCount;
    st.selDepth = std::max(st.selDepth, st.itcount);
    return isRepetition(st, st.game->gamePly);
}

// True when the table's entry, at least `depth` deep, decides a node
// searched in (alpha, beta): an exact score, an upper bound at or below
// alpha or a lower bound at or above beta, which is then the node's `score`.
inline bool tableCutoff(const HashEntry& entry, int32_t alpha, int32_t beta, int depth, int32_t& score) {
    if (entry.type == BOUND_NONE || entry.depth < depth) return false;
    bool decides = entry.type == BOUND_EXACT || (entry.type == BOUND_UPPER && alpha >= entry.score) ||
                   (entry.type == BOUND_LOWER && entry.score >= beta);
    if (decides) score = entry.score;
    return decides;
}

// The score of the side to move mated at st's ply: a mate nearer the root
// scores lower.
inline int32_t matedScore(const SearchState& st) { return st.itcount - SCORE_MATE; }

// True when the side to move, in check (`underCheck`) or not, is mated.
inline bool isMated(SearchState& st, bool underCheck) { return underCheck && !hasLegalMove(st, st.pos.sideToMove); }

// True when the fifty-move rule draws st.pos: a hundred plies without a
// capture or a pawn move, unless the last of them mated.
inline bool fiftyMoveDraw(SearchState& st, bool underCheck) {
    return st.fiftyCounts[st.itcount] >= FIFTY_MOVE_PLIES && !isMated(st, underCheck);
}
