#include "board/state.h"

namespace {

// What a state that belongs to no game reads: no moves, no history.
const GameRecord NoGame{};

}  // namespace

SearchState::SearchState() : game(&NoGame) { clearKillers(*this); }

void clearKillers(SearchState& st) {
    for (auto& pair : st.killers) pair[0] = pair[1] = NO_MOVE;
}
