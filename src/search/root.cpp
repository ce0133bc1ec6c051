#include "search/root.h"

#include <algorithm>
#include <bit>
#include <iostream>
#include <vector>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/ordering.h"
#include "search/control.h"
#include "search/history.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/tablebase.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "search/tunable.h"
#include "search/wdl.h"
#include "util/log.h"
#include "util/platform.h"
#include "util/settings.h"

using namespace tunable;

namespace {

// Root move ordering between iterations: a move that was best scores
// SCORE_MATE + its index, above every other; any other move scores its
// subtree's share of the nodes counted before the iteration, from -32768
// (none) up, SHARE_SCALE per whole share.
constexpr double SHARE_SCALE = 65536;
constexpr double SHARE_BASE = -32768;

int32_t bestMoveOrder(int index) { return SCORE_MATE + index; }

int32_t shareOrder(int64_t subtreeNodes, int64_t earlierNodes, int index) {
    double share = static_cast<double>(subtreeNodes) / static_cast<double>(earlierNodes);
    return static_cast<int32_t>(std::min(share * SHARE_SCALE + SHARE_BASE, double(SCORE_MATE - index)));
}

// True when st.pos stood earlier on the line from the root or in the game
// since its last capture: a line that gets there is a draw from then on.
bool repeatsEarlier(const SearchState& st) {
    uint64_t key = searchKey(st.pos);
    for (int j = 0; j < st.itcount; ++j)
        if (st.pathKeys[j] == key) return true;
    const GameRecord& game = *st.game;
    for (int32_t j = std::max(game.lastCaptureIndex, 0); j < game.gamePly; ++j)
        if (searchKey(game.gameHistory[j]) == key) return true;
    return false;
}

// The principal variation: the root move, then the table moves while the
// entries are exact (the first inexact entry's move still counts). A table
// move that is not legal in its position (a key collision) ends the line.
// `beforeDraw` is how many of its moves are played before the line meets a
// repetition or the fifty-move rule (interfaces that check lines want it
// cut there). st is back at the root afterwards.
int principalVariation(SearchState& st, Move first, Move* line, int& beforeDraw) {
    Position root = st.pos;
    int32_t rootFifty = st.fiftyCounts[0];
    int length = 0;
    beforeDraw = -1;
    line[length++] = first;
    makeMove(st, first);
    if (hashProbe(searchKey(st.pos), st.itcount).type == BOUND_EXACT) {
        while (length < REPORT_PV_MAX) {
            if (beforeDraw < 0 && (repeatsEarlier(st) || st.fiftyCounts[st.itcount] >= FIFTY_MOVE_PLIES))
                beforeDraw = length;
            HashEntry entry = hashProbe(searchKey(st.pos), st.itcount);
            if (entry.type == BOUND_NONE || isEmpty(entry.move) || !isLegalMove(st, entry.move)) break;
            line[length++] = entry.move;
            makeMove(st, entry.move);
            if (entry.type != BOUND_EXACT) break;
        }
    }
    if (beforeDraw < 0) beforeDraw = length;
    setRoot(st, root, rootFifty);
    return length;
}

// The facts every report of this search shares, as they stand now.
SearchReport reportNow(const SearchState& st, ReportEvent event, int iteration, int64_t startSeconds) {
    SearchReport r;
    r.event = event;
    r.depth = iteration;
    r.selDepth = std::max(st.selDepth, iteration);
    r.millis = elapsedMillis(searchControl.thinkStart);
    r.searchNodes = st.nodeCount;
    r.quiesceNodes = st.quiesceNodeCount;
    r.nodes = st.nodeCount + st.quiesceNodeCount + helperNodes();
    r.wallSeconds = calendarSeconds() - startSeconds;
    r.tbHits = st.tbHits + helperTbHits();
    return r;
}

void deliver(SearchState& st, const SearchReport& report) {
    if (searchControl.reporter) searchControl.reporter(st, report);
}

// A root move's line: reported (and logged) as the iteration's new best
// move, as one of several lines, or as the completed iteration's result.
void reportLine(SearchState& st, ReportEvent event, int iteration, int line, int moveIndex, int32_t score, Move move,
                ScoreBound bound, int64_t startSeconds) {
    score = tablebaseRootScore(score);  // the endgame tables' score when they rank the root
    SearchReport r = reportNow(st, event, iteration, startSeconds);
    if (searchControl.reporter) {
        r.multiPV = line;
        r.moveIndex = moveIndex;
        r.score = score;
        r.bound = bound;
        r.wdl = winDrawLoss(score, wdlMaterial(st.pos));
        r.hashfull = hashFullPermille();
        r.pvLength = principalVariation(st, move, r.pv, r.pvBeforeDraw);
        searchControl.reporter(st, r);
    }
    if (event != ReportEvent::IterationEnd)
        logLine("SEARCH: ", iteration, ".", moveIndex, " ", score, " ", " ", static_cast<float>(r.millis) * 0.1f,
                " cs ", r.nodes, " ", moveToSan(st, move));
}

// Interfaces show which root move is searched only once a search has run
// this long: before, the lines would flood them.
constexpr int32_t CURRENT_MOVE_DELAY_MS = 3000;

void reportCurrentMove(SearchState& st, int iteration, int moveIndex, Move move, int64_t startSeconds) {
    if (!searchControl.reporter || elapsedMillis(searchControl.thinkStart) < CURRENT_MOVE_DELAY_MS) return;
    SearchReport r = reportNow(st, ReportEvent::CurrentMove, iteration, startSeconds);
    r.moveIndex = moveIndex;
    r.currentMove = move;
    searchControl.reporter(st, r);
}

// True when the best score ends the deepening: a mate found, unless the
// search thinks until it is stopped (pondering, analysis); when a mate in so
// many moves is asked for, only such a mate or a loss by mate, which shows
// there is none. Read before each iteration: a ponder search turned into the
// real one by "ponderhit" settles on its mate at once, as a search started
// then would.
bool mateSettles(int32_t bestScore) {
    if (searchControl.mateMoves > 0)
        return bestScore >= SCORE_MATE - (2 * searchControl.mateMoves - 1) || bestScore < -MATE_STOP_BOUND;
    int32_t stopBound = searchControl.infiniteSearch ? SCORE_INFINITE : MATE_STOP_BOUND;
    return std::abs(bestScore) >= stopBound;
}

bool searchable(Move m) {
    const MoveList* only = searchControl.searchMoves;
    if (!only) return true;
    for (int i = 0; i < only->count; ++i)
        if (sameMove(m, only->moves[i])) return true;
    return false;
}

// The legal root moves in ordering-score order; when the control names the
// moves to search, only those.
MoveList legalRootMoves(SearchState& st) {
    MoveList list = generateAllMoves(st);
    sortMoves(list);
    int i = 0;
    while (i < list.count) {
        if (keepsKingSafe(st, list.moves[i]) && searchable(list.moves[i])) {
            ++i;
            continue;
        }
        if (i < list.count - 1) {
            list.moves[i] = list.moves[list.count - 1];
            list.scores[i] = list.scores[list.count - 1];
        }
        --list.count;
    }
    return list;
}

// True when the soft limit, times `scale`, has passed before `iteration`.
// The first iteration always starts: however short the clock, a move from
// a one-ply search beats the first legal move (only the hard limit can cut
// it short).
bool softLimitPassed(int iteration, double scale = 1.0) {
    return iteration > 1 && searchControl.softBudget > 0 &&
           elapsedMillis(searchControl.thinkStart) > static_cast<int64_t>(searchControl.softBudget * scale);
}

// True when the search on st has passed the soft node limit: like the soft
// clock, it lets the iteration under way finish and starts no new one.
bool softNodeLimitPassed(const SearchState& st) {
    return searchControl.softNodeLimit > 0 && st.nodeCount + st.quiesceNodeCount >= searchControl.softNodeLimit;
}

void reportIterationStart(SearchState& st, int depth, int64_t startSeconds) {
    deliver(st, reportNow(st, ReportEvent::IterationStart, depth, startSeconds));
}

// The best lines of the last completed iteration, best first.
struct RootLines {
    int count = 0;
    Move moves[MAX_PV_LINES] = {};
    int32_t scores[MAX_PV_LINES] = {};
};

// Several best lines: every root move is searched until it is known not to
// be among the best `lines` (at most MAX_PV_LINES); those get exact scores
// and are reported best first after each iteration, and kept in `done`.
// `laterNodes` above 0 is a node limit that starts once the first iteration
// is done. The best line's move is returned.
Move searchLines(SearchState& st, MoveList& root, int lines, int maxDepth, int64_t startSeconds, RootLines& done,
                 int64_t laterNodes = 0) {
    lines = std::min({lines, int{root.count}, int{MAX_PV_LINES}});
    Move best = NO_MOVE;
    int32_t bestScore = 0;
    for (int iteration = 1; iteration <= maxDepth; ++iteration) {
        if (!searchControl.searchRunning || mateSettles(bestScore) || softLimitPassed(iteration) ||
            softNodeLimitPassed(st))
            break;
        int depth = iteration - 1;
        st.rootDepth = iteration;
        reportIterationStart(st, depth, startSeconds);
        // The best scores of this iteration, highest first; a move beyond
        // them needs only to be shown worse than the last of them.
        std::vector<int32_t> top;
        for (int i = 0; i < root.count && searchControl.searchRunning; ++i) {
            reportCurrentMove(st, iteration, i, root.moves[i], startSeconds);
            makeMove(st, root.moves[i]);
            int32_t v;
            if (static_cast<int>(top.size()) < lines) {
                v = -alphaBeta(st, -SCORE_INFINITE, SCORE_INFINITE, depth, 1);
            } else {
                int32_t last = top.back();
                v = -alphaBeta(st, -last - 1, -last, depth, 1, true);
                if (v > last && searchControl.searchRunning) v = -alphaBeta(st, -SCORE_INFINITE, -last, depth, 1);
            }
            takeBack(st);
            if (!searchControl.searchRunning) break;
            root.scores[i] = v;
            top.insert(std::upper_bound(top.begin(), top.end(), v, std::greater<int32_t>()), v);
            if (static_cast<int>(top.size()) > lines) top.pop_back();
        }
        if (!searchControl.searchRunning) break;
        sortMoves(root);
        st.completedIteration = iteration;
        best = root.moves[0];
        bestScore = st.rootScore = root.scores[0];
        done.count = lines;
        for (int line = 0; line < lines; ++line) {
            done.moves[line] = root.moves[line];
            done.scores[line] = root.scores[line];
            reportLine(st, ReportEvent::Line, iteration, line + 1, line, root.scores[line], root.moves[line],
                       ScoreBound::Exact, startSeconds);
        }
        if (laterNodes > 0) {
            searchControl.nodeLimit = laterNodes;
            if (st.nodeCount + st.quiesceNodeCount >= laterNodes) break;
        }
    }
    return best;
}

// Puts the node limit back as it was when it was made.
struct NodeLimitRestore {
    int64_t saved = searchControl.nodeLimit;
    ~NodeLimitRestore() { searchControl.nodeLimit = saved; }
};

// A chosen strength: the level's lines on its node budget, which starts
// once the first iteration is done (so there is always a line to choose),
// then one of the lines near the best, at random. Any node limit of the
// caller's stays in force, and is back as it was afterwards.
Move searchAtStrength(SearchState& st, MoveList& root, int maxDepth, int64_t startSeconds) {
    StrengthLevel level = strengthLevel(searchControl.strengthElo);
    int64_t callersLimit = searchControl.nodeLimit;
    int64_t budget = callersLimit > 0 ? std::min(callersLimit, level.nodes) : level.nodes;
    RootLines done;
    Move best = searchLines(st, root, level.lines, maxDepth, startSeconds, done, budget);
    searchControl.nodeLimit = callersLimit;
    if (done.count == 0) return best;
    int chosen = chooseLine(done.scores, done.count, level.margin, strengthRandom());
    logLine("STRENGTH: ", searchControl.strengthElo, " chose line ", chosen + 1, " of ", done.count, " (",
            done.scores[chosen], " against ", done.scores[0], ")");
    return done.moves[chosen];
}

// How the best move has behaved: how often it changed in the current
// iteration, and for how many iterations in a row it has stayed.
struct RootProgress {
    int changes = 0;
    int stableIterations = 0;
};

// The root's window: the classic search always opens it fully.
struct AspirationWindow {
    int32_t alpha = -SCORE_INFINITE;
    int32_t beta = SCORE_INFINITE;
    int32_t delta = 0;
};

AspirationWindow openingWindow(bool modern, int iteration, int32_t lastScore) {
    AspirationWindow w;
    if (!modern || iteration < ASPIRATION_MIN_ITERATION || std::abs(lastScore) >= MATE_STOP_BOUND) return w;
    w.delta = ASPIRATION_DELTA;
    w.alpha = std::max(lastScore - w.delta, -SCORE_INFINITE);
    w.beta = std::min(lastScore + w.delta, SCORE_INFINITE);
    return w;
}

// The window after a score that fell on or outside it: that side moves out
// by twice as much as before, or opens fully.
AspirationWindow widened(AspirationWindow w, int32_t score) {
    w.delta *= 2;
    bool open = w.delta > ASPIRATION_MAX_DELTA;
    if (score <= w.alpha) w.alpha = open ? -SCORE_INFINITE : std::max(w.alpha - w.delta, -SCORE_INFINITE);
    else w.beta = open ? SCORE_INFINITE : std::min(w.beta + w.delta, SCORE_INFINITE);
    return w;
}

// One pass over the root moves in `window`: the first with the window, the
// others with a null window on the best score so far and a re-search when
// they beat it. Returns the best score, -SCORE_INFINITE when every move
// failed low, or a score at or above the window's beta as soon as a move
// reaches it; a move that beats the best score becomes `best` and is
// ordered first for the next pass.
int32_t searchRootMoves(SearchState& st, MoveList& root, int iteration, const AspirationWindow& window, Move& best,
                        RootProgress& progress, int64_t startSeconds) {
    int32_t bestScore = -SCORE_INFINITE;
    int64_t earlierNodes = std::max<int64_t>(st.nodeCount, 1);
    int depth = iteration - 1;
    st.rootDepth = iteration;
    for (int i = 0; i < root.count && searchControl.searchRunning; ++i) {
        Move m = root.moves[i];
        reportCurrentMove(st, iteration, i, m, startSeconds);
        int64_t nodesBefore = st.nodeCount;
        int32_t floor = std::max(bestScore, window.alpha);
        st.moveStack[0] = m;
        st.pieceSquares[0] = static_cast<int16_t>(pieceSquareOf(st.pos, m));
        makeMove(st, m);
        int32_t v = 0;
        if (i > 0) {
            v = -alphaBeta(st, -floor - 1, -floor, depth, 1, true);
            if (v > floor && searchControl.searchRunning) {
                progress.changes += !(best == m);
                best = m;
                takeBack(st);
                reportLine(st, ReportEvent::NewBest, iteration, 1, i, v, m, ScoreBound::Lower, startSeconds);
                makeMove(st, m);
            }
        }
        if (i == 0 || v > floor) v = -alphaBeta(st, -window.beta, -floor, depth, 1);
        takeBack(st);

        // Keep the best move, and order the moves for the next iteration.
        if (v > floor && searchControl.searchRunning) {
            progress.changes += !(best == m);
            best = m;
            bestScore = v;
            root.scores[i] = bestMoveOrder(i);
            reportLine(st, ReportEvent::NewBest, iteration, 1, i, v, m,
                       v >= window.beta ? ScoreBound::Lower : ScoreBound::Exact, startSeconds);
            if (v >= window.beta) break;
        } else {
            root.scores[i] = shareOrder(st.nodeCount - nodesBefore, earlierNodes, i);
        }
    }
    return bestScore;
}

}  // namespace

