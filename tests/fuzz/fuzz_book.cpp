// Book file bytes: loaded as the book, probed and hinted in the positions
// of a short game, learned from after that game and cleared, all on the
// fuzzer's copy.
#include <cassert>
#include <memory>
#include <sstream>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "book/book.h"
#include "book/commands.h"
#include "book/learning.h"
#include "fuzz_support.h"

namespace {

constexpr const char* GAME[] = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::prepareEngine();
    fuzz::resetSearch();
    std::string name = fuzz::writeInput("fuzz.bin", data, size);
    LoadBook(name);

    // A short game with a probe and a hint in every position.
    auto game = std::make_unique<GameRecord>();
    setupFromFen(game->gamePosition, INITIAL_FEN);
    SearchState st;
    for (const char* text : GAME) {
        setRoot(st, game->gamePosition);
        Move book = ProbeBook(st);
        assert(isEmpty(book) || isLegalMove(st, book));
        BookHint(st);
        appendGameMove(*game, coordinatesToMove(st.pos, text));
    }

    std::ostringstream out;
    LearnFromResult(1.0f, WHITE, *game, out);
    LearnFromResult(0.5f, BLACK, *game, out);
    ClearLearning(name, out);
    LoadBook("");
    return 0;
}
