#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "e2e/engine_session.h"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The files the engine left in its folder, besides the session's own.
std::vector<std::string> filesWritten(const EngineSession& engine) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(engine.dir.path)) {
        std::string name = entry.path().filename().string();
        if (name != "input.txt" && name != "output.txt" && name != "quib.ini") names.push_back(name);
    }
    return names;
}

// A long game that never ends: from the initial position, at each ply a
// legal move that captures nothing, gives no check and reaches a position
// not seen before (a pawn move only when nothing else does), picked in a
// fixed pseudo-random order. `game` ends in its last
// position; the moves are in coordinates.
std::vector<std::string> longGame(int plies, GameRecord& game) {
    Position start;
    setupFromFen(start, INITIAL_FEN);
    resetGame(game, start);
    std::set<uint64_t> seen = {searchKey(start)};
    std::vector<std::string> moves;
    uint32_t random = 12345;
    for (int ply = 0; ply < plies; ++ply) {
        SearchState st;
        setRoot(st, game.gamePosition);
        MoveList all = generateAllMoves(st);
        Move chosen = NO_MOVE;
        for (bool pawns : {false, true}) {
            random = random * 1103515245u + 12345u;
            for (int k = 0; k < all.count && isEmpty(chosen); ++k) {
                Move m = all.moves[(k + random / 65536) % all.count];
                int8_t man = st.pos.board[m.from];
                if ((man == 1 || man == -1) != pawns || st.pos.board[m.to] != EMPTY || !keepsKingSafe(st, m)) continue;
                GameRecord next;
                resetGame(next, game.gamePosition);
                appendGameMove(next, m);
                SearchState reply;
                setRoot(reply, next.gamePosition);
                Side opponent = next.gamePosition.sideToMove;
                if (!seen.count(searchKey(next.gamePosition)) && !inCheck(next.gamePosition, opponent) &&
                    hasLegalMove(reply, opponent))
                    chosen = m;
            }
            if (!isEmpty(chosen)) break;
        }
        if (isEmpty(chosen)) break;
        moves.push_back(moveToCoordinates(chosen));
        appendGameMove(game, chosen);
        seen.insert(searchKey(game.gamePosition));
    }
    return moves;
}

// True when `text` is a legal move in the game's last position.
bool legalAtTheEnd(const GameRecord& game, const std::string& text) {
    SearchState st;
    setRoot(st, game.gamePosition);
    return isLegalMove(st, coordinatesToMove(st.pos, text));
}

