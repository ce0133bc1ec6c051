// UCI, the engine's second protocol, chosen by "uci" as the first command of
// a session; the rest of the session speaks it.
//
// Input is read line by line. Between searches each line is carried out at
// once; during a search the input duty reads the lines that arrive:
// "isready" is answered at once, "stop", "ponderhit" and "quit" act at once,
// and any other command ends the search (its "bestmove" goes out) and is
// carried out after it. Every "go" gets exactly one "bestmove": from the
// book, from the search (after "stop", after "ponderhit", or when it ends by
// itself; an infinite or pondering search that ends by itself waits for
// "stop" or "ponderhit"), or "bestmove 0000" without a legal move. Messages
// for people go out as "info string" lines, start-up's (held until then)
// right after the first "uciok". A search at a chosen strength plays with
// the level's settings (shell/level.h). There is no learning: UCI sends no
// game result.
#pragma once

#include <string>
#include <vector>

// Runs the UCI session until "quit" or the end of the input; the first
// command, "uci", has not been read yet.
void runUci();

// Carries out one UCI command line (between searches). Returns why the
// line was refused (an unknown command, a position or move that is not
// legal, an option refused), the same text its info string gave; empty when
// it was carried out.
std::string handleUciLine(const std::string& line);

// With `refuse`, a "go" with a word that does not read (a number that is
// none, a word go does not know) is refused before it searches: on the
// command line nothing could stop a search that lost its limit. In a
// session it searches, as every "go" gets its "bestmove".
void refuseUnreadableGo(bool refuse);

// The words of a command line, split at white space.
std::vector<std::string> wordsOf(const std::string& line);

// Makes the search's reports and the messages for people go out as UCI
// writes them (info lines, info strings).
void speakUci();
