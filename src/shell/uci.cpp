#include "shell/uci.h"

#include <algorithm>
#include <deque>
#include <iostream>
#include <memory>
#include <sstream>
#include <string_view>
#include <vector>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/perft.h"
#include "book/book.h"
#include "search/control.h"
#include "search/root.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "shell/console.h"
#include "shell/genfens.h"
#include "shell/level.h"
#include "shell/options.h"
#include "shell/protocol.h"
#include "shell/thinking.h"
#include "util/log.h"
#include "util/messages.h"
#include "util/platform.h"
#include "util/settings.h"

namespace {

constexpr const char* UCI_AUTHOR = "the Quib developers";

// A UCI interface keeps the clock itself and sends "stop" and "ponderhit"
// at any moment: the search looks at its input and its clock every so many
// duty calls, a fraction of a millisecond apart, so that a move on a nearly
// empty clock (or after "ponderhit" on one) costs little more than its
// budget. Both tests cost far less than the nodes between them.
constexpr int32_t UCI_INPUT_TEST_INTERVAL = 256;
constexpr int32_t UCI_CLOCK_TEST_INTERVAL = 256;

// The session: what the input duty must know about the search in progress,
// and the commands it put aside for after it.
struct UciSession {
    bool quit = false;
    bool searching = false;
    bool pondering = false;     // "go ponder" until "ponderhit"
    bool waitsForStop = false;  // infinite or pondering: no bestmove before "stop" or "ponderhit"
    bool stopped = false;       // "stop" or "ponderhit" came
    TimeLimits ponderLimits{};  // the clock that counts from "ponderhit"
    int32_t inputTicks = 0;
    std::deque<std::string> putAside;
    std::string refusal;  // why the line being carried out was refused
};

UciSession session;
bool goMustRead = false;  // refuseUnreadableGo

void say(const std::string& text) {
    std::cout << text;
    endLine(std::cout);
}

void infoString(std::string_view text) {
    std::cout << "info string " << text;
    endLine(std::cout);
}

// The answer to a line that cannot be carried out; the command line
// reports it as its failure.
void refuse(const std::string& text) {
    infoString(text);
    session.refusal = text;
}

// Messages for people, from anywhere in the engine, as UCI carries them.
void writeUciMessage(MessageKind, std::string_view text) { infoString(text); }

// A number from the text, held to [lo, hi]; `fallback` when the text is no number.
int64_t numberIn(const std::string& text, int64_t lo, int64_t hi, int64_t fallback) {
    try {
        size_t used = 0;
        long long value = std::stoll(text, &used);
        if (used != text.size()) return fallback;
        return std::clamp<int64_t>(value, lo, hi);
    } catch (...) {
        return fallback;
    }
}

// True when the whole word is a decimal number, of any size.
bool readsAsNumber(const std::string& text) {
    size_t digits = text.starts_with('-') || text.starts_with('+') ? 1 : 0;
    return text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos;
}

void applyTimeBudget(const TimeLimits& limits) {
    TimeBudget budget = planMove(limits, settings.moveOverhead);
    searchControl.thinkStart = nowMillis();
    searchControl.thinkBudget = budget.hard;
    searchControl.softBudget = budget.soft;
}

// Step by step: the commands.

void cmdUci() {
    say(std::string("id name ") + ENGINE_NAME);
    say(std::string("id author ") + UCI_AUTHOR);
    declareOptions(Protocol::Uci, std::cout);
    say("uciok");
    // What start-up had to say (no quib.ini, a book that cannot be read)
    // comes only now: before "uciok" an interface expects nothing else.
    releaseMessages();
}

void newGame() {
    hashClear();
    clearKillers(mainState);
    mainState.hashMove = NO_MOVE;
    Position start;
    setupFromFen(start, INITIAL_FEN, settings.chess960);
    resetGame(game, start);
    setRoot(mainState, game.gamePosition);
}

// "position startpos|fen FEN [moves ...]": the moves are played into the
// game record (the repetition test reads it) up to the first one that is
// not legal, which an info string names. A FEN that describes no position
// a game can reach is refused, named with its fault, and the position stays.
// With UCI_Chess960 the position castles by the Chess960 rules
// (Shredder-FEN or X-FEN rights).
void cmdPosition(const std::vector<std::string>& words) {
    size_t at = 1;
    Position start;
    int fiftyCount = 0;
    if (at < words.size() && words[at] == "startpos") {
        setupFromFen(start, INITIAL_FEN, settings.chess960);
        ++at;
    } else if (at < words.size() && words[at] == "fen") {
        std::string fen;
        for (++at; at < words.size() && words[at] != "moves"; ++at) fen += (fen.empty() ? "" : " ") + words[at];
        if (std::string why = fenProblem(fen, settings.chess960); !why.empty())
            return refuse("illegal position " + fen + ": " + why + "; the position stays");
        setupFromFen(start, fen, settings.chess960);
        fiftyCount = fenFiftyCount(fen);
    } else {
        return refuse("position needs startpos or fen");
    }
    resetGame(game, start, fiftyCount);
    if (at < words.size() && words[at] == "moves") ++at;
    SearchState st;
    for (; at < words.size(); ++at) {
        setRoot(st, game.gamePosition);
        Move m = coordinatesToMove(st.pos, words[at]);
        if (!isLegalMove(st, m)) {
            refuse("illegal move " + words[at] + ": the position is set up to the move before it");
            break;
        }
        if (!appendGameMove(game, m)) {
            refuse("no memory for the game at " + words[at] + ": the position is set up to the move before it");
            break;
        }
    }
    setRoot(mainState, game.gamePosition);
}

// "setoption name NAME [value VALUE]": the name may hold spaces, and so may
// the value.
void cmdSetoption(const std::string& line) {
    size_t name = line.find(" name ");
    if (name == std::string::npos) return refuse("setoption needs a name");
    size_t value = line.find(" value ", name);
    std::string option = line.substr(name + 6, value == std::string::npos ? std::string::npos : value - name - 6);
    std::string text = value == std::string::npos ? "" : line.substr(value + 7);
    while (!option.empty() && option.back() == ' ') option.pop_back();
    // The refusal itself has gone out in the options' own words.
    if (!setOption(Protocol::Uci, option, text)) session.refusal = "refused: " + line;
}

// The bestmove line for a search's result in st.pos.
void sayBestMove(SearchState& st, Move best) {
    if (isEmpty(best)) best = firstLegalMove(st);
    if (isEmpty(best)) return say("bestmove 0000");
    Move reply = ponderMove(st, best);
    say("bestmove " + uciMoveText(best) + (isEmpty(reply) ? "" : " ponder " + uciMoveText(reply)));
}

// Reads and carries out the commands that may come while a search that is
// over waits for "stop" or "ponderhit".
void waitForStop() {
    while (session.waitsForStop && !session.stopped && !session.quit) {
        std::string line;
        if (!readLine(line)) {
            session.quit = true;
            break;
        }
        std::vector<std::string> words = wordsOf(line);
        std::string word = words.empty() ? "" : words[0];
        if (word == "stop" || word == "ponderhit") session.stopped = true;
        else if (word == "quit") session.quit = true;
        else if (word == "isready") say("readyok");
        else if (!word.empty() && word != "debug" && word != "register") session.putAside.push_back(line);
    }
}

// "go perft N": each legal move of the game position with its leaf count at
// N - 1, then the total, as interfaces and perft tools expect it.
void cmdGoPerft(const std::vector<std::string>& words) {
    int64_t depth = words.size() > 2 ? numberIn(words[2], 0, INT32_MAX, 0) : 0;
    // The board keeps MAX_PLY positions of a line.
    if (depth < 1 || depth >= MAX_PLY) return refuse("go perft needs a depth from 1 to " + std::to_string(MAX_PLY - 1));
    auto st = std::make_unique<SearchState>();
    st->game = &game;
    setRoot(*st, game.gamePosition);
    std::ostringstream lines;
    uint64_t total = perftDivide(*st, static_cast<int>(depth), lines);
    std::cout << lines.str() << "\nNodes searched: " << total;
    endLine(std::cout);
}

// The words that end a "searchmoves" list.
bool isGoWord(const std::string& w) {
    constexpr const char* WORDS[] = {"wtime", "btime", "winc",     "binc",   "movestogo",   "movetime", "depth",
                                     "nodes", "mate",  "infinite", "ponder", "searchmoves", "perft"};
    return std::find(std::begin(WORDS), std::end(WORDS), w) != std::end(WORDS);
}

// The final count of a search with a node limit, which may have stopped
// between two reports.
void sayNodesSearched(const SearchState& st) {
    int64_t nodes = st.nodeCount + st.quiesceNodeCount + helperNodes();
    int32_t millis = elapsedMillis(searchControl.thinkStart);
    say("info depth " + std::to_string(st.completedIteration) + " nodes " + std::to_string(nodes) + " nps " +
        std::to_string(nodesPerSecond(nodes, millis)) + " time " + std::to_string(millis));
}

void cmdGo(const std::vector<std::string>& words) {
    if (words.size() > 1 && words[1] == "perft") return cmdGoPerft(words);
    TimeLimits limits;
    bool white = game.gamePosition.sideToMove == WHITE;
    bool infinite = false, ponder = false;
    int maxDepth = 0;
    int32_t mateMoves = 0;
    int64_t nodes = 0;
    MoveList only;
    std::string unread;  // a word of the line that did not read
    SearchState& st = mainState;
    setRoot(st, game.gamePosition);
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        auto next = [&](int64_t lo, int64_t hi) {
            if (i + 1 >= words.size() || !readsAsNumber(words[i + 1])) unread = w + " needs a number";
            return i + 1 < words.size() ? numberIn(words[++i], lo, hi, 0) : 0;
        };
        if (w == "wtime" || w == "btime") {
            int64_t ms = next(INT32_MIN, INT32_MAX);
            if ((w == "wtime") == white) {
                limits.clock = true;
                limits.timeLeft = static_cast<int32_t>(ms);
            }
        } else if (w == "winc" || w == "binc") {
            int64_t ms = next(0, INT32_MAX);
            if ((w == "winc") == white) limits.increment = static_cast<int32_t>(ms);
        } else if (w == "movestogo") {
            limits.movesToGo = static_cast<int32_t>(next(0, MAX_LEVEL_MOVES));
        } else if (w == "movetime") {
            limits.moveTime = static_cast<int32_t>(next(0, INT32_MAX));
        } else if (w == "depth") {
            maxDepth = static_cast<int>(next(1, MAX_PLY));
        } else if (w == "nodes") {
            nodes = next(1, INT64_MAX);
        } else if (w == "mate") {
            mateMoves = static_cast<int32_t>(next(1, MAX_PLY / 2));
        } else if (w == "infinite") {
            infinite = true;
        } else if (w == "ponder") {
            ponder = true;
        } else if (w == "searchmoves") {
            // A move that is not legal here is dropped; with none left, all are searched.
            for (; i + 1 < words.size() && !isGoWord(words[i + 1]); ++i) {
                Move m = coordinatesToMove(st.pos, words[i + 1]);
                if (isLegalMove(st, m)) only.append(m, 0);
                else infoString("searchmoves drops illegal move " + words[i + 1]);
            }
        } else {
            infoString("go ignores " + w);
            unread = "go does not know " + w;
        }
    }
    if (goMustRead && !unread.empty()) return refuse("go not started: " + unread);

