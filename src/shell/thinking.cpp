/*
 * Formats a SearchReport for standard output in one of two protocols, with the report's event
 * deciding whether a line is written and which. Both reporters get the best line as text from a
 * helper: the xboard one replays the moves on the search state to write SAN, so it needs that
 * state at the root of the line, while the UCI one converts the moves alone and ignores the state.
 */
#include "shell/thinking.h"

#include <iostream>

#include "board/makemove.h"
#include "board/notation.h"
#include "search/root.h"
#include "search/search.h"
#include "search/tablebase.h"
#include "util/log.h"
#include "util/settings.h"

namespace {

// The line in SAN, each move followed by a space; st is back at the root
// afterwards.
std::string sanLine(SearchState& st, const SearchReport& r) {
    // SAN depends on the position a move is played from, so each move is converted before it is
    // made. This copy is what brings st back.
    Position root = st.pos;
    std::string text;
    for (int i = 0; i < r.pvLength; ++i) {
        std::string san = moveToSan(st, r.pv[i]);
        // A text that starts with a dot is left out of the line, but its move is still made so
        // that later moves meet the right position.
        if (san[0] != '.') text += san + " ";
        makeMove(st, r.pv[i]);
    }
    setRoot(st, root);
    return text;
}

std::string coordinateLine(const SearchReport& r) {
    std::string text;
    for (int i = 0; i < std::min(r.pvLength, r.pvBeforeDraw); ++i) {
        if (i > 0) text += ' ';
        text += uciMoveText(r.pv[i]);
    }
    return text;
}

}  // namespace

void reportXboard(SearchState& root, const SearchReport& r) {
    if (r.event == ReportEvent::IterationStart) {
        std::cout << "----------------------------------- (" << r.depth << "ply) | "
                  << static_cast<double>(r.wallSeconds) << "s | " << r.searchNodes << "/" << r.quiesceNodes << " nodes";
        if (tablebaseMen > 0) std::cout << " | " << r.tbHits << " tbhits";  // only with endgame tables loaded
        std::cout << "\n";
    } else if (r.event != ReportEvent::IterationEnd && r.event != ReportEvent::CurrentMove && r.depth > 1) {
        std::cout << r.depth << " " << r.score << " "
                  << " " << r.millis / 10 << " " << r.nodes << " " << smileyFor(r.score) << " " << sanLine(root, r);
        endLine(std::cout);
    }
}

void reportUci(SearchState&, const SearchReport& r) {
    if (r.event == ReportEvent::IterationStart) return;
    if (r.event == ReportEvent::CurrentMove) {
        // moveIndex counts from 0, so index 0 goes out as currmovenumber 1.
        std::cout << "info depth " << r.depth << " currmove " << uciMoveText(r.currentMove) << " currmovenumber "
                  << r.moveIndex + 1;
        endLine(std::cout);
        return;
    }
    int64_t nps = nodesPerSecond(r.nodes, r.millis);
    std::cout << "info depth " << r.depth << " seldepth " << r.selDepth << " multipv " << r.multiPV << " score "
              << uciScore(r.score) << (r.bound == ScoreBound::Lower ? " lowerbound" : "");
    if (settings.showWdl) std::cout << " wdl " << r.wdl.win << " " << r.wdl.draw << " " << r.wdl.loss;
    std::cout << " nodes " << r.nodes << " nps " << nps << " time " << r.millis << " hashfull " << r.hashfull;
    if (tablebaseMen > 0) std::cout << " tbhits " << r.tbHits;  // only with endgame tables loaded
    std::cout << " pv " << coordinateLine(r);
    endLine(std::cout);
}

// The first bound exceeded decides, so the tests must stay in descending order. A score equal to a
// bound falls to the next face: 0 gives ":-|", 100 gives ":-)".
const char* smileyFor(int32_t s) {
    if (s > MATE_STOP_BOUND) return ";-)";
    if (s > 500) return "8-D";
    if (s > 300) return "=D";
    if (s > 100) return "=)";
    if (s > 0) return ":-)";
    if (s > -50) return ":-|";
    if (s > -100) return ":-/";
    if (s > -200) return ":-(";
    if (s > -500) return "X-/";
    return "X-(";
}

std::string uciMoveText(Move m) {
    std::string text = moveToCoordinates(m, settings.chess960);
    if (text.back() == ' ') text.pop_back();
    return text;
}

std::string uciScore(int32_t score) {
    // Rounds plies up to moves: a mate 3 plies away gives (3 + 1) / 2 = 2.
    if (score > MATE_STOP_BOUND) return "mate " + std::to_string((SCORE_MATE - score + 1) / 2);
    if (score < -MATE_STOP_BOUND) return "mate -" + std::to_string((SCORE_MATE + score) / 2);
    return "cp " + std::to_string(score);
}
