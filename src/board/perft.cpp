#include "board/perft.h"

#include <cassert>
#include <cstring>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"

uint64_t perft(int depth) {
    if (depth <= 0) return 1;
    MoveList list;
    list.unordered = true;
    Side mover = pos.sideToMove;
    generateMoves(mover, list);
    uint64_t leaves = 0;
    for (int i = 0; i < list.count; ++i) {
#ifndef NDEBUG
        Position before = pos;
#endif
        makeMove(list.moves[i]);
        if (!inCheck(mover)) leaves += depth == 1 ? 1 : perft(depth - 1);
        takeBack();
        assert(std::memcmp(&before, &pos, sizeof pos) == 0);
    }
    return leaves;
}
