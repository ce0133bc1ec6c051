#include "shell/driver.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iostream>

#include "board/attacks.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/ordering.h"
#include "book/book.h"
#include "search/control.h"
#include "search/root.h"
#include "search/search.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "shell/level.h"
#include "shell/protocol.h"
#include "util/log.h"
#include "util/platform.h"
#include "util/settings.h"

namespace {

constexpr int32_t MATERIAL_DRAW_MIN_PLY = 16;  // no material draw is claimed this early
constexpr int32_t SUDDEN_DEATH_RESET = 20;     // in sudden death the move count runs from 40 to 20
constexpr int32_t CLOCK_RESERVE = 100;         // centiseconds kept back on the clock
// The smallest budget: the search stops at its first clock test. A budget of
// 0 would mean no limit, which only analysis and pondering may have.
constexpr int32_t MOVE_AT_ONCE_BUDGET = 1;

// Step 1. Draw by repetition: the position stood twice before.
void checkRepetition() {
    int32_t plies = game.gamePly - 2;
    if (!isRepetition(mainState, plies)) return;
    std::cout << "1/2-1/2 {Draw by repetition}\n";
    EngineLog << "MC: Draw by repetition\n"
              << "MC: We are at move: " << plies << "\n";
    for (int32_t i = plies; i >= game.lastCaptureIndex; --i) {
        logLine(i, ") ", static_cast<int32_t>(static_cast<uint32_t>(game.gameHistory[i].hashKey)));
    }
    protocol.engineActive = 0;
}

// Step 2. No pawns and at most one knight or bishop.
void checkMaterial() {
    const Position& pos = mainState.pos;
    bool noPawns = (pos.whitePawns | pos.blackPawns) == 0;
    bool minorOnly =
        pos.material == 1 && (pos.whiteBishops | pos.blackKnights | pos.whiteKnights | pos.blackBishops) != 0;
    if (!noPawns || !(pos.material == 0 || minorOnly) || game.gamePly <= MATERIAL_DRAW_MIN_PLY) return;
    std::cout << "1/2-1/2 {Draw by insufficient material}\n";
    logLine("MC: Draw by material\n", "MC: Material: ", pos.material);
    protocol.engineActive = 0;
}

bool sideIsMated() {
    Side s = mainState.pos.sideToMove;
    return inCheck(mainState.pos, s) && !hasLegalMove(mainState, s);
}

// Step 3. Checkmate.
void checkMate() {
    if (!sideIsMated()) return;
    if (mainState.pos.sideToMove == WHITE) {
        std::cout << "0-1 {Black Mates}\n";
        EngineLog << "MC: White mated\n";
    } else {
        std::cout << "1-0 {White Mates}\n";
        EngineLog << "MC: Black mated\n";
    }
    protocol.engineActive = 0;
}

// The engine cannot move: stalemate. The engine then stops playing; false
// when it can move.
bool cannotMove() {
    if (hasLegalMove(mainState, mainState.pos.sideToMove)) return false;
    std::cout << "1/2-1/2 {Stalemate}\n";
    logLine("MC: Stalemate");
    protocol.engineActive = 0;
    return true;
}

// The moves the engine has still to make before the interface refills its
// clock, for the time manager: counted from the game's moves, since a game
// may begin with moves the engine did not play (an opening set up in force
// mode, say). Each side has made gamePly / 2 moves. 0 in sudden death.
int32_t controlMovesToGo() {
    if (protocol.suddenDeath == 1 || protocol.levelMoves <= 0) return 0;
    return protocol.levelMoves - (game.gamePly / 2) % protocol.levelMoves;
}

// The clock for this move. A fixed time per move ("st") and the modern
// style use the time manager, with the control's increment; the classic
// style spreads the clock over the moves to go as it counts them itself.
void setMoveClock() {
    protocol.movesToGo = movesToGoFor(protocol.movesToGo, protocol.suddenDeath == 1);
    int32_t budget;
    if (protocol.fixedMoveTime > 0 || settings.style == STYLE_MODERN) {
        TimeLimits limits;
        limits.moveTime = protocol.fixedMoveTime;
        limits.clock = true;
        limits.timeLeft =
            static_cast<int32_t>(std::clamp<int64_t>(int64_t{protocol.engineClock} * 10, INT32_MIN, INT32_MAX));
        limits.increment = protocol.levelIncrement;
        limits.movesToGo = controlMovesToGo();
        TimeBudget plan = planMove(limits, settings.moveOverhead);
        budget = plan.hard;
        searchControl.softBudget = plan.soft;
    } else {
        budget = moveBudget(protocol.engineClock, protocol.movesToGo);
        searchControl.softBudget = 0;
    }
    EngineLog << "MC: Devoted: " << budget << " ms to this search!\n";
    searchControl.thinkBudget = budget;
    searchControl.searchRunning = 1;
}

// A book move, or else the move of a search on the game position.
Move chooseMove() {
    Move move = ProbeBook(mainState);  // only ever a legal move
    if (!isEmpty(move)) return move;
    searchControl.thinkStart = nowMillis();
    dumpBoard();
    mainState.itcount = 0;
    // "go" in analyze mode searches as analysis does: on past a mate.
    searchControl.infiniteSearch = protocol.analyzeMode;
    searchControl.strengthElo = settings.limitStrength && !protocol.analyzeMode ? settings.elo : 0;
    {
        LevelSettings playing(searchControl.strengthElo);
        move = rootSearch(mainState, protocol.depthLimit);
    }
    searchControl.infiniteSearch = searchControl.strengthElo = 0;
    searchControl.softBudget = 0;
    if (isEmpty(move)) move = firstLegalMove(mainState);
    logLine("GCMOVE: This move generated: ", moveToSan(mainState, move));
    return move;
}

void playMove(Move move) {
    --protocol.movesToGo;
    std::cout << "move " << xboardMoveText(game.gamePosition, move);
    endLine(std::cout);
    logLine("Making GameMove: ", moveToSan(mainState, move));
    logLine("Making GameMove: ", xboardMoveText(game.gamePosition, move));
    recordGameMove(move);
}

// Step 5. The engine's own move (the engine is not mated).
void engineMove() {
    // Step 5.1. Stalemate or a full record end the engine's play.
    if (cannotMove()) return;

    // Step 5.2. The clock.
    dumpBoard();
    setMoveClock();

    // Step 5.3. A book move or a searched one.
    mainState.pos = game.gamePosition;
    protocol.moveWanted = 1;
    Position searched = game.gamePosition;
    Move move = chooseMove();

    // Step 5.4. A command during the search ("setboard", "undo", ...) may
    // have changed the game: the move belongs to a position that is gone.
    if (protocol.moveWanted != 1 || std::memcmp(&searched, &game.gamePosition, sizeof searched) != 0) return;
    playMove(move);
}

// Steps 6 and 7: a search without a budget that runs until a command stops
// it. When it ends by itself (depth limit, or no legal move at all), the
// driver waits for the next command instead of searching the same position
// again and again without reading input.
void searchUntilStopped(bool analysis) {
    searchControl.searchRunning = 1;
    searchControl.infiniteSearch = 1;
    searchControl.thinkBudget = 0;
    if (analysis) {
        hashClear();
        dumpBoard();
        searchControl.thinkStart = nowMillis();
    }
    mainState.itcount = 0;
    // An analysis shows as many lines as the MultiPV option asks for.
    if (analysis) searchControl.multiPV = settings.multiPV;
    {
        // Analysis is at full strength; pondering thinks as the level plays.
        LevelSettings playing(!analysis && settings.limitStrength ? settings.elo : 0);
        rootSearch(mainState, protocol.depthLimit);
    }
    searchControl.infiniteSearch = 0;
    searchControl.multiPV = 1;
    if (searchControl.searchRunning && !protocol.quitRequested) handleCommand();
}

}  // namespace

