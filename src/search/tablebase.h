// Syzygy endgame tables, probed with Fathom: loading, the probe in a search
// node and the ranking of the root moves.
//
// The tables are off until loadTablebases finds some (the SyzygyPath
// option); while they are off nothing here probes and the search is the one
// it always was. Loading happens between searches only. WDL probes in the
// search are safe from every search thread at once; the root probe (DTZ)
// is not, and only the main thread makes it, once per search, before the
// helpers start.
//
// Scores: a win the tables prove scores TB_WIN_SCORE minus the ply it is
// found at, a band below every mate score (a real mate is preferred, and no
// one reads a table win as a mate); a loss the negation. A draw scores 0; a
// win or loss that the fifty-move rule turns into a draw (a "cursed win",
// a "blessed loss") scores +-TB_CURSED_SCORE when the rule counts, else as
// the win or loss it would be without the rule.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "board/state.h"
#include "search/control.h"

constexpr int32_t TB_WIN_SCORE = 31000;
constexpr int32_t TB_WIN_BOUND = TB_WIN_SCORE - 2 * MAX_PLY;  // table wins found in a search score above this
constexpr int32_t TB_CURSED_SCORE = 1;

// The outcome for the side to move, worst first.
enum class TbOutcome : int8_t { Loss = -2, BlessedLoss = -1, Draw = 0, CursedWin = 1, Win = 2 };

// The most men the loaded tables cover, held to SyzygyProbeLimit; 0 while
// the tables are off. Read by every search node.
extern int tablebaseMen;

// What loading has said so far in a session: the folders it named as
// missing or empty, and the folders whose tables it announced last.
struct TablebaseReports {
    std::set<std::string> faultyFolders;
    std::string announced;
};

// Loads the tables in `paths` (folders separated by ':'; empty: none) and
// says through tellUser how many it found ("Found N WDL and N DTZ tablebase
// files (up to K-man)"), or that a folder is missing or holds no tables; in
// those cases the engine plays on without them. Not during a search.
// With the session's `said`, each faulty folder is named once and the
// tables are announced only when they differ from the last announced (an
// interface may send the same folders at every game).
void loadTablebases(const std::string& paths, TablebaseReports& said);
void loadTablebases(const std::string& paths);  // says everything

// Applies a new SyzygyProbeLimit to the loaded tables.
void limitTablebaseMen();

// The search node's probe, for a node at depth `depth` > 0 and a ply above
// the root: when the node is in the tables and was just reached by a
// capture or a pawn move, probes its WDL, counts the hit, stores the result
// in the table and returns true with the node's `score`.
bool probeTablebaseNode(SearchState& st, int depth, int32_t& score);

// The root's ranking by the tables (DTZ), made by the main thread.
struct TablebaseRoot {
    bool found = false;  // the root is in the tables and every move was ranked
    TbOutcome outcome = TbOutcome::Draw;
    int32_t score = 0;  // the score to report
    MoveList best;      // the moves that keep the outcome: for a win the quickest to
                        // zero the fifty-move count, for a loss the slowest
};

// Ranks st.pos's legal moves when the tables cover it (men, no castling
// right); `fifty` is the game's plies since the last capture or pawn move.
TablebaseRoot probeTablebaseRoot(SearchState& st, int fifty);

// While it lives, the root search considers only the moves that keep the
// tables' result (within the moves the interface named, if any), and
// reports the tables' score. Does nothing when the tables are off or do not
// cover the root.
struct TablebaseRootGuard {
    TablebaseRootGuard(SearchState& st, int fifty);
    ~TablebaseRootGuard();
    TablebaseRootGuard(const TablebaseRootGuard&) = delete;
    TablebaseRootGuard& operator=(const TablebaseRootGuard&) = delete;

    TablebaseRoot root;
    const MoveList* namedMoves;
};

// The score to report for a root line the search scored `score`: the
// tables' score when the root is in them, unless the search found a mate.
int32_t tablebaseRootScore(int32_t score);
