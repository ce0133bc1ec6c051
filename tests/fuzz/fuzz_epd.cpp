// EPD text: loaded as a test suite; every loaded position must be one the
// board can play, and every best move found one of its moves.
#include <cassert>

#include "board/fen.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "fuzz_support.h"
#include "shell/epd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::prepareEngine();
    fuzz::resetSearch();
    EpdSuite suite;
    SearchState st;
    loadSuite(st, suite, fuzz::writeInput("fuzz.epd", data, size));
    for (int i = 0; i < suite.positionCount; ++i) {
        // As the runner reads it: a record whose castling rights only make
        // sense by the Chess960 rules is a Chess960 position.
        setupFromFen(st.pos, suite.positionText[i], fenIsChess960(suite.positionText[i]));
        st.itcount = 0;
        assert(positionIsPlayable(st.pos));
        const MoveList& best = suite.bestMoves[i];
        for (int b = 0; b < best.count; ++b) assert(isEmpty(best.moves[b]) || moveToSan(st, best.moves[b]) != ". ");
    }
    return 0;
}
