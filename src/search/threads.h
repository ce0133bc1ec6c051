// Helper threads for the root search ("lazy SMP"): while the main thread
// searches, each helper searches the same root position on a working state
// of its own (position, path, killers, counters, and a copy of the game),
// and all of them share the transposition table, where the helpers' results
// speed up the main thread's search.
//
// The helpers are created once (setThreadCount) and wait between searches.
// Only the main thread reads input, runs the clock, prints and decides the
// move; helpers never write to standard output or the log. A helper
// deepens on its own, every other helper one ply ahead, so that they do
// not all search the same tree. stopHelpers reaches all of them at once and
// returns when every one is waiting again. With one thread there are no
// helpers and nothing here runs.
#pragma once

#include <cstdint>

#include "board/state.h"

constexpr int MAX_SEARCH_THREADS = 256;

// Makes `count` search threads in all (held to 1..MAX_SEARCH_THREADS): the
// main thread and count - 1 helpers. Must not be called during a search.
void setThreadCount(int count);
int threadCount();

// Starts every helper on st.pos (and st's game), deepening to maxDepth
// plies at most (0: no limit).
void startHelpers(const SearchState& st, int maxDepth);

// Stops the helpers and waits until they all wait again; does nothing when
// none is searching.
void stopHelpers();

// The nodes the helpers have searched since they were last started (as last
// published by each: a running helper's count lags a little).
int64_t helperNodes();

// The same for the helpers' endgame-table probes.
int64_t helperTbHits();

// The helper duty before an evaluation: publishes the helper's node count.
void helperDuties(const SearchState& st);

// Runs the helpers for as long as it lives.
struct HelperRun {
    HelperRun(const SearchState& st, int maxDepth) { startHelpers(st, maxDepth); }
    ~HelperRun() { stopHelpers(); }
    HelperRun(const HelperRun&) = delete;
    HelperRun& operator=(const HelperRun&) = delete;
};
