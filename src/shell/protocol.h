// The xboard/WinBoard protocol command loop, and the state it keeps: the
// protocol state, the game record and the engine's main working state.
//
// handleCommand reads one command from standard input, word by word, and
// carries it out at once. The game driver calls it when the engine has
// nothing to compute (it then blocks until a command arrives); the input
// duty pollInput, which start-up installs as the search's input duty, calls
// it from inside a search, every 2001st evaluation, when a command is
// waiting. Commands that end or change the game clear searchRunning;
// nothing is queued.
//
// The game record: game.gamePosition is the game so far and
// game.gameHistory[k] the position before game move k. "usermove" plays a
// move into the record and leaves the working position mainState.pos as it
// found it, so that a search running on it can unwind.
//
// Chess960 ("variant fischerandom", until "new"): positions from "setboard"
// castle by the Chess960 rules, castling goes out as "O-O" / "O-O-O" and
// comes in as that or as the king taking its own rook.
#pragma once

#include <cstdint>
#include <string>

#include "board/state.h"

// Moves per time control until "level" says otherwise ("level" with 0 moves
// counts this many as well).
constexpr int32_t DEFAULT_LEVEL_MOVES = 40;
// The most moves per control "level" accepts; larger counts are held to it.
constexpr int32_t MAX_LEVEL_MOVES = 10000;

struct ProtocolState {
    int32_t engineSide = 0;    // +1 White, -1 Black
    int32_t engineActive = 0;  // 1: the engine moves by itself for engineSide
    int32_t analyzeMode = 0;
    int32_t quitRequested = 0;
    int32_t ponderEnabled = 0;                 // "hard": think on the opponent's time
    int32_t movesToGo = 0;                     // moves left in the current time control
    int32_t levelMoves = DEFAULT_LEVEL_MOVES;  // moves per control (40 when "level" gives 0)
    int32_t suddenDeath = 0;
    int32_t engineClock = 0;     // the engine's remaining time in centiseconds
    int32_t moveWanted = 0;      // the driver plays the search's move only while this is 1
    int32_t depthLimit = 0;      // the deepest iteration of the driver's searches ("sd"); 0: no limit
    int32_t levelBase = 0;       // milliseconds of a control from "level"
    int32_t levelIncrement = 0;  // milliseconds added per move from "level"
    int32_t fixedMoveTime = 0;   // milliseconds per move from "st"; 0: none
    int32_t inputTickCount = 0;  // evaluations since the last input test
    bool insideSearch = false;   // a command is being carried out inside a search
    bool chess960 = false;       // "variant fischerandom" until "new": positions castle by the Chess960 rules
};

extern ProtocolState protocol;
extern GameRecord game;
// The working state of the game driver's searches and of the commands.
extern SearchState mainState;

// The engine's name as the interface and the banner show it.
inline constexpr const char* ENGINE_NAME = "Quib v2.3";

// The address the engine gives in its greeting to the interface's users.
inline constexpr const char* ENGINE_HOME_PAGE = "https://example.org/quib";

// Every INPUT_TEST_INTERVAL-th evaluation looks for waiting input.
constexpr int32_t INPUT_TEST_INTERVAL = 2001;

void handleCommand();

// The input duty: every 2001st call reads and carries out one command when
// one is waiting.
void pollInput();

// Plays a move into the game record (appendGameMove) and makes the new game
// position the working one; returns false (and records nothing) when the
// record is full.
bool recordGameMove(Move m);

// Steps the game back one move; nothing happens when no move is recorded.
void takeBackGameMove();

// The text of the engine's move after "move ": coordinates, or in a Chess960
// position castling as "O-O" / "O-O-O".
std::string xboardMoveText(const Position& pos, Move m);
