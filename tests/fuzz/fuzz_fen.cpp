// FEN text: whatever the reader makes of it must be a consistent position;
// a position the board accepts must then survive a two-ply perft and both
// evaluations.
#include <cassert>

#include "board/perft.h"
#include "eval/evaluate.h"
#include "eval/evaluate_old.h"
#include "search/search.h"
#include "fuzz_support.h"
#include "shell/fen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::prepareEngine();
    fuzz::resetSearch();
    setupFromFen(fuzz::textOf(data, size));
    assert(positionIsOk(pos, true));
    if (!positionIsPlayable(pos)) return 0;
    perft(2);
    Position root = pos;
    for (int32_t flavour : {FLAVOUR_DEFAULT, FLAVOUR_OLD}) {
        settings.flavor = flavour;
        pos.sideToMove = WHITE;  // the evaluations score from White's side
        evaluateConfigured();
        pos = root;
    }
    settings.flavor = FLAVOUR_DEFAULT;
    return 0;
}
