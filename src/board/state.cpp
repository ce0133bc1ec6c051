#include "board/state.h"

namespace {

// What a state that belongs to no game reads: no moves, no history.
const GameRecord NoGame{};

}  // namespace

// A blank state: no killers, no history, no counter moves, no line.
SearchState::SearchState() : game(&NoGame) {
    clearKillers(*this);
    for (auto& row : counterMoves)
        for (Move& m : row) m = NO_MOVE;
    for (auto& side : history)
        for (auto& row : side)
            for (int16_t& h : row) h = 0;
    for (Move& m : moveStack) m = NO_MOVE;
    for (int16_t& p : pieceSquares) p = NO_PIECE_SQUARE;
    for (Move& m : excluded) m = NO_MOVE;
}

void clearKillers(SearchState& st) {
    for (auto& pair : st.killers) pair[0] = pair[1] = NO_MOVE;
}