// The depth-1 lines of a search with what the machine's speed changes
// (nodes a second, time) taken out.
std::vector<std::string> firstIterationLines(const std::string& output) {
    std::vector<std::string> lines;
    for (std::string line : linesOf(output)) {
        if (line.rfind("info depth 1 ", 0) != 0) continue;
        for (const char* word : {" nps ", " time "}) {
            size_t at = line.find(word);
            if (at == std::string::npos) continue;
            size_t end = line.find(' ', at + std::string(word).size());
            line.erase(at, end - at);
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

// In an empty folder, as an interface that sets no working folder starts
// it, a UCI session hears only UCI lines, plays the strongest settings and
// writes no file.
TEST(Players, UciInAnEmptyFolder) {
    EngineSession engine;
    engine.run("uci\nisready\nposition startpos moves e2e4\ngo depth 3\nquit\n", nullptr);
    std::vector<std::string> lines = linesOf(engine.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "id name Quib v2.3");
    for (const std::string& line : lines) {
        bool uci = false;
        for (const char* start : {"id ", "option name ", "uciok", "readyok", "info ", "bestmove "})
            uci = uci || line.rfind(start, 0) == 0;
        EXPECT_TRUE(uci) << line;
    }
    for (const char* text :
         {"\noption name Hash type spin default 64 ", "\noption name Style type combo default modern ",
          "\noption name Evaluation type combo default nnue ",
          "\noption name Debug Log File type string default <empty>\n",
          "\nuciok\ninfo string no quib.ini here: the settings are the defaults\nreadyok\n"})
        EXPECT_TRUE(engine.said(text)) << text << "\n" << engine.output;
    EXPECT_EQ(engine.count("\nbestmove "), 1u);
    EXPECT_TRUE(filesWritten(engine).empty());
}

// Every ini setting wins over UCI's defaults; one the ini leaves out keeps
// them. xboard without an ini keeps the classic settings and its log.
TEST(Players, DefaultsByProtocolAndIni) {
    struct {
        const char* name;
        const char* input;
        const char* ini;
        std::vector<std::string> said;
        std::vector<std::string> files;
    } cases[] = {
        {"UCI, an ini that says nothing of them",
         "uci\nquit\n",
         "bkwidth 20\n",
         {"\noption name Style type combo default modern ", "\noption name Evaluation type combo default nnue ",
          "\noption name Hash type spin default 64 "},
         {}},
        {"UCI, an ini that says",
         "uci\nquit\n",
         "hash 8\nstyle classic\nflavor old\nlogfile engine.log\n",
         {"\noption name Style type combo default classic ", "\noption name Evaluation type combo default older ",
          "\noption name Hash type spin default 8 ", "\noption name Debug Log File type string default engine.log\n"},
         {"engine.log"}},
        {"xboard without an ini",
         "xboard\nprotover 2\nquit\n",
         nullptr,
         {"feature done=0\ntellusererror (Quib) Could not read ini file!", "\nHash size: 16 Mb\n",
          "\nfeature option=\"Evaluation -combo *classic /// older /// fitted /// nnue\"\n",
          "\nfeature option=\"Style -combo *classic /// modern\"\n", "\nfeature option=\"Log File -file quib.log\"\n"},
         {"quib.log"}},
        {"xboard, an ini that turns the log off", "xboard\nquit\n", "hash 1\nlogfile <empty>\n", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineSession engine;
        engine.run(c.input, c.ini);
        for (const std::string& text : c.said) EXPECT_TRUE(engine.said(text)) << text << "\n" << engine.output;
        EXPECT_EQ(filesWritten(engine), c.files);
    }
}

// The log the ini names holds the ini's lines first; one that an interface
// names holds what comes after; "<empty>" ends it.
TEST(Players, LogFileWhenAskedFor) {
    EngineSession engine;
    engine.run(
        "uci\nsetoption name Debug Log File value later.log\nisready\nsetoption name Debug Log File value <empty>\n"
        "go depth 1\nquit\n",
        "hash 1\nlogfile first.log\n");
    std::string first = readFile(engine.dir / "first.log"), later = readFile(engine.dir / "later.log");
    EXPECT_EQ(first.rfind("INI: Hash size: (1)\nINI: Log file: (first.log)\nMAIN: Finished loading book.\n", 0), 0u)
        << first;
    EXPECT_NE(first.find("UCI: command from gui: (uci)\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("isready"), std::string::npos) << first;
    EXPECT_EQ(later,
              "UCI: command from gui: (isready)\nUCI: command from gui: (setoption name Debug Log File value "
              "<empty>)\n");

    EngineSession refused;
    refused.run("uci\nsetoption name Debug Log File value no/such/folder/x.log\nquit\n");
    EXPECT_TRUE(refused.said("\ninfo string Could not write the log file no/such/folder/x.log\n"));
}

// A game longer than the record's first room: the position after 1,501
// plies is the one searched, and the move is legal there (so Black's), in
// either protocol.
TEST(Players, GamesOfAnyLength) {
    auto game = std::make_unique<GameRecord>();
    std::vector<std::string> moves = longGame(1501, *game);
    ASSERT_EQ(moves.size(), 1501u);
    std::string uciMoves, usermoves;
    for (const std::string& m : moves) {
        uciMoves += " " + m;
        usermoves += "usermove " + m + "\n";
    }

    EngineSession uci;
    uci.run("uci\nposition startpos moves" + uciMoves + "\ngo depth 3\nquit\n");
    std::vector<std::string> best;
    for (const std::string& line : linesOf(uci.output))
        if (line.rfind("bestmove ", 0) == 0) best.push_back(line.substr(9, line.find(' ', 9) - 9));
    ASSERT_EQ(best.size(), 1u) << uci.output;
    EXPECT_TRUE(legalAtTheEnd(*game, best[0])) << best[0];
    EXPECT_FALSE(uci.said("info string")) << uci.output;

    EngineSession xboard;
    xboard.run("xboard\nprotover 2\nnew\nforce\n" + usermoves + "sd 3\ngo\nping 1\n");
    size_t move = xboard.output.find("\nmove ");
    ASSERT_NE(move, std::string::npos) << xboard.output.substr(xboard.output.size() - 500);
    std::string played = xboard.output.substr(move + 6, xboard.output.find('\n', move + 6) - move - 6);
    EXPECT_TRUE(legalAtTheEnd(*game, played)) << played;
    EXPECT_FALSE(xboard.said("Game too long"));
    EXPECT_FALSE(xboard.said("Illegal move"));
    EXPECT_FALSE(xboard.said("1/2-1/2"));
    EXPECT_TRUE(xboard.said("\npong 1\n"));
}

// xboard sends its table folder at every game: a missing one is named once
// a session, a folder with tables announced once until it changes.
TEST(Players, TableFoldersNamedOnceASession) {
    EngineSession xboard;
    std::string game = "new\negtpath syzygy /no/such/EGT/Syzygy\nforce\nusermove e2e4\nresult 1/2-1/2 {aborted}\n";
    xboard.run("xboard\nprotover 2\n" + game + game + "egtpath syzygy /no/such/other\nquit\n");
    EXPECT_EQ(xboard.count("tellusererror (Quib) Syzygy folder not found: /no/such/EGT/Syzygy\n"), 1u) << xboard.output;
    EXPECT_EQ(xboard.count("tellusererror (Quib) Syzygy folder not found: /no/such/other\n"), 1u);

    EngineSession uci;
    std::string tables = "setoption name SyzygyPath value " + std::string(QUIB_SYZYGY_DIR) + "\n";
    uci.run("uci\n" + tables + tables + "setoption name SyzygyPath value <empty>\n" + tables + "quit\n");
    EXPECT_EQ(uci.count("\ninfo string Found 35 WDL and 35 DTZ tablebase files (up to 4-man)\n"), 2u) << uci.output;
}

// A level plays the same search whatever the folder's settings: the same
// first iteration in an empty folder and beside a classic quib.ini, under
// each protocol's option names.
TEST(Players, LevelsHoldInAnyFolder) {
    const std::string go =
        "uci\nsetoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1600\n"
        "position startpos moves e2e4 c7c5\ngo depth 2\nquit\n";
    EngineSession empty, classic;
    empty.run(go, nullptr);
    classic.run(go, "hash 1\nstyle classic\nflavor old\nthreads 2\n");
    std::vector<std::string> lines = firstIterationLines(empty.output);
    EXPECT_GE(lines.size(), 4u) << empty.output;
    EXPECT_EQ(firstIterationLines(classic.output), lines);
    EXPECT_TRUE(classic.said("\noption name Style type combo default classic "));  // the user's settings stay
}