    // A book move needs no search, unless the interface asked for thinking.
    if (settings.ownBook && !infinite && !ponder && only.count == 0) {
        Move book = ProbeBook(st);
        if (!isEmpty(book)) {
            infoString("book move " + uciMoveText(book));
            return say("bestmove " + uciMoveText(book));
        }
    }

    // The limits: the clock counts from now, or from "ponderhit".
    SearchControlGuard limitsEnd;
    searchControl.thinkBudget = searchControl.softBudget = 0;
    searchControl.thinkStart = nowMillis();
    searchControl.clockTestInterval = UCI_CLOCK_TEST_INTERVAL;
    if (!infinite && !ponder) applyTimeBudget(limits);
    searchControl.nodeLimit = nodes;
    searchControl.multiPV = settings.multiPV;
    searchControl.searchMoves = only.count > 0 ? &only : nullptr;
    searchControl.infiniteSearch = infinite || ponder;
    searchControl.mateMoves = mateMoves;
    searchControl.strengthElo = settings.limitStrength && !infinite ? settings.elo : 0;
    session.searching = true;
    session.pondering = ponder;
    session.waitsForStop = infinite || ponder;
    session.stopped = false;
    session.ponderLimits = limits;

    LevelSettings playing(searchControl.strengthElo);
    Move best = rootSearch(st, maxDepth);
    if (nodes > 0) sayNodesSearched(st);
    session.searching = false;
    waitForStop();
    session.pondering = session.waitsForStop = false;
    sayBestMove(st, best);
}

