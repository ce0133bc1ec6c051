#include "shell/protocol.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "book/book.h"
#include "book/commands.h"
#include "book/compiler.h"
#include "book/learning.h"
#include "search/control.h"
#include "search/threads.h"
#include "search/tt.h"
#include "shell/console.h"
#include "shell/epd.h"
#include "shell/options.h"
#include "util/log.h"
#include "util/platform.h"
#include "util/settings.h"

ProtocolState protocol;
GameRecord game;
SearchState mainState = [] {
    SearchState st;
    st.game = &game;
    return st;
}();

namespace {

constexpr int SETBOARD_FIELDS = 6;
constexpr int32_t MAX_MEMORY_MB = 1 << 20;
constexpr int64_t MILLIS_PER_SECOND = 1000;
constexpr int64_t MILLIS_PER_MINUTE = 60000;

// A time from xboard in milliseconds: a number of `unit`s, with a fraction
// after a point ("0.5"), or minutes and seconds ("1:30"); held to 0 and the
// 32-bit range. What is not a time reads as 0.
int32_t millisOf(std::string_view text, int64_t unit) {
    size_t colon = text.find(':');
    if (colon != std::string_view::npos)
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{millisOf(text.substr(0, colon), MILLIS_PER_MINUTE)} +
                                                            millisOf(text.substr(colon + 1), MILLIS_PER_SECOND),
                                                        0, INT32_MAX));
    int64_t whole = 0, fraction = 0, scale = 1;
    bool point = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            if (point) {
                if (scale < 1000000) {
                    fraction = fraction * 10 + (c - '0');
                    scale *= 10;
                }
            } else if (whole < INT32_MAX) {
                whole = whole * 10 + (c - '0');
            }
        } else {
            return 0;
        }
    }
    return static_cast<int32_t>(std::clamp<int64_t>(whole * unit + fraction * unit / scale, 0, INT32_MAX));
}

// Reads an argument word; at the end of the input it is empty.
std::string nextWord() {
    std::string word;
    readWord(word);
    return word;
}

// Runs a command that rewrites the working position. Inside a search it
// belongs to the search, which must unwind on the position it set up.
template <typename Command> void keepingSearchPosition(Command command) {
    std::optional<PositionGuard> searchPosition;
    if (protocol.insideSearch) searchPosition.emplace(mainState);
    command();
}

// The console utilities rewrite the working position and run searches of
// their own: they wait until no search is running.
bool refusedWhileSearching(std::string_view word) {
    if (!protocol.insideSearch) return false;
    std::cout << "Error (busy): " << word;
    endLine(std::cout);
    return true;
}

// The root moves an analysis leaves out ("exclude"), and the ones it
// searches, which the search control points at while any is left out. Any
// change of the game position, and leaving the analysis, bring them all back.
MoveList excludedMoves;
MoveList analysedMoves;

void includeAllMoves() {
    excludedMoves.count = 0;
    searchControl.searchMoves = nullptr;
}

bool excluded(Move m) {
    return std::find(excludedMoves.moves, excludedMoves.moves + excludedMoves.count, m) !=
           excludedMoves.moves + excludedMoves.count;
}

// "exclude MOVE|all" and "include MOVE|all" in analysis: the analysis
// starts again on the moves left.
void changeExclusions(bool exclude) {
    std::string text = nextWord();
    const char* word = exclude ? "exclude" : "include";
    if (protocol.analyzeMode != 1) {
        std::cout << "Error (not analysing): " << word;
        return endLine(std::cout);
    }
    SearchState st;
    setRoot(st, game.gamePosition);
    MoveList all = generateAllMoves(st), legal;
    for (int i = 0; i < all.count; ++i)
        if (keepsKingSafe(st, all.moves[i])) legal.append(all.moves[i], 0);
    Move move = coordinatesToMove(st.pos, text);
    if (text != "all" && !isLegalMove(st, move)) {
        std::cout << "Error (illegal move): " << word << " " << text;
        return endLine(std::cout);
    }
    if (text == "all") excludedMoves = exclude ? legal : MoveList{};
    else if (exclude && !excluded(move)) excludedMoves.append(move, 0);
    else if (!exclude)
        excludedMoves.count = static_cast<uint16_t>(
            std::remove(excludedMoves.moves, excludedMoves.moves + excludedMoves.count, move) - excludedMoves.moves);
    analysedMoves.count = 0;
    for (int i = 0; i < legal.count; ++i)
        if (!excluded(legal.moves[i])) analysedMoves.append(legal.moves[i], 0);
    searchControl.searchMoves = excludedMoves.count > 0 ? &analysedMoves : nullptr;
    searchControl.searchRunning = 0;
}

void cmdExclude() { changeExclusions(true); }
void cmdInclude() { changeExclusions(false); }

