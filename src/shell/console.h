// Console utilities for people and tools at the engine's prompt, beyond the
// protocol: "perft", "bench", "eval", the test-suite runner "epd" and
// "spsa". None of them changes the game or the working position.
#pragma once

#include <cstdint>
#include <string>

// For each legal move of the game position its leaf count at depth - 1,
// then the total, the time and the speed.
void runPerftCommand(int32_t depth);

// The bench signature (0: the default depth), the time and the speed, then
// a last line "N nodes N nps" with the same total and speed.
void runBenchCommand(int32_t depth);

// The static evaluation of the game position, White's point of view.
void runEvalCommand();

// The tuning build's tunable constants, one line each in the form
// OpenBench's SPSA tuner reads; in the normal build, which has none, a
// line that says how to make the tuning build.
void runSpsaCommand();

// Loads, runs and reports a test suite; a file that cannot be opened ends
// the command, and "quit" during the run ends it without the report.
void runEpdCommand(const std::string& fileName, int32_t seconds);
