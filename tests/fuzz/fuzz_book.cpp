// Book file bytes: loaded as the book, probed and hinted in the positions
// of a short game, learned from after that game and cleared, all on the
// fuzzer's copy.
#include <cassert>
#include <sstream>

#include "board/makemove.h"
#include "board/movegen.h"
#include "book/book.h"
#include "book/commands.h"
#include "book/learning.h"
#include "fuzz_support.h"
#include "shell/fen.h"
#include "shell/notation.h"

namespace {

constexpr const char* GAME[] = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::prepareEngine();
    fuzz::resetSearch();
    std::string name = fuzz::writeInput("fuzz.bin", data, size);
    LoadBook(name);

    // A short game with a probe and a hint in every position.
    setupFromFen(INITIAL_FEN);
    gamePosition = pos;
    gamePly = lastCaptureIndex = 0;
    for (const char* text : GAME) {
        pos = gamePosition;
        Move book = ProbeBook();
        assert(isEmpty(book) || isLegalMove(book));
        BookHint();
        Move m = coordinatesToMove(text);
        gameHistory[gamePly++] = gamePosition;
        makeMove(m);
        itcount = 0;
        gamePosition = pos;
    }

    std::ostringstream out;
    for (Side side : {WHITE, BLACK}) {
        engineSide = side;
        LearnFromResult(side == WHITE ? 1.0f : 0.5f, out);
    }
    ClearLearning(name, out);
    LoadBook("");
    return 0;
}
