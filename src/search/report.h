// What the root search tells about its progress, for the protocol in force
// to write.
//
// At each event of a search (an iteration begins, a root move becomes best,
// a line of several is ranked, an iteration ends) the root search fills a
// SearchReport with plain facts and hands it to the reporter installed in
// the search control. The shell installs one per protocol, which formats
// xboard's thinking lines or UCI's info lines; with none installed (the
// bench, the data generator) the search is silent. The search writes its
// own log lines whatever the reporter.
#pragma once

#include <cstdint>

#include "board/state.h"
#include "search/wdl.h"

enum class ReportEvent : uint8_t {
    IterationStart,  // an iteration begins; depth is the ply count of the one before
    NewBest,         // a root move became the best of the iteration so far
    Line,            // several lines: one of the best, ranked after an iteration
    IterationEnd,    // an iteration completed with one line: its best move once more
    CurrentMove,     // a root move's search begins (only once the search has run a while)
};

enum class ScoreBound : uint8_t { Exact, Lower };

constexpr int REPORT_PV_MAX = 10;  // moves of a principal variation reported

struct SearchReport {
    ReportEvent event = ReportEvent::NewBest;
    int depth = 0;      // the iteration, counted from 1
    int selDepth = 0;   // the deepest ply reached
    int multiPV = 1;    // the line's rank, from 1
    int moveIndex = 0;  // the root move's place in the iteration's order
    int32_t score = 0;  // centipawns from the side to move's view; mate scores beyond MATE_STOP_BOUND
    ScoreBound bound = ScoreBound::Exact;
    WinDrawLoss wdl;           // the side to move's chances with the score
    Move currentMove = {};     // CurrentMove: the root move; moveIndex is its place
    int64_t nodes = 0;         // every thread's nodes of this search
    int64_t searchNodes = 0;   // the main thread's alpha-beta nodes
    int64_t quiesceNodes = 0;  // the main thread's capture-search nodes
    int32_t millis = 0;        // since the search began
    int64_t wallSeconds = 0;   // calendar seconds since the search began
    int hashfull = 0;          // table entries of this search, per mille
    int64_t tbHits = 0;        // every thread's endgame-table probes of this search
    // The principal variation from the root, and how many of its moves are
    // played before the line meets a draw by repetition or by the
    // fifty-move rule (pvLength when it meets none).
    Move pv[REPORT_PV_MAX] = {};
    int pvLength = 0;
    int pvBeforeDraw = 0;
};

// A protocol's writer of reports; `root` is the searched position's state,
// at the root, for writing the moves (it must be left at the root).
using Reporter = void (*)(SearchState& root, const SearchReport& report);
