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
    for (int16_t& p : st.pieceSquares) p = NO_PIECE_SQUARE;
    if (!st.continuation.empty()) clearContinuation(st);
    if (!st.pawnCorrection.empty()) clearCorrection(st);
    for (Move& m : st.excluded) m = NO_MOVE;
}

void clearCorrection(SearchState& st) {
    st.pawnCorrection.assign(2 * PAWN_CORRECTION_ENTRIES, 0);
    st.pieceCorrection.assign(4 * PIECE_CORRECTION_ENTRIES, 0);
}

void clearContinuation(SearchState& st) {
    st.continuation.assign(static_cast<size_t>(CONTINUATION_PLIES) * PIECE_SQUARES * PIECE_SQUARES, 0);
}

void ageHistory(SearchState& st) {
    for (auto& side : st.history)
        for (auto& row : side)
            for (int16_t& h : row) h = static_cast<int16_t>(h / 2);
    for (int16_t& c : st.continuation) c = static_cast<int16_t>(c / 2);
}