// Carries out one command that came during a search.
void handleDuringSearch(const std::string& line) {
    std::vector<std::string> words = wordsOf(line);
    if (words.empty()) return;
    const std::string& word = words[0];
    if (word == "isready") {
        say("readyok");
    } else if (word == "stop") {
        session.stopped = true;
        searchControl.searchRunning = 0;
    } else if (word == "ponderhit") {
        // The opponent played the expected move: the clock starts now.
        session.pondering = session.waitsForStop = false;
        searchControl.infiniteSearch = 0;
        applyTimeBudget(session.ponderLimits);
    } else if (word == "quit") {
        session.quit = true;
        searchControl.searchRunning = 0;
    } else if (word != "debug" && word != "register") {
        // Not a command for a search in progress: the search ends, and the
        // command follows it.
        session.putAside.push_back(line);
        session.stopped = true;
        searchControl.searchRunning = 0;
    }
}

// The input duty in UCI: every UCI_INPUT_TEST_INTERVAL-th call, the lines that wait.
void pollUci() {
    if (++session.inputTicks < UCI_INPUT_TEST_INTERVAL) return;
    session.inputTicks = 0;
    while (searchControl.searchRunning && inputWaiting()) {
        std::string line;
        if (!readLine(line)) {
            session.quit = true;
            searchControl.searchRunning = 0;
            return;
        }
        logLine("UCI: during the search: (", line, ")");
        handleDuringSearch(line);
    }
}

}  // namespace

