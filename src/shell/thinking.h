// The search's reports as each protocol writes them: xboard's thinking
// lines and iteration headers, UCI's info lines, and the texts of moves and
// scores they are made of.
//
// xboard: an iteration header "----------------------------------- (Nply)
// | Ss | searched/capture-search nodes", then for each new best move from
// the second iteration on "depth score  centiseconds nodes smiley PV" with
// the line in SAN. UCI: "info depth seldepth multipv score [lowerbound]
// nodes nps time hashfull pv" for each new best move, each ranked line and
// each completed iteration, the line in coordinates and cut where it meets a
// draw by rule.
#pragma once

#include <cstdint>
#include <string>

#include "search/report.h"

void reportXboard(SearchState& root, const SearchReport& report);
void reportUci(SearchState& root, const SearchReport& report);

// The smiley for a thinking line's score.
const char* smileyFor(int32_t score);

// A move as UCI writes it: coordinates, castling as the king's move
// ("e1g1"), or with UCI_Chess960 as the king taking its own rook ("e1h1"),
// a promotion with its piece ("e7e8q"), no trailing space.
std::string uciMoveText(Move m);

// A UCI score: "cp N", or "mate N" in moves (negative when mated).
std::string uciScore(int32_t score);

// Nodes a second; without a measurable time the node count itself stands for the speed.
inline int64_t nodesPerSecond(int64_t nodes, int64_t millis) { return millis > 0 ? nodes * 1000 / millis : nodes; }
