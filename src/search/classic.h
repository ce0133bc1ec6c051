// The classic search: fail-hard alpha-beta with the null move, the check
// extension near the root, a futility test at the last full ply and a look
// into the table for the children of the first moves; the capture search
// stands pat on the material plus the positional score frozen at the
// horizon. Its behaviour is the engine's oldest and stays as it is: the
// classic bench signatures pin it.
#pragma once

#include <cstdint>

#include "board/state.h"

int32_t classicAlphaBeta(SearchState& st, int32_t alpha, int32_t beta, int depth, int nullAllowed);
int32_t classicQuiesce(SearchState& st, int32_t alpha, int32_t beta);
