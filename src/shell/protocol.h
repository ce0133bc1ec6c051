// The xboard/WinBoard protocol command loop.
//
// handleCommand reads one command from standard input, word by word, and
// carries it out at once. The game driver calls it when the engine has
// nothing to compute (it then blocks until a command arrives); the input
// duty pollInput calls it from inside a search, every 2001st evaluation,
// when a command is waiting. Commands that end or change the game clear
// searchRunning; nothing is queued.
//
// The game record: gamePosition is the game so far and gameHistory[k] the
// position before game move k. "usermove" plays a move into the record and
// leaves the working position `pos` as it found it, so that a search running
// on `pos` can unwind.
#pragma once

#include <cstdint>
#include <string>

#include "board/types.h"

extern int32_t engineSide;     // +1 White, -1 Black
extern int32_t engineActive;   // 1: the engine moves by itself for engineSide
extern int32_t analyzeMode;
extern int32_t quitRequested;
extern int32_t ponderEnabled;  // "hard": think on the opponent's time
extern int32_t movesToGo;      // moves left in the current time control
extern int32_t levelMoves;     // moves per control (40 when "level" gives 0)
extern int32_t suddenDeath;
extern int32_t engineClock;    // the engine's remaining time in centiseconds
extern int32_t moveWanted;     // the driver plays the search's move only while this is 1
extern int32_t depthLimit;     // the deepest iteration of the driver's searches; 0: no limit
extern int32_t inputTickCount; // evaluations since the last input test

// Moves per time control until "level" says otherwise ("level" with 0 moves
// counts this many as well).
constexpr int32_t DEFAULT_LEVEL_MOVES = 40;
// The most moves per control "level" accepts; larger counts are held to it.
constexpr int32_t MAX_LEVEL_MOVES = 10000;

// The engine's name as the interface and the banner show it.
inline constexpr const char* ENGINE_NAME = "Quib v2.3";

// The address the engine gives in its greeting to the interface's users.
inline constexpr const char* ENGINE_HOME_PAGE = "https://example.org/quib";

// Every INPUT_TEST_INTERVAL-th evaluation looks for waiting input.
constexpr int32_t INPUT_TEST_INTERVAL = 2001;

void handleCommand();

// The input duty, called first by every evaluation.
void pollInput();

// Plays a move into the game record; returns false (and records nothing)
// when the record is full.
bool recordGameMove(Move m);

// Steps the game back one move; nothing happens when no move is recorded.
void takeBackGameMove();

// Turns input reading off inside searches (the bench and tests need searches
// that nothing from outside can disturb).
extern bool inputPollingEnabled;
