/*
 * Counts move-tree leaves by making each pseudo-legal move on the shared state, counting only
 * those that leave the mover out of check, and taking the move back before the next.
 */
#include "board/perft.h"

#include <cassert>
#include <cstring>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"

uint64_t perft(SearchState& st, int depth) {
    if (depth <= 0) return 1;
    MoveList list;
    // The total is the same in whatever order moves come, so ordering scores are not needed.
    list.unordered = true;
    Side mover = st.pos.sideToMove;
    generateMoves(st, mover, list);
    uint64_t leaves = 0;
    for (int i = 0; i < list.count; ++i) {
#ifndef NDEBUG
        Position before = st.pos;
#endif
        makeMove(st, list.moves[i]);
        // At depth 1 a legal move is itself one leaf, which saves a call per leaf.
        if (!inCheck(st.pos, mover)) leaves += depth == 1 ? 1 : perft(st, depth - 1);
        takeBack(st);
        assert(std::memcmp(&before, &st.pos, sizeof st.pos) == 0);
    }
    return leaves;
}

uint64_t perftDivide(SearchState& st, int depth, std::ostream& out) {
    uint64_t total = 0;
    MoveList list = generateAllMoves(st);
    for (int i = 0; i < list.count; ++i) {
        Move m = list.moves[i];
        if (!keepsKingSafe(st, m)) continue;
        makeMove(st, m);
        uint64_t leaves = perft(st, depth - 1);
        takeBack(st);
        std::string text = moveToCoordinates(m, st.pos.chess960);
        if (text.back() == ' ') text.pop_back();
        out << text << ": " << leaves << "\n";
        total += leaves;
    }
    return total;
}
