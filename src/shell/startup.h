// The engine's entry: start-up in its fixed order, then either the session
// on standard input (no command on the command line: the game driver or the
// UCI loop, chosen by the first command) or the command line's commands.
//
// A session prints nothing until its first command has come. Any first
// command but "uci" makes it an xboard session, which starts as the engine
// always has: "feature done=0", the settings (the classic ones unless
// quib.ini says otherwise, the log in quib.log), the banner. "uci" makes it
// a UCI session, which hears nothing but UCI: it starts from UCI's settings
// (the strongest shipped, no log file; util/settings.h), quib.ini's lines
// win over them, and what start-up has to say follows "uciok" as info
// strings. The command line starts from UCI's settings too.
//
// On the command line each argument is one command, carried out in order,
// after which the engine quits without reading its input: the console
// commands "bench [depth]", "perft N", "eval", "epd FILE SECONDS" and
// "compilemb PBK BOOK" run as at the prompt (with their arguments on the
// same line), "quit" ends the list early, and any other argument is a UCI
// command line ("setoption name Hash value 32", "position startpos",
// "go depth 10", "genfens 100 seed 1 book None"), read without a "uci"
// first. The command line's game starts from the initial position. The
// first command that fails ends the list, with a message on standard error
// and exit code EXIT_COMMAND_FAILED.
#pragma once

#include <cstdint>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

// The start-up position, a test position with Black to move; "new" sets up
// the standard initial position.
inline constexpr const char* STARTUP_FEN = "rnbqkb1r/pppppppp/7B/8/8/3P4/PPP1PPPP/RN1QKBNR b KQkq - 0 2";

// The exit code of a command line one of whose commands failed.
constexpr int EXIT_COMMAND_FAILED = 1;

// `commands`: the command line's arguments (empty: the session on standard
// input). Returns the process's exit code.
int engineMain(const std::vector<std::string>& commands = {});

enum class CommandOutcome { Done, Quit, Failed };

// Carries out one command of the command line. One that cannot be carried
// out (a bad or missing number, a depth out of range, a file that cannot be
// read, a suite without positions, a book that could not be written, a UCI
// line refused) writes one line "quib: WHY" on `errors` and fails.
CommandOutcome runCommandLineCommand(const std::string& command, std::ostream& errors = std::cerr);

// The greeting: the engine's name, the table size in Mb and the book.
void printBanner(std::ostream& out, uint64_t tableEntries);
