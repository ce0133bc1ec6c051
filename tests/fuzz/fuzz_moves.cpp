// Move texts: the first line is a FEN (a position the board refuses ends
// the run), the rest are words read as coordinate moves. Every word is read,
// tested for legality and written as SAN; a legal one is played. In every
// position reached, each legal move's coordinate text reads back as that
// move and its SAN text names it among the generated moves.
#include <cassert>
#include <string>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "fuzz_support.h"

namespace {

constexpr int MAX_WORDS = 64;

void checkRoundTrips(SearchState& st) {
    MoveList list = generateAllMoves(st);
    for (int i = 0; i < list.count; ++i) {
        Move m = list.moves[i];
        if (!isLegalMove(st, m)) continue;
        std::string text = moveToCoordinates(m);
        if (text.back() == ' ') text.pop_back();
        Move read = coordinatesToMove(st.pos, text);
        assert((m.flags & MF_CASTLE) ? read.flags == m.flags : read == m);
        assert(isLegalMove(st, read));
        std::string san = moveToSan(st, m);
        assert(san != ". ");
        assert(moveFromSan(st, san) == m);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::prepareEngine();
    fuzz::resetSearch();
    std::string_view text = fuzz::textOf(data, size);
    size_t lineEnd = text.find('\n');
    SearchState st;
    setupFromFen(st.pos, text.substr(0, lineEnd));
    if (!positionIsPlayable(st.pos)) return 0;
    std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);

    checkRoundTrips(st);
    size_t at = 0;
    for (int words = 0; words < MAX_WORDS && at < rest.size(); ++words) {
        size_t start = rest.find_first_not_of(" \t\r\n", at);
        if (start == std::string_view::npos) break;
        size_t end = rest.find_first_of(" \t\r\n", start);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view word = rest.substr(start, end - start);
        at = end;
        Move m = coordinatesToMove(st.pos, word);
        moveToSan(st, m);
        if (!isLegalMove(st, m)) continue;
        makeMove(st, m);
        st.itcount = 0;  // a game, not a search line: the path need not grow
        checkRoundTrips(st);
    }
    return 0;
}
