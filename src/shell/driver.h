// The game driver: the engine's main loop, from the end of start-up to
// "quit".
//
// Each pass first looks at the working position, as the previous pass or
// command left it, for a finished game (repetition, insufficient material,
// checkmate) and announces it; then it moves for the engine (book move, or
// a search under a per-move time budget), thinks on the opponent's time,
// analyses, or waits for the next command. Commands change the modes and
// the game between passes and, through the evaluation's input duty, during
// a search.
#pragma once

#include <cstdint>

void runGame();

// Writes the board of `pos` and four counters to the log.
void dumpBoard();

// The time for the next move in milliseconds: the clock less one second,
// spread over the moves left in the control plus one. A clock that leaves
// nothing to spread gives the smallest budget, 1 ms: move at once.
int32_t moveBudget(int32_t clockCentis, int32_t movesLeft);

// The moves the next budget spreads the clock over: the count kept, except
// in sudden death, where it runs from 40 down to 20 and starts at 40 again.
int32_t movesToGoFor(int32_t movesToGo, bool suddenDeath);
