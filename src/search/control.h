// Search control: the stop flag, the thinking clock and the clock duty.
//
// A search runs on the engine's one thread, so nothing can stop it from
// outside; instead the evaluation runs two duties at every call (the input
// duty, then the clock duty below) and either may clear searchRunning. Every
// alpha-beta node returns at once when it finds the flag clear, and the root
// returns the best move found so far.
#pragma once

#include <cstdint>

extern int32_t searchRunning;  // 1 while the current search may go on
extern int32_t thinkStart;     // nowMillis() when the current search began
extern int32_t thinkBudget;    // milliseconds allowed; 0 means no limit
extern int32_t rootSide;       // side to move at the root; the evaluation's sign
extern int32_t infiniteSearch; // pondering or analysing: keep deepening after a mate
extern int32_t clockTickCount; // evaluations since the last clock test

// Every CLOCK_TEST_INTERVAL-th evaluation compares the clock with the budget.
constexpr int32_t CLOCK_TEST_INTERVAL = 2001;

// The clock duty, called by every evaluation right after the input duty:
// on every 2001st call, when a budget is set and more than it has passed
// since thinkStart, it logs "EV: Running late: " and clears searchRunning.
void clockTick();