void cmdXboard() {
    std::cout << "feature myname=\"" << ENGINE_NAME << "\""
              << " playother=1"
              << " usermove=1"
              << " colors=0"
              << " setboard=1"
              << " ping=1 sigint=0 sigterm=0 reuse=1 analyze=1 memory=1 smp=1"
              << " variants=\"normal,fischerandom\" egt=\"syzygy\"\n";
    std::cout << "feature exclude=1\n";
    declareOptions(Protocol::Xboard, std::cout);
    std::cout << "feature done=1\n";
}

void cmdNew() {
    seedBookRandomFromClock();
    protocol.moveWanted = 0;
    protocol.engineSide = BLACK;
    protocol.engineActive = 1;
    searchControl.searchRunning = 0;
    protocol.chess960 = false;
    includeAllMoves();
    keepingSearchPosition([] {
        setupFromFen(mainState.pos, INITIAL_FEN);
        std::cout << "tellics kib Quib v2.0 (beta) wishes you the best of luck!\n";
        std::cout << "tellics kib Feel free to visit me at: " << ENGINE_HOME_PAGE << "\n";
        // The last capture of the previous game would hide this game's
        // repetitions from the game record.
        resetGame(game, mainState.pos);
    });
}

// "variant fischerandom" plays Chess960 from the initial position until a
// "setboard" brings the game's own; "variant normal" goes back to standard
// chess. Any other variant is refused and changes nothing.
void cmdVariant() {
    std::string name = nextWord();
    if (name != "normal" && name != "fischerandom") {
        std::cout << "Error (unsupported variant): " << name;
        endLine(std::cout);
        return;
    }
    searchControl.searchRunning = 0;
    protocol.chess960 = name == "fischerandom";
    keepingSearchPosition([] {
        setupFromFen(mainState.pos, INITIAL_FEN, protocol.chess960);
        resetGame(game, mainState.pos);
    });
}

void cmdLevel() {
    protocol.suddenDeath = 0;
    // The driver counts the moves down one by one; a count that is not a
    // count of moves (below 0) is read as sudden death.
    protocol.movesToGo = std::clamp(numberOf(nextWord()), 0, MAX_LEVEL_MOVES);
    if (protocol.movesToGo == 0) {
        protocol.suddenDeath = 1;
        protocol.movesToGo = DEFAULT_LEVEL_MOVES;
    }
    protocol.levelMoves = protocol.movesToGo;
    // The base time and the increment, for the time manager; the clock
    // itself comes with "time".
    protocol.levelBase = millisOf(nextWord(), MILLIS_PER_MINUTE);
    protocol.levelIncrement = millisOf(nextWord(), MILLIS_PER_SECOND);
    protocol.fixedMoveTime = 0;
}

void cmdSt() { protocol.fixedMoveTime = millisOf(nextWord(), MILLIS_PER_SECOND); }

void cmdSd() { protocol.depthLimit = std::clamp(numberOf(nextWord()), 0, MAX_PLY); }

// "cores" and "memory" are xboard's own commands for two settings: xboard
// sends what the user allows, so a value beyond the range is held to it.
void cmdCores() {
    mutableSettings().threads = std::clamp(numberOf(nextWord()), 1, MAX_SEARCH_THREADS);
    setThreadCount(settings.threads);
}

void cmdMemory() {
    mutableSettings().hashMegabytes = std::clamp(numberOf(nextWord()), 1, MAX_MEMORY_MB);
    hashInit(hashEntriesFor(settings.hashMegabytes));
}

// "option NAME=VALUE", the rest of the line.
void cmdOption() {
    std::string text;
    readLine(text);
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    size_t equals = text.find('=');
    std::string name = text.substr(0, equals), value = equals == std::string::npos ? "" : text.substr(equals + 1);
    setOption(Protocol::Xboard, name, value);
}

// "egtpath syzygy PATH": the folders of the Syzygy endgame tables, loaded
// at once. Syzygy is the one kind of table the engine reads.
void cmdEgtpath() {
    std::string text;
    readLine(text);
    if (refusedWhileSearching("egtpath")) return;
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    size_t space = text.find(' ');
    std::string kind = text.substr(0, space), path = space == std::string::npos ? "" : text.substr(space + 1);
    while (!path.empty() && path.front() == ' ') path.erase(0, 1);
    if (kind != "syzygy") {
        std::cout << "Error (unknown table kind): " << kind;
        endLine(std::cout);
        return;
    }
    setTablebasePath(path);
}

void cmdGo() {
    protocol.engineActive = 1;
    protocol.engineSide = mainState.pos.sideToMove;
}

void cmdAnalyze() {
    protocol.engineActive = 0;
    protocol.analyzeMode = 1;
}

