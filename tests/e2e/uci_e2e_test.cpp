#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "e2e/engine_session.h"

namespace {

// The lines of the engine's output from the first that begins with `from`.
std::vector<std::string> linesFrom(const std::string& output, const std::string& from) {
    std::vector<std::string> lines;
    size_t at = output.find(from);
    while (at != std::string::npos && at < output.size()) {
        size_t end = output.find('\n', at);
        lines.push_back(output.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? end : end + 1;
    }
    return lines;
}

}  // namespace

// Scripted sessions and lines each must print; every "go" gets one bestmove.
TEST(Uci, ScriptedSessions) {
    struct {
        const char* name;
        std::string input;
        std::vector<std::string> said;  // lines (or line starts) that must appear
        size_t bestmoves;
    } cases[] = {
        {"handshake",
         "uci\nisready\nquit\n",
         {"id name Quib v2.3\nid author ", "\noption name Hash type spin default 1 min 1 max 65536\n",
          "\noption name Clear Hash type button\n", "\noption name OwnBook type check default false\n",
          "\noption name BookFile type string default <empty>\n",
          "\noption name Evaluation type combo default nnue var classic var older var fitted var nnue\n",
          "\noption name EvalFile type string default <empty>\n",
          "\noption name MultiPV type spin default 1 min 1 max 64\n", "\nuciok\nreadyok\n"},
         0},
        {"a search to a depth",
         "uci\nposition startpos moves e2e4\ngo depth 3\nquit\n",
         {"\ninfo depth 1 seldepth ", "\ninfo depth 3 seldepth ", " multipv 1 score cp ", " hashfull ", " pv "},
         1},
        {"go before any position searches the initial position", "uci\ngo depth 2\nquit\n", {"\nbestmove "}, 1},
        {"a fixed time", "uci\nposition startpos\ngo movetime 200\nquit\n", {"\nbestmove "}, 1},
        {"a clock with an increment",
         "uci\nposition startpos moves d2d4\ngo wtime 500 btime 500 winc 20 binc 20\nquit\n",
         {"\nbestmove "},
         1},
        {"a node limit", "uci\nposition startpos\ngo nodes 500\nquit\n", {"\nbestmove "}, 1},
        {"only the moves asked for",
         "uci\nposition startpos\ngo depth 3 searchmoves a2a3\nquit\n",
         {"\nbestmove a2a3"},
         1},
        {"castling and promotion in coordinates",
         "uci\nposition fen 4k3/1P6/8/8/8/8/8/4K2R w K - 0 1\ngo depth 2 searchmoves e1g1\n"
         "position fen 4k3/1P6/8/8/8/8/8/4K2R w K - 0 1\ngo depth 2 searchmoves b7b8n\nquit\n",
         {"\nbestmove e1g1", "\nbestmove b7b8n"},
         2},
        {"a mate in one",
         "uci\nposition fen 6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1\ngo depth 3\nquit\n",
         {" score mate 1 ", "\nbestmove a1a8"},
         1},
        {"the fifty-move count from the FEN: every quiet move draws (modern)",
         "uci\nsetoption name Style value modern\nposition fen 7k/8/5K2/8/8/8/8/1Q6 w - - 99 90\ngo depth 4\nquit\n",
         {"\ninfo depth 4 seldepth 4 multipv 1 score cp 0 "},
         1},
        {"no legal move",
         "uci\nposition fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo depth 3\nquit\n",
         {"\nbestmove 0000\n"},
         1},
        {"several lines",
         "uci\nsetoption name MultiPV value 3\nposition startpos\ngo depth 3\nquit\n",
         {" multipv 1 score ", " multipv 2 score ", " multipv 3 score "},
         1},
        {"bad input",
         "uci\nfoo bar\nsetoption name Nonsense value 1\nsetoption name Hash value 2\n"
         "position startpos moves e2e4 e2e4 d7d5\nposition fen 8/8/8/8/8/8/8/8 w - - 0 1\nisready\n"
         "go depth 1\nquit\n",
         {"\ninfo string unknown command foo\n", "\ninfo string unknown option Nonsense\n",
          "\ninfo string illegal move e2e4: the position is set up to the move before it\n",
          "\ninfo string illegal position 8/8/8/8/8/8/8/8 w - - 0 1: White has no king; the position stays\n",
          "\nreadyok\n", "\nbestmove "},
         1},
        {"refused options",
         "uci\nsetoption name Hash value 0\nsetoption name Style value fancy\nsetoption name Threads value x\n"
         "setoption name BookFile value no-such.bk\ngo depth 1\nquit\n",
         {"\ninfo string Hash: 0 is out of range 1 to 65536; it stays 1\n",
          "\ninfo string Style: fancy is not one of classic, modern; it stays modern\n",
          "\ninfo string Threads: x is not a number; it stays 1\n",
          "\ninfo string OK, I can't open that opening book file: no-such.bk. Consult the Quib.txt file",
          "\nbestmove "},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineSession engine;
        engine.run(c.input);
        for (const std::string& line : c.said) EXPECT_TRUE(engine.said(line)) << line << "\n" << engine.output;
        EXPECT_EQ(engine.count("\nbestmove "), c.bestmoves) << engine.output;
        // No xboard replies or messages in a UCI session.
        for (const char* xboard : {"Illegal move", "Error (", "telluser"}) EXPECT_FALSE(engine.said(xboard)) << xboard;
        EXPECT_EQ(engine.exitCode, 0);
    }
}

// After "bad input", Black is to move: the legal e2e4 was played, the
// second e2e4 and what follows it were not.
TEST(Uci, PositionStopsAtTheFirstIllegalMove) {
    EngineSession engine;
    engine.run("uci\nposition startpos moves e2e4 e2e4 d7d5\ngo depth 2 searchmoves d7d5 e7e5\nquit\n");
    std::vector<std::string> best = linesFrom(engine.output, "bestmove ");
    ASSERT_EQ(best.size(), 1u);
    EXPECT_TRUE(best[0] == "bestmove d7d5" || best[0].rfind("bestmove e7e5", 0) == 0 ||
                best[0].rfind("bestmove d7d5 ", 0) == 0)
        << best[0];
}

// Commands during a search: "isready" is answered at once, "stop" ends the
// search with its one bestmove; a pondering search waits for "ponderhit" and
// then plays on its clock; another command ends the search and follows it.
TEST(Uci, CommandsDuringASearch) {
    struct {
        const char* name;
        std::vector<Step> script;
        std::vector<std::string> inOrder;  // texts that must appear in this order
        size_t bestmoves;
    } cases[] = {
        {"isready and stop",
         {Step::send("uci\nposition startpos\ngo infinite\n"), Step::line(UCI_SEARCHING), Step::send("isready\n"),
          Step::line("^readyok$"), Step::send("stop\n"), Step::line("^bestmove ")},
         {"\nreadyok\n", "\nbestmove "},
         1},
        // The last iteration's report is out: the search is over, and the
        // bestmove must still wait for "stop".
        {"an infinite search that ends by itself waits for stop",
         {Step::send("uci\nposition fen 6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1\ngo infinite depth 2\n"),
          Step::line("^info depth 2 "), Step::send("isready\n"), Step::line("^readyok$"), Step::send("stop\n"),
          Step::line("^bestmove ")},
         {"\nreadyok\n", "\nbestmove a1a8"},
         1},
        {"ponderhit",
         {Step::send("uci\nposition startpos moves e2e4\ngo ponder wtime 1000 btime 1000\n"), Step::line(UCI_SEARCHING),
          Step::send("isready\n"), Step::line("^readyok$"), Step::send("ponderhit\n"), Step::line("^bestmove ")},
         {"\nreadyok\n", "\nbestmove "},
         1},
        // Too little on the clock to spread over the moves: the engine
        // moves at once, but from a finished one-ply search in either style.
        // The input stays open until the move is out, so only the clock can
        // have ended the search.
        {"an empty clock, classic",
         {Step::send(
              "uci\nsetoption name Style value classic\nposition fen 6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1\ngo wtime 1\n"),
          Step::line("^bestmove ")},
         {"\ninfo depth 1 ", "\nbestmove a1a8"},
         1},
        {"an empty clock, modern",
         {Step::send("uci\nsetoption name Style value modern\nposition fen 6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1\n"
                     "go wtime 1\n"),
          Step::line("^bestmove ")},
         {"\ninfo depth 1 ", "\nbestmove a1a8"},
         1},
        {"a new position during a search",
         {Step::send("uci\nposition startpos\ngo infinite\n"), Step::line(UCI_SEARCHING),
          Step::send("position startpos moves e2e4\ngo depth 2\n"), Step::line("^bestmove "), Step::line("^bestmove ")},
         {"\nbestmove ", "\nbestmove "},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineSession engine;
        ASSERT_TRUE(engine.play(c.script));
        size_t at = 0;
        for (const std::string& text : c.inOrder) {
            at = engine.output.find(text, at);
            ASSERT_NE(at, std::string::npos) << text << "\n" << engine.output;
            ++at;
        }
        EXPECT_EQ(engine.count("\nbestmove "), c.bestmoves) << engine.output;
        EXPECT_EQ(engine.exitCode, 0);
    }
}

// With OwnBook the book's move goes out at once.
TEST(Uci, OwnBook) {
    EngineSession engine;
    writeFile(engine.dir / "lines.pbk", "c2c4 e7e5 \n");
    engine.run("compilemb\nlines.pbk\nlines.bk\nquit\n");
    engine.run("uci\nsetoption name OwnBook value true\nposition startpos\ngo wtime 1000 btime 1000\nquit\n",
               "hash 1\nbook lines.bk\n");
    EXPECT_TRUE(engine.said("\ninfo string book move c2c4\nbestmove c2c4\n"));
}

// With UCI_Chess960 castling goes out and comes in as the king taking its
// own rook, whichever side it castles to; the books stay closed.
TEST(Uci, Chess960) {
    EngineSession engine;
    std::filesystem::copy_file(std::string(QUIB_TEST_DATA) + "/polyglot/book.bin", engine.dir / "pg.bin");
    engine.run(
        "uci\nsetoption name UCI_Chess960 value true\nsetoption name OwnBook value true\n"
        // Castling, with the king staying on g1, is the only move.
        "position fen 3k1r2/8/8/8/8/7p/r6P/6KR w H - 0 1\ngo depth 2\n"
        // Both sides castle; White's king goes from b1 to g1, Black's from b8 to c8.
        "position fen rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1 moves b1h1 b8a8\ngo perft 1\n"
        // The standard position plays by the same rules, away from the book.
        "position startpos\ngo depth 1\nquit\n",
        "hash 1\nbook pg.bin\nbookvariety 0\n");
    EXPECT_TRUE(engine.said("\noption name UCI_Chess960 type check default false\n"));
    EXPECT_TRUE(engine.said("\nbestmove g1h1"));
    EXPECT_TRUE(engine.said("\nf1f8: 1\n"));
    EXPECT_TRUE(engine.said("\n\nNodes searched: 24\n"));
    EXPECT_FALSE(engine.said("illegal move"));
    EXPECT_FALSE(engine.said("book move"));
    EXPECT_EQ(engine.count("\nbestmove "), 2u);
}

// A FEN that describes no position a game can reach is refused with its
// fault named, and the position set before stays: the perft of the one
// position comes out each time.
TEST(Uci, PositionFenRefusesWhatCannotBeAPosition) {
    const char* refused[][2] = {
        {"4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", "Black is in check and not to move"},
        {"rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "rank 7 has 9 files"},
        {"pppppppppppppppppppppppppppppp/8/8/8/8/8/8/4K2k w - - 0 1", "rank 8 has 30 files"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", "the side to move x is neither w nor b"},
        {"4k3/8/8/8/8/PPPPPPPP/P7/4K3 w - - 0 1", "White has 9 pawns"},
        {"rnbqkbnr/pppppppp/n7/8/8/8/8/4K3 w - - 0 1", "Black has 17 men"},
        {"4k3/8/8/8/8/8/8/4K2p b - - 0 1", "a pawn stands on the first or last rank"},
    };
    std::string input = "uci\nposition fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1\ngo perft 1\n";
    for (const auto& [fen, fault] : refused) input += std::string("position fen ") + fen + "\ngo perft 1\n";
    EngineSession engine;
    engine.run(input + "quit\n");
    for (const auto& [fen, fault] : refused)
        EXPECT_TRUE(
            engine.said(std::string("\ninfo string illegal position ") + fen + ": " + fault + "; the position stays\n"))
            << fen << "\n"
            << engine.output;
    EXPECT_EQ(engine.count("\nNodes searched: 15\n"), std::size(refused) + 1) << engine.output;
    EXPECT_EQ(engine.exitCode, 0);
}

// "go perft" divides the count by the root moves, for standard chess too,
// and refuses a depth the board cannot hold.
TEST(Uci, GoPerft) {
    EngineSession engine;
    engine.run("uci\nposition startpos moves e2e4\ngo perft 2\ngo perft 0\ngo perft\nquit\n");
    EXPECT_TRUE(engine.said("\ng8h6: 30\n"));
    EXPECT_TRUE(engine.said("\ne7e5: 29\n"));
    EXPECT_TRUE(engine.said("\na7a6: 30\n\nNodes searched: 600\n"));
    EXPECT_EQ(engine.count("\ninfo string go perft needs a depth from 1 to 50\n"), 2u);
    EXPECT_EQ(engine.count("bestmove"), 0u);
}

namespace {

// The numbers after `word` in a line, as many as asked for.
std::vector<int64_t> numbersAfter(const std::string& line, const std::string& word, int count) {
    std::vector<int64_t> numbers;
    size_t at = line.find(" " + word + " ");
    if (at == std::string::npos) return numbers;
    std::istringstream in(line.substr(at + word.size() + 2));
    for (int64_t n; count-- > 0 && in >> n;) numbers.push_back(n);
    return numbers;
}

}  // namespace

// UCI_ShowWDL: every scored info line carries the chances, in per mille
// summing to 1000; a mate is a certain win. Without the option none does.
TEST(Uci, WinDrawLossOnEveryScoredLine) {
    EngineSession engine;
    engine.run(
        "uci\nsetoption name UCI_ShowWDL value true\nposition startpos moves e2e4\ngo depth 5\n"
        "position fen 6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1\ngo depth 2\n"
        "setoption name UCI_ShowWDL value false\ngo depth 2\nquit\n");
    size_t secondBest = engine.output.find("\nbestmove a1a8");
    ASSERT_NE(secondBest, std::string::npos);
    size_t scored = 0;
    for (const std::string& line : linesFrom(engine.output.substr(0, secondBest), "info depth 1 ")) {
        if (line.find(" score ") == std::string::npos) continue;
        ++scored;
        std::vector<int64_t> wdl = numbersAfter(line, "wdl", 3);
        ASSERT_EQ(wdl.size(), 3u) << line;
        EXPECT_EQ(wdl[0] + wdl[1] + wdl[2], 1000) << line;
        EXPECT_LT(line.find(" score "), line.find(" wdl "));
        EXPECT_LT(line.find(" wdl "), line.find(" nodes "));
    }
    EXPECT_GT(scored, 5u);
    EXPECT_TRUE(engine.said(" score mate 1 wdl 1000 0 0 nodes "));
    EXPECT_EQ(occurrences(engine.output.substr(secondBest), " wdl "), 0u);
}

// The limits of "go": each search here ends by itself (the next command
// finds no search running), with its bestmove.
TEST(Uci, GoLimitsEndTheSearch) {
    struct {
        const char* name;
        std::string go;
        std::vector<std::string> said;
        std::vector<std::string> notSaid;
    } cases[] = {
        // A mate in two that the depth of two plies already proves.
        {"a mate in two",
         "position fen r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1\ngo mate 2\n",
         {" score mate 2 ", "\nbestmove d5f6"},
         {"info depth 6 "}},
        {"a mate in six",
         "position fen k7/8/8/8/2K5/8/8/7R w - - 0 1\ngo mate 6\n",
         {" score mate 6 "},
         {"info depth 10 "}},
        {"no mate within the clock", "position startpos\ngo mate 1 movetime 300\n", {"\nbestmove "}, {" score mate"}},
        {"illegal searchmoves are dropped",
         "position startpos\ngo searchmoves e2e5 a2a3 h7h6 depth 3\n",
         {"\ninfo string searchmoves drops illegal move e2e5\n", "\ninfo string searchmoves drops illegal move h7h6\n",
          "\nbestmove a2a3"},
         {}},
        {"no legal searchmoves: all are searched",
         "position startpos\ngo depth 3 searchmoves e7e5\n",
         {"\ninfo string searchmoves drops illegal move e7e5\n", "\nbestmove "},
         {"bestmove 0000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineSession engine;
        // The depths are the classic search's.
        // The next command goes out only once the bestmove has: a search that
        // does not end by itself fails the wait.
        ASSERT_TRUE(engine.play({Step::send("uci\n" + c.go), Step::line("^bestmove "), Step::send("isready\nquit\n")},
                                "hash 1\nstyle classic\nflavor classic\nlogfile quib.log\n"));
        for (const std::string& text : c.said) EXPECT_TRUE(engine.said(text)) << text << "\n" << engine.output;
        for (const std::string& text : c.notSaid) EXPECT_FALSE(engine.said(text)) << text << "\n" << engine.output;
        EXPECT_EQ(engine.count("\nbestmove "), 1u);
        EXPECT_FALSE(engine.logged("UCI: during the search:")) << engine.log;
    }
}

// "go nodes": the search stops at the count (checked before each
// evaluation, so a little past it) and says how many it searched.
TEST(Uci, GoNodesStopsNearItsCount) {
    for (int64_t limit : {5000, 40000}) {
        SCOPED_TRACE(limit);
        EngineSession engine;
        ASSERT_TRUE(
            engine.play({Step::send("uci\nposition startpos moves e2e4\ngo nodes " + std::to_string(limit) + "\n"),
                         Step::line("^bestmove "), Step::send("quit\n")},
                        "hash 1\nlogfile quib.log\n"));
        std::vector<std::string> last = linesFrom(engine.output, "info depth ");
        ASSERT_GE(last.size(), 2u);
        std::string final = last[last.size() - 2];
        EXPECT_EQ(final.find(" pv "), std::string::npos) << final;
        std::vector<int64_t> nodes = numbersAfter(final, "nodes", 1);
        ASSERT_EQ(nodes.size(), 1u) << final;
        EXPECT_GE(nodes[0], limit);
        EXPECT_LE(nodes[0], limit + limit / 100 + 100);
        EXPECT_EQ(last.back().rfind("bestmove ", 0), 0u);
        EXPECT_FALSE(engine.logged("UCI: during the search:"));
    }
}

// Once a search has run three seconds, each root move is named as its
// search begins; a short search names none. The infinite search runs until
// it has named one (the first root move of an iteration can take several
// seconds, the more on a slow build or a busy machine).
TEST(Uci, CurrentMoveAfterThreeSeconds) {
    EngineSession engine;
    ASSERT_TRUE(engine.play({Step::send("uci\nposition startpos\ngo depth 3\ngo infinite\n"), Step::line(" currmove "),
                             Step::send("stop\nquit\n")}));
    std::vector<std::string> lines = linesFrom(engine.output, "info depth ");
    size_t named = 0, firstBest = engine.output.find("\nbestmove ");
    EXPECT_EQ(engine.output.find("currmove"), engine.output.find("currmove", firstBest));
    for (const std::string& line : lines) {
        if (line.find(" currmove ") == std::string::npos) continue;
        ++named;
        std::vector<int64_t> number = numbersAfter(line, "currmovenumber", 1);
        ASSERT_EQ(number.size(), 1u) << line;
        EXPECT_GE(number[0], 1);
        EXPECT_LE(number[0], 20);
    }
    EXPECT_GT(named, 0u) << engine.output;
    EXPECT_EQ(engine.count("\nbestmove "), 2u);
}

// A chosen strength: the honest lines of several best moves, a legal move
// out of them, the same with "go ponder" and "ponderhit".
TEST(Uci, PlaysAtAChosenStrength) {
    EngineSession engine;
    ASSERT_TRUE(engine.play(
        {Step::send("uci\nsetoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1350\n"
                    "position startpos moves e2e4\ngo wtime 3000 btime 3000\n"),
         Step::line("^bestmove "), Step::send("position startpos moves e2e4 e7e5\ngo ponder wtime 3000 btime 3000\n"),
         Step::line(UCI_SEARCHING), Step::send("ponderhit\n"), Step::line("^bestmove "), Step::send("quit\n")},
        "hash 1\nlogfile quib.log\n"));
    EXPECT_TRUE(engine.said(" multipv 4 score "));
    EXPECT_EQ(engine.count("\nbestmove "), 2u) << engine.output;
    EXPECT_EQ(occurrences(engine.log, "STRENGTH: 1350 chose line "), 2u) << engine.log;
    EXPECT_TRUE(engine.said("\nbestmove ")) << engine.output;
    EXPECT_FALSE(engine.said("bestmove 0000"));
}
