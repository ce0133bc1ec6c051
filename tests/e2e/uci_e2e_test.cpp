#include <gtest/gtest.h>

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
         {"\nid name Quib v2.3\n", "\nid author ", "\noption name Hash type spin default 1 min 1 max 65536\n",
          "\noption name Clear Hash type button\n", "\noption name OwnBook type check default false\n",
          "\noption name BookFile type string default <empty>\n",
          "\noption name Evaluation type combo default default var default var old var modern var nnue\n",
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
          "\ninfo string illegal position 8/8/8/8/8/8/8/8 w - - 0 1: the position stays\n", "\nreadyok\n",
          "\nbestmove "},
         1},
        {"refused options",
         "uci\nsetoption name Hash value 0\nsetoption name Style value fancy\nsetoption name Threads value x\n"
         "setoption name BookFile value no-such.bk\ngo depth 1\nquit\n",
         {"\ninfo string Hash: 0 is out of range 1 to 65536; it stays 1\n",
          "\ninfo string Style: fancy is not one of classic, modern; it stays classic\n",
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
        std::string feeder;
        std::vector<std::string> inOrder;  // texts that must appear in this order
        size_t bestmoves;
    } cases[] = {
        {"isready and stop",
         "printf 'uci\\nposition startpos\\ngo infinite\\n'; sleep 0.5; printf 'isready\\n'; sleep 0.3; "
         "printf 'stop\\n'; sleep 0.3; printf 'quit\\n'",
         {"\nreadyok\n", "\nbestmove "},
         1},
        {"an infinite search that ends by itself waits for stop",
         "printf 'uci\\nposition fen 6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1\\ngo infinite depth 2\\n'; sleep 0.5; "
         "printf 'isready\\n'; sleep 0.3; printf 'stop\\nquit\\n'",
         {"\nreadyok\n", "\nbestmove a1a8"},
         1},
        {"ponderhit",
         "printf 'uci\\nposition startpos moves e2e4\\ngo ponder wtime 1000 btime 1000\\n'; sleep 0.5; "
         "printf 'isready\\n'; sleep 0.2; printf 'ponderhit\\n'; sleep 1.5; printf 'quit\\n'",
         {"\nreadyok\n", "\nbestmove "},
         1},
        // Too little on the clock to spread over the moves: the engine
        // moves at once, but from a finished one-ply search in either style.
        {"an empty clock, classic",
         "printf 'uci\\nposition fen 6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1\\ngo wtime 1\\n'; sleep 0.5; printf 'quit\\n'",
         {"\ninfo depth 1 ", "\nbestmove a1a8"},
         1},
        {"an empty clock, modern",
         "printf 'uci\\nsetoption name Style value modern\\nposition fen 6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1\\n"
         "go wtime 1\\n'; sleep 0.5; printf 'quit\\n'",
         {"\ninfo depth 1 ", "\nbestmove a1a8"},
         1},
        {"a new position during a search",
         "printf 'uci\\nposition startpos\\ngo infinite\\n'; sleep 0.5; "
         "printf 'position startpos moves e2e4\\ngo depth 2\\n'; sleep 0.5; printf 'quit\\n'",
         {"\nbestmove ", "\nbestmove "},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineSession engine;
        engine.runFed(c.feeder);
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
