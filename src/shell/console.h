// Console utilities for people and tools at the engine's prompt, beyond the
// protocol: "perft", "bench", "eval", the test-suite runner "epd" and
// "spsa". None of them changes the game or the working position.
#pragma once

#include <cstdint>
#include <iostream>
#include <ostream>
#include <string>

// The commands below say why they could not run on `errors` (at the prompt
// the output itself, on the command line a message of its own) and then
// return false or a negative count.

// For each legal move of the game position its leaf count at depth - 1,
// then the total, the time and the speed. False for a depth out of range.
bool runPerftCommand(int32_t depth, std::ostream& errors = std::cout);

// The bench signature (0: the default depth), the time and the speed, then
// a last line "N nodes N nps" with the same total and speed. False for a
// depth out of range.
bool runBenchCommand(int32_t depth, std::ostream& errors = std::cout);

// The static evaluation of the game position, White's point of view.
void runEvalCommand();

// The tuning build's tunable constants, one line each in the form
// OpenBench's SPSA tuner reads; in the normal build, which has none, a
// message that says how to make the tuning build, which is also returned
// (empty when the constants were printed).
std::string runSpsaCommand();

// Loads, runs and reports a test suite; a file that cannot be opened ends
// the command, and "quit" during the run ends it without the report.
// Returns the number of positions loaded, -1 when the file cannot be opened.
int runEpdCommand(const std::string& fileName, int32_t seconds, std::ostream& errors = std::cout);
