#include "board/state.h"

namespace {

// What a state that belongs to no game reads: no moves, no history.
const GameRecord NoGame{};

}  // namespace

SearchState::SearchState() : game(&NoGame) {
    clearKillers(*this);
    clearHistory(*this);
}

void clearKillers(SearchState& st) {
    for (auto& pair : st.killers) pair[0] = pair[1] = NO_MOVE;
}

void clearHistory(SearchState& st) {
    for (auto& row : st.counterMoves)
        for (Move& m : row) m = NO_MOVE;
    for (auto& side : st.history)
        for (auto& row : side)
            for (int16_t& h : row) h = 0;
    for (Move& m : st.moveStack) m = NO_MOVE;
}

void ageHistory(SearchState& st) {
    for (auto& side : st.history)
        for (auto& row : side)
            for (int16_t& h : row) h = static_cast<int16_t>(h / 2);
}
