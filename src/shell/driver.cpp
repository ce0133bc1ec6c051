#include "shell/driver.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iostream>

#include "board/attacks.h"
#include "board/movegen.h"
#include "board/position.h"
#include "book/book.h"
#include "search/control.h"
#include "search/ordering.h"
#include "search/root.h"
#include "search/search.h"
#include "search/tt.h"
#include "util/log.h"
#include "shell/notation.h"
#include "util/platform.h"
#include "shell/protocol.h"

namespace {

constexpr int32_t MATERIAL_DRAW_MIN_PLY = 16;  // no material draw is claimed this early
constexpr int32_t SUDDEN_DEATH_RESET = 20;     // in sudden death the move count runs from 40 to 20
constexpr int32_t CLOCK_RESERVE = 100;         // centiseconds kept back on the clock
// The smallest budget: the search stops at its first clock test. A budget of
// 0 would mean no limit, which only analysis and pondering may have.
constexpr int32_t MOVE_AT_ONCE_BUDGET = 1;

// Step 1. Draw by repetition: the position stood twice before.
void checkRepetition() {
    int32_t plies = gamePly - 2;
    if (!isRepetition(plies)) return;
    std::cout << "1/2-1/2 {Draw by repetition}\n";
    EngineLog << "MC: Draw by repetition\n" << "MC: We are at move: " << plies << "\n";
    for (int32_t i = plies; i >= lastCaptureIndex; --i) {
        EngineLog << i << ") " << static_cast<int32_t>(static_cast<uint32_t>(gameHistory[i].hashKey));
        endLine(EngineLog);
    }
    engineActive = 0;
}

// Step 2. No pawns and at most one knight or bishop.
void checkMaterial() {
    bool noPawns = (pos.whitePawns | pos.blackPawns) == 0;
    bool minorOnly = pos.material == 1 &&
                     (pos.whiteBishops | pos.blackKnights | pos.whiteKnights | pos.blackBishops) != 0;
    if (!noPawns || !(pos.material == 0 || minorOnly) || gamePly <= MATERIAL_DRAW_MIN_PLY) return;
    std::cout << "1/2-1/2 {Draw by insufficient material}\n";
    EngineLog << "MC: Draw by material\n" << "MC: Material: " << pos.material;
    endLine(EngineLog);
    engineActive = 0;
}

bool sideIsMated() { return inCheck(pos.sideToMove) && !hasLegalMove(pos.sideToMove); }

// Step 3. Checkmate.
void checkMate() {
    if (!sideIsMated()) return;
    if (pos.sideToMove == WHITE) {
        std::cout << "0-1 {Black Mates}\n";
        EngineLog << "MC: White mated\n";
    } else {
        std::cout << "1-0 {White Mates}\n";
        EngineLog << "MC: Black mated\n";
    }
    engineActive = 0;
}

// The first legal move in ordering order: played when a search was stopped
// before it settled on any move, so that a legal move always goes out.
Move firstLegalMove() {
    MoveList list = generateAllMoves();
    sortMoves(list);
    for (int i = 0; i < list.count; ++i)
        if (isLegalMove(list.moves[i])) return list.moves[i];
    return NO_MOVE;
}

// Step 5. The engine's own move (the engine is not mated).
void engineMove() {
    if (!hasLegalMove(pos.sideToMove)) {
        std::cout << "1/2-1/2 {Stalemate}\n";
        EngineLog << "MC: Stalemate";
        endLine(EngineLog);
        engineActive = 0;
        return;
    }
    if (gamePly >= GAME_HISTORY_SIZE) {
        std::cout << "tellusererror (Quib) Game too long\n";
        engineActive = 0;
        return;
    }
    dumpBoard();
    if (suddenDeath == 1 && movesToGo == SUDDEN_DEATH_RESET) movesToGo = DEFAULT_LEVEL_MOVES;
    int32_t budget = moveBudget(engineClock, movesToGo);
    EngineLog << "MC: Devoted: " << budget << " ms to this search!\n";
    thinkBudget = budget;
    searchRunning = 1;
    pos = gamePosition;
    moveWanted = 1;
    Position searched = gamePosition;

    Move move = ProbeBook();  // only ever a legal move
    if (isEmpty(move)) {
        thinkStart = nowMillis();
        dumpBoard();
        itcount = 0;
        move = rootSearch(depthLimit);
        if (isEmpty(move)) move = firstLegalMove();
        EngineLog << "GCMOVE: This move generated: " << moveToSan(move);
        endLine(EngineLog);
    }
    // A command during the search ("setboard", "undo", ...) may have changed
    // the game: the move belongs to a position that is gone.
    if (moveWanted != 1 || std::memcmp(&searched, &gamePosition, sizeof searched) != 0) return;
    --movesToGo;
    std::cout << "move " << moveToCoordinates(move);
    endLine(std::cout);
    EngineLog << "Making GameMove: " << moveToSan(move);
    endLine(EngineLog);
    EngineLog << "Making GameMove: " << moveToCoordinates(move);
    endLine(EngineLog);
    recordGameMove(move);
}

// Steps 6 and 7: a search without a budget that runs until a command stops
// it. When it ends by itself (depth limit, or no legal move at all), the
// driver waits for the next command instead of searching the same position
// again and again without reading input.
void searchUntilStopped(bool analysis) {
    searchRunning = 1;
    infiniteSearch = 1;
    thinkBudget = 0;
    if (analysis) {
        hashClear();
        dumpBoard();
        thinkStart = nowMillis();
    }
    itcount = 0;
    rootSearch(depthLimit);
    infiniteSearch = 0;
    if (searchRunning && !quitRequested) handleCommand();
}

}  // namespace

int32_t moveBudget(int32_t clockCentis, int32_t movesLeft) {
    int64_t divisor = std::max<int64_t>(static_cast<int64_t>(movesLeft) + 1, 1);
    int64_t budget = (static_cast<int64_t>(clockCentis) - CLOCK_RESERVE) / divisor * 10;
    return static_cast<int32_t>(std::clamp<int64_t>(budget, MOVE_AT_ONCE_BUDGET, INT32_MAX));
}

void dumpBoard() {
    static constexpr char Letters[] = "kq..rbn.p.P.NBR..QK";  // indexed by piece code + 9
    EngineLog << "\n\n";
    for (int s = 0; s < 64; ++s) {
        if (s > 0) EngineLog << " ";
        EngineLog << (pos.board[s] == EMPTY ? '.' : Letters[pos.board[s] + 9]);
        if (s % 8 == 7) EngineLog << "\n";
    }
    EngineLog << "Castles: " << static_cast<int>(pos.castles);
    endLine(EngineLog);
    EngineLog << "Materialsc: " << pos.materialsc;
    endLine(EngineLog);
    EngineLog << "Material: " << pos.material;
    endLine(EngineLog);
    EngineLog << "itcount: " << itcount;
    endLine(EngineLog);
}

void runGame() {
    EngineLog << "MC: Master Control taking over.";
    endLine(EngineLog);
    while (!quitRequested) {
        checkRepetition();
        checkMaterial();
        checkMate();

        pos = gamePosition;
        if (movesToGo == 0) movesToGo = levelMoves;

        // A mated engine does not move: it waits, and the next pass announces the mate.
        bool engineToMove = engineActive == 1 && engineSide == pos.sideToMove;
        if (engineToMove && !sideIsMated()) engineMove();
        else if (engineActive == 1 && !engineToMove && ponderEnabled == 1 && gamePly > 0) searchUntilStopped(false);
        else if (analyzeMode == 1) searchUntilStopped(true);
        else handleCommand();
    }
}
