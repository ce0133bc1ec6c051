// FEN text: whatever the reader makes of it must be a consistent position;
// a position the board accepts must then survive a two-ply perft and both
// evaluations. The UCI test of the text reads it too, and what it passes
// the board must accept.
#include <cassert>

#include "board/fen.h"
#include "board/perft.h"
#include "eval/evaluate.h"
#include "eval/evaluate_old.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::prepareEngine();
    fuzz::resetSearch();
    SearchState st;
    std::string_view text = fuzz::textOf(data, size);
    bool reachable = fenProblem(text).empty();
    setupFromFen(st.pos, text);
    assert(positionIsOk(st.pos, true));
    assert(!reachable || positionIsPlayable(st.pos));
    if (!positionIsPlayable(st.pos)) return 0;
    perft(st, 2);
    Position white = st.pos;
    white.sideToMove = WHITE;  // the evaluations score from White's side
    Evaluate(white, 0, WHITE);
    EvaluateOld(white, WHITE);
    return 0;
}
