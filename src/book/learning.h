// Book learning, for Quib books only: after a game, the book moves the engine played gain weight
// after a win, lose it after a loss, and move towards the middle after a
// draw. The new weights are written straight into the book file.
//
// Only the engine's own moves among the game's first 60 half-moves are
// credited, and only a record whose move led to the game's next position.
// A record's learnedValue is a byte: the update is held to 0..255 before
// it is stored, and each update adds one (wrapping) to gamesPlayed.
#pragma once

#include <iostream>
#include <ostream>

#include "board/position.h"

// The plies of a game in which learning looks for book moves.
constexpr int LEARNING_PLY_LIMIT = 60;

// `result` is from the engine's point of view: +1 won, -1 lost, 0.5 drawn;
// engineSide is the side the engine played in `game`. The learning amount
// is the bklearn setting. Progress goes to `out`.
void LearnFromResult(float result, Side engineSide, const GameRecord& game, std::ostream& out = std::cout);