void cmdExit() {
    searchControl.searchRunning = 0;
    includeAllMoves();
    protocol.analyzeMode = 0;
}

void cmdPlayother() {
    protocol.engineActive = 1;
    protocol.engineSide = -game.gamePosition.sideToMove;
}

void cmdForce() { protocol.engineActive = 0; }

void cmdMoveNow() { searchControl.searchRunning = 0; }

void cmdProtover() { logLine("WB: Protocol version: ", nextWord()); }

void cmdRejected() {
    std::cout << "tellusererror (Quib) Winboard rejects my feature: " << nextWord()
              << " and life is not worth living without it! (maybe)\n";
}

// The opponent's move. A move that is not legal in the game position is
// answered as illegal and recorded nowhere. The working position is left as
// it was: a search may be running on it.
void cmdUsermove() {
    PositionGuard searchPosition{mainState};
    protocol.engineSide = -game.gamePosition.sideToMove;
    searchControl.searchRunning = 0;
    std::string text = nextWord();
    logLine("WB: Usermove: ", text);
    SearchState st;
    setRoot(st, game.gamePosition);
    Move move = coordinatesToMove(st.pos, text);
    if (!isLegalMove(st, move)) {
        std::cout << "Illegal move: " << text;
        endLine(std::cout);
        logLine("WB: Read as: . ");
    } else {
        logLine("WB: Read as: ", moveToSan(st, move));
        if (!recordGameMove(move)) std::cout << "tellusererror (Quib) Game too long\n";
    }
}

void cmdUndo() {
    searchControl.searchRunning = 0;
    keepingSearchPosition(takeBackGameMove);
    EngineLog << "WB: Unmaking Move\n";
}

void cmdTime() { protocol.engineClock = numberOf(nextWord()); }
void cmdOtim() { nextWord(); }  // the opponent's clock is not used
void cmdHard() { protocol.ponderEnabled = 1; }
void cmdEasy() { protocol.ponderEnabled = 0; }

void cmdName() { EngineLog << "WB: We are playing: " << nextWord(); }

void cmdQuit() {
    searchControl.searchRunning = 0;
    protocol.quitRequested = 1;
}

void cmdPing() {
    std::cout << "pong " << nextWord();
    endLine(std::cout);
}

void cmdBk() {
    SearchState st;
    setRoot(st, game.gamePosition);
    std::cout << " " << BookHint(st) << "\n\n";
}

void cmdClearlearning() {
    if (refusedWhileSearching("clearlearning")) return;
    std::cout << "\nSelect the bookfile to brainwash: ";
    ClearLearning(nextWord());
}

void cmdEpd() {
    if (refusedWhileSearching("epd")) return;
    std::cout << "\nPreparing to run test suite! State path and filename of the EPD file.\n";
    std::string fileName = nextWord();
    std::cout << "\nSure, now tell me how long I'm supposed to test each position.\n";
    int32_t seconds = numberOf(nextWord());
    runEpdCommand(fileName, seconds);
}

void cmdCompilemb() {
    if (refusedWhileSearching("compilemb")) return;
    std::cout << "\nRoger, preparing to compile. State name of PBK file (including .pbk)\n";
    std::string source = nextWord();
    std::cout << "\nOK, what I need you to do now is to tell me the name of the output file.\n";
    std::string output = nextWord();
    CompileBook(source, output);
}

// The game's result from the engine's point of view (+1 won, -1 lost, 0.5
// drawn), read from the result word; false for a result such as "*".
bool engineResult(std::string_view result, float& value) {
    if (result.starts_with('0')) value = static_cast<float>(-protocol.engineSide);
    else if (result.size() > 1 && result[1] == '/') value = 0.5f;
    else if (result.starts_with('1')) value = static_cast<float>(protocol.engineSide);
    else return false;
    return true;
}

void cmdResult() {
    protocol.engineActive = 0;
    searchControl.searchRunning = 0;
    std::string result = nextWord();
    logLine("WB: Game over: ", result);
    float value;
    if (engineResult(result, value)) LearnFromResult(value, static_cast<Side>(protocol.engineSide), game);

    // The comment runs up to a word ending in "}" or the end of the line:
    // a result sent without one, or one never closed, takes no command of
    // the lines after it.
    std::string comment;
    if (result.empty() || result.back() != '}') {
        for (std::string word; readWordOnLine(word);) {
            comment += word + " ";
            if (word.back() == '}') break;
        }
    }
    logLine("WB: Comment: ", comment);
}