int32_t movesToGoFor(int32_t movesToGo, bool suddenDeath) {
    return suddenDeath && movesToGo == SUDDEN_DEATH_RESET ? DEFAULT_LEVEL_MOVES : movesToGo;
}

int32_t moveBudget(int32_t clockCentis, int32_t movesLeft) {
    int64_t divisor = std::max<int64_t>(static_cast<int64_t>(movesLeft) + 1, 1);
    int64_t budget = (static_cast<int64_t>(clockCentis) - CLOCK_RESERVE) / divisor * 10;
    return static_cast<int32_t>(std::clamp<int64_t>(budget, MOVE_AT_ONCE_BUDGET, INT32_MAX));
}

void dumpBoard() {
    static constexpr char Letters[] = "kq..rbn.p.P.NBR..QK";  // indexed by piece code + 9
    const Position& pos = mainState.pos;
    EngineLog << "\n\n";
    for (int s = 0; s < 64; ++s) {
        if (s > 0) EngineLog << " ";
        EngineLog << (pos.board[s] == EMPTY ? '.' : Letters[pos.board[s] + 9]);
        if (s % 8 == 7) EngineLog << "\n";
    }
    logLine("Castles: ", static_cast<int>(pos.castles));
    logLine("Materialsc: ", pos.materialsc);
    logLine("Material: ", pos.material);
    logLine("itcount: ", mainState.itcount);
}

void runGame() {
    logLine("MC: Master Control taking over.");
    while (!protocol.quitRequested) {
        checkRepetition();
        checkMaterial();
        checkMate();

        mainState.pos = game.gamePosition;
        if (protocol.movesToGo == 0) protocol.movesToGo = protocol.levelMoves;

        // A mated engine does not move: it waits, and the next pass announces the mate.
        bool engineToMove = protocol.engineActive == 1 && protocol.engineSide == mainState.pos.sideToMove;
        bool ponder = protocol.engineActive == 1 && !engineToMove && protocol.ponderEnabled == 1 && game.gamePly > 0;
        if (engineToMove && !sideIsMated()) engineMove();
        else if (ponder) searchUntilStopped(false);
        else if (protocol.analyzeMode == 1) searchUntilStopped(true);
        else handleCommand();
    }
}