Move ponderMove(SearchState& st, Move best) {
    Move line[REPORT_PV_MAX];
    int beforeDraw;
    return std::min(principalVariation(st, best, line, beforeDraw), beforeDraw) > 1 ? line[1] : NO_MOVE;
}

Move rootSearch(SearchState& st, int maxDepth) {
    // Step 1. Set-up.
    if (maxDepth <= 0 || maxDepth > MAX_PLY) maxDepth = MAX_PLY;
    bool modern = settings.style == STYLE_MODERN;
    prepareSearch(st, modern);
    st.fiftyCounts[0] = fiftyMoveCount(*st.game);
    hashNewSearch(modern);
    if (modern) ageHistory(st);
    int32_t bestScore = 0;
    st.nodeCount = st.quiesceNodeCount = 0;
    st.tbHits = 0;
    st.selDepth = 0;
    int64_t startSeconds = calendarSeconds();
    Move best = NO_MOVE;
    std::fill(std::begin(st.cutoffCount), std::end(st.cutoffCount), 0);
    st.completedIteration = 0;
    st.rootScore = 0;

    // Step 2. The legal root moves; when the endgame tables hold the root,
    // only those that keep its result.
    TablebaseRootGuard tablebaseRoot(st, st.fiftyCounts[0]);
    MoveList root = legalRootMoves(st);
    if (root.count == 0) {
        EngineLog << "ROOT: No moves!";
        return best;
    }
    searchControl.searchRunning = 1;
    HelperRun helpers(st, maxDepth);  // with more than one thread, until the search returns
    // A chosen strength with no margin left has nothing to choose from: the
    // usual search, on the level's budget.
    NodeLimitRestore nodeLimitBack;
    if (searchControl.strengthElo > 0) {
        StrengthLevel level = strengthLevel(searchControl.strengthElo);
        if (level.lines > 1) return searchAtStrength(st, root, maxDepth, startSeconds);
        int64_t limit = searchControl.nodeLimit;
        searchControl.nodeLimit = limit > 0 ? std::min(limit, level.nodes) : level.nodes;
    }
    if (searchControl.multiPV > 1) {
        RootLines done;
        return searchLines(st, root, searchControl.multiPV, maxDepth, startSeconds, done);
    }

    // Step 3. Iterative deepening; with a soft limit, no iteration starts
    // after it (the modern search stretches it while the best move changes
    // and shrinks it while it stays).
    RootProgress progress;
    for (int iteration = 1; iteration <= maxDepth; ++iteration) {
        double scale = modern ? softLimitScale(progress.changes, progress.stableIterations) : 1.0;
        if (!searchControl.searchRunning || mateSettles(bestScore) || softLimitPassed(iteration, scale) ||
            softNodeLimitPassed(st))
            break;
        reportIterationStart(st, iteration - 1, startSeconds);
        Move previousBest = best;
        progress.changes = 0;

        // Step 4. The root moves, in a window around the last score
        // (modern) that widens until the score falls inside it.
        AspirationWindow window = openingWindow(modern, iteration, bestScore);
        for (;;) {
            int32_t score = searchRootMoves(st, root, iteration, window, best, progress, startSeconds);
            if (!searchControl.searchRunning) break;
            if (score > window.alpha && score < window.beta) {
                bestScore = score;
                break;
            }
            if (score >= window.beta) sortMoves(root);  // the move that failed high first
            window = widened(window, score);
        }

        // Step 5. A completed iteration; UCI reports it once more, whole.
        if (searchControl.searchRunning) {
            st.completedIteration = iteration;
            st.rootScore = bestScore;
            if (!isEmpty(best))
                reportLine(st, ReportEvent::IterationEnd, iteration, 1, 0, bestScore, best, ScoreBound::Exact,
                           startSeconds);
        }
        progress.stableIterations = best == previousBest ? progress.stableIterations + 1 : 0;

        // Step 6. The next iteration starts with the moves that were best.
        sortMoves(root);
    }
    return best;
}
