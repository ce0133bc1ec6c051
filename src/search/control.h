// Search control: the stop flag, the thinking clock and the duties run
// before every evaluation.
//
// A search runs on the engine's one thread, so nothing can stop it from
// outside; instead the search runs two duties before every evaluation: the
// input duty that start-up installs (the command loop's reader, none in the
// unit tests and the bench), then the clock duty below. Either may clear
// searchRunning; every alpha-beta node returns at once when it finds the
// flag clear, and the root returns the best move found so far. The control
// is shared by everything that searches; the working state of a search is
// its SearchState.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/state.h"
#include "search/report.h"

// Every CLOCK_TEST_INTERVAL-th evaluation compares the clock with the budget
// (a protocol may ask for a finer interval).
constexpr int32_t CLOCK_TEST_INTERVAL = 2001;

struct SearchControl {
    int32_t searchRunning = 0;                        // 1 while the current search may go on
    int32_t thinkStart = 0;                           // nowMillis() when the current search began
    int32_t thinkBudget = 0;                          // milliseconds allowed; 0 means no limit
    int32_t infiniteSearch = 0;                       // pondering or analysing: keep deepening after a mate
    int32_t clockTickCount = 0;                       // evaluations since the last clock test
    int32_t clockTestInterval = CLOCK_TEST_INTERVAL;  // duty calls from one clock test to the next
    void (*inputDuty)() = nullptr;

    // Limits beyond the classic clock; 0 (or none) leaves the search as it was.
    int32_t softBudget = 0;                 // milliseconds after which no new iteration starts
    int64_t nodeLimit = 0;                  // nodes after which the search stops
    int64_t softNodeLimit = 0;              // nodes after which no new iteration starts
    int32_t multiPV = 1;                    // root lines reported, best first
    const MoveList* searchMoves = nullptr;  // the root moves to search, when not all
    Reporter reporter = nullptr;            // writes the search's reports; none: a silent search
    int32_t mateMoves = 0;                  // stop once a mate in this many moves is found
    int32_t strengthElo = 0;                // play at this level (search/strength.h); 0: full strength
};

extern SearchControl searchControl;

// Set while the helper threads must stop; only helpers read it.
extern std::atomic<bool> helperStop;

// True when the search on st must unwind: the main thread stops when
// searchRunning is cleared, a helper when helperStop is set.
inline bool searchStopped(const SearchState& st) {
    return st.threadIndex == 0 ? searchControl.searchRunning == 0 : helperStop.load(std::memory_order_relaxed);
}

// The clock duty: on every clockTestInterval-th call (2001st unless a
// protocol set another), when a budget is set and more than
// it has passed since thinkStart, it logs "EV: Running late: " and clears
// searchRunning.
void clockTick();

// The input duty, if one is installed, then the clock duty. A command run
// there may stop the search.
void watchDuties();

// The duties before an evaluation: watchDuties, then the node limit of st's
// search.
void runDuties(const SearchState& st);

// Puts the control back as it was when the guard was made.
struct SearchControlGuard {
    SearchControl saved = searchControl;
    ~SearchControlGuard() { searchControl = saved; }
};