void cmdSetboard() {
    std::string fen;
    for (int i = 0; i < SETBOARD_FIELDS; ++i) {
        if (i > 0) fen += ' ';
        fen += nextWord();
    }
    logLine("WB: Set board to: (", fen, ")");
    // A position no game can reach is refused (the same rules as UCI's
    // position fen); the game goes on as it was.
    if (!fenProblem(fen, protocol.chess960).empty()) {
        std::cout << "tellusererror Illegal position";
        endLine(std::cout);
        return;
    }
    Position position;
    setupFromFen(position, fen, protocol.chess960);
    searchControl.searchRunning = 0;
    includeAllMoves();
    keepingSearchPosition([&position, &fen] {
        mainState.pos = position;
        game.gamePosition = position;
        game.startFiftyCount = fenFiftyCount(fen);
    });
}

void cmdPerft() {
    std::string depth = nextWord();
    if (refusedWhileSearching("perft")) return;
    runPerftCommand(numberOf(depth));
}

void cmdBench() {
    std::string depth;
    readWordOnLine(depth);
    if (refusedWhileSearching("bench")) return;
    runBenchCommand(numberOf(depth));
}

void cmdEval() { runEvalCommand(); }
void cmdSpsa() { runSpsaCommand(); }

void cmdNothing() {}
void cmdSkipArgument() { nextWord(); }

struct Command {
    std::string_view word;
    void (*run)();
};

// Tried in this order; the first exact match runs.
constexpr Command Commands[] = {
    {"xboard", cmdXboard},
    {"new", cmdNew},
    {"variant", cmdVariant},
    {"level", cmdLevel},
    {"go", cmdGo},
    {"analyze", cmdAnalyze},
    {"exit", cmdExit},
    {"playother", cmdPlayother},
    {"force", cmdForce},
    {"?", cmdMoveNow},
    {"protover", cmdProtover},
    {"accepted", cmdSkipArgument},
    {"rejected", cmdRejected},
    {"usermove", cmdUsermove},
    {"undo", cmdUndo},
    {"post", cmdNothing},
    {"random", cmdNothing},
    {"time", cmdTime},
    {"otim", cmdOtim},
    {"hard", cmdHard},
    {"easy", cmdEasy},
    {"name", cmdName},
    {"quit", cmdQuit},
    {"ping", cmdPing},
    {"bk", cmdBk},
    {"clearlearning", cmdClearlearning},
    {"epd", cmdEpd},
    {"compilemb", cmdCompilemb},
    {".", cmdNothing},
    {"result", cmdResult},
    {"setboard", cmdSetboard},
    {"perft", cmdPerft},
    {"bench", cmdBench},
    {"eval", cmdEval},
    {"spsa", cmdSpsa},
    {"st", cmdSt},
    {"sd", cmdSd},
    {"memory", cmdMemory},
    {"option", cmdOption},
    {"cores", cmdCores},
    {"egtpath", cmdEgtpath},
    {"exclude", cmdExclude},
    {"include", cmdInclude},
};

// Commands that change nothing the helper threads read (the table, the
// settings, the root side): they run while the helpers search. Any other
// command that comes during a search stops the helpers first.
bool leavesHelpersAlone(const std::string& word) {
    constexpr const char* HARMLESS[] = {".",    "ping", "time", "otim",     "post",    "random",
                                        "hard", "easy", "name", "accepted", "rejected"};
    return std::find(std::begin(HARMLESS), std::end(HARMLESS), word) != std::end(HARMLESS);
}

}  // namespace

void handleCommand() {
    std::string word;
    if (!readWord(word)) {
        // The end of the input ends the engine, as "quit" does.
        cmdQuit();
        return;
    }
    logLine("WB: command from wb: (", word, ")");
    for (const Command& command : Commands) {
        if (command.word == word) {
            command.run();
            return;
        }
    }
    std::cout << "Illegal move: " << word;
    endLine(std::cout);
    logLine("WB: Unrecognized command: ", word);
}

void pollInput() {
    if (++protocol.inputTickCount < INPUT_TEST_INTERVAL) return;
    if (inputWaiting()) {
        std::string word;
        if (!peekWord(word) || !leavesHelpersAlone(word)) stopHelpers();
        bool outer = protocol.insideSearch;
        protocol.insideSearch = true;
        handleCommand();
        protocol.insideSearch = outer;
    }
    protocol.inputTickCount = 0;
}

bool recordGameMove(Move m) {
    if (!appendGameMove(game, m)) return false;
    includeAllMoves();
    mainState.pos = game.gamePosition;
    return true;
}

std::string xboardMoveText(const Position& pos, Move m) {
    if (pos.chess960 && (m.flags & MF_CASTLE)) return m.flags & MF_QUEENSIDE ? "O-O-O" : "O-O";
    return moveToCoordinates(m);
}

void takeBackGameMove() {
    if (game.gamePly <= 0) return;
    includeAllMoves();
    --game.gamePly;
    game.gamePosition = game.gameHistory[game.gamePly];
    mainState.pos = game.gamePosition;
}
