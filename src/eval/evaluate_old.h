// The old evaluation flavour, chosen by "flavor old" in quib.ini.
//
// It shares the default flavour's tables, endgame scaling and sign rule,
// but reads the pawn structure file by file from the rows of each colour's
// pawns. It has no queen terms, no attack tallies and no
// opening phase; mobility is counted for bishops only. Like Evaluate it
// keeps no state and allocates nothing.
#pragma once

#include <cstdint>

#include "board/position.h"

int32_t EvaluateOld(const Position& pos, Side rootSide);
