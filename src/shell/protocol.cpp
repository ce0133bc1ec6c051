#include "shell/protocol.h"

#include "board/makemove.h"
#include "board/position.h"
#include "search/control.h"
#include "shell/platform.h"

int32_t engineSide = 0;
int32_t engineActive = 0;
int32_t analyzeMode = 0;
int32_t quitRequested = 0;
int32_t ponderEnabled = 0;
int32_t movesToGo = 0;
int32_t levelMoves = 0;
int32_t suddenDeath = 0;
int32_t engineClock = 0;
int32_t moveWanted = 0;
int32_t inputTickCount = 0;
bool inputPollingEnabled = true;

void handleCommand() {
    // The command loop comes with the protocol work.
    std::string word;
    if (!readWord(word)) quitRequested = 1;
}

void pollInput() {
    if (++inputTickCount < INPUT_TEST_INTERVAL) return;
    if (inputPollingEnabled && inputWaiting()) handleCommand();
    inputTickCount = 0;
}

bool recordGameMove(Move m) {
    if (gamePly >= GAME_HISTORY_SIZE) return false;
    pos = gamePosition;
    if (m.to < 64 && pos.board[m.to] != EMPTY) lastCaptureIndex = gamePly;
    gameHistory[gamePly] = gamePosition;
    // A game move is not part of any search path: a search that this move
    // interrupts unwinds with its own ply count.
    int32_t searchPly = itcount;
    makeMove(m);
    itcount = searchPly;
    gamePosition = pos;
    ++gamePly;
    return true;
}

void takeBackGameMove() {
    if (gamePly <= 0) return;
    --gamePly;
    pos = gameHistory[gamePly];
    gamePosition = pos;
}