std::string handleUciLine(const std::string& line) {
    logLine("UCI: command from gui: (", line, ")");
    session.refusal.clear();
    std::vector<std::string> words = wordsOf(line);
    if (words.empty()) return "";
    const std::string& word = words[0];
    if (word == "uci") cmdUci();
    else if (word == "isready") say("readyok");
    else if (word == "ucinewgame") newGame();
    else if (word == "position") cmdPosition(words);
    else if (word == "go") cmdGo(words);
    else if (word == "setoption") cmdSetoption(line);
    else if (word == "genfens") session.refusal = runGenfensCommand(line, std::cout);
    else if (word == "spsa") session.refusal = runSpsaCommand();
    else if (word == "quit") session.quit = true;
    else if (word == "stop" || word == "ponderhit" || word == "debug" || word == "register") return "";
    else refuse("unknown command " + word);
    return session.refusal;
}

void refuseUnreadableGo(bool refuse) { goMustRead = refuse; }

std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

void speakUci() {
    searchControl.reporter = reportUci;
    setMessageWriter(writeUciMessage);
}

void runUci() {
    session = UciSession{};
    searchControl.inputDuty = pollUci;
    speakUci();
    // Until "position" says otherwise, the game is the initial position.
    newGame();
    while (!session.quit) {
        std::string line;
        if (!session.putAside.empty()) {
            line = session.putAside.front();
            session.putAside.pop_front();
        } else if (!readLine(line)) {
            break;
        }
        handleUciLine(line);
    }
}
