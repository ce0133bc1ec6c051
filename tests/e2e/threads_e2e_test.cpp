#include <gtest/gtest.h>

#include "e2e/engine_session.h"

namespace {

constexpr const char* TWO_THREADS = "hash 4\nthreads 2\n";

}  // namespace

// Commands during a search with a helper thread behave as with one thread:
// "?" plays at once, "new" and "setboard" drop the move, "quit" plays it and
// ends, pondering and analysis run until the opponent's move or "exit".
TEST(Threads, CommandsDuringAThreadedSearch) {
    struct {
        const char* name;
        std::vector<Step> script;
        std::vector<std::string> inOrder;  // texts that must appear in this order
        std::vector<std::string> absent;
    } cases[] = {
        {"move now",
         {Step::send("new\nlevel 40 5 0\ntime 30000\nusermove e2e4\n"), Step::line(XBOARD_SEARCHING),
          Step::send("?\nping 1\n"), Step::line("^pong 1$")},
         {"\nmove ", "pong 1\n"},
         {}},
        {"new",
         {Step::send("new\ntime 30000\nusermove e2e4\n"), Step::line(XBOARD_SEARCHING), Step::send("new\nping 3\n"),
          Step::line("^pong 3$")},
         {"pong 3\n"},
         {"\nmove "}},
        {"setboard",
         {Step::send("new\nforce\nsetboard 4k3/8/8/8/8/8/8/R3K3 w - - 0 1\ntime 30000\ngo\n"),
          Step::line(XBOARD_SEARCHING), Step::send("setboard 4k3/8/8/8/8/8/8/4K2R b - - 0 1\nping 1\n"),
          Step::line("^pong 1$")},
         {"pong 1\n"},
         {"\nmove "}},
        {"quit",
         {Step::send("new\ntime 30000\nusermove e2e4\n"), Step::line(XBOARD_SEARCHING), Step::send("quit\nping 9\n")},
         {"\nmove "},
         {"pong 9"}},
        // With no clock the engine replies at once, then thinks on the
        // opponent's time until the opponent's move comes.
        {"pondering",
         {Step::send("new\nhard\nusermove e2e4\n"), Step::line("^move "), Step::line(XBOARD_SEARCHING),
          Step::send("usermove g1f3\n"), Step::line("^move ")},
         {"\nmove ", "\nmove "},
         {}},
        {"analysis",
         {Step::send("new\nforce\nusermove e2e4\nanalyze\n"), Step::line(R"(^-+ \(3ply\))"), Step::send(".\n"),
          Step::logEntry(R"(command from wb: \(\.\))"), Step::send("exit\nping 1\n"), Step::line("^pong 1$")},
         {"----------------------------------- (3ply)", "pong 1\n"},
         {"\nmove "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineSession engine;
        ASSERT_TRUE(engine.play(c.script, TWO_THREADS));
        size_t at = 0;
        for (const std::string& text : c.inOrder) {
            at = engine.output.find(text, at);
            ASSERT_NE(at, std::string::npos) << text << "\n" << engine.output;
            ++at;
        }
        for (const std::string& text : c.absent) EXPECT_FALSE(engine.said(text)) << text;
        EXPECT_EQ(engine.exitCode, 0);
    }
}

// The thread count from each protocol: xboard's "cores", UCI's Threads.
TEST(Threads, SetByEitherProtocol) {
    EngineSession engine;
    engine.run("xboard\nprotover 2\ncores 3\nnew\nsd 5\nusermove e2e4\nping 1\n");
    EXPECT_TRUE(engine.said(" smp=1"));
    EXPECT_TRUE(engine.said("\nmove "));
    EXPECT_TRUE(engine.said("pong 1\n"));

    ASSERT_TRUE(engine.play({Step::send("uci\nsetoption name Threads value 2\nposition startpos\ngo infinite\n"),
                             Step::line(UCI_SEARCHING), Step::send("isready\n"), Step::line("^readyok$"),
                             Step::send("stop\nposition startpos moves e2e4\ngo depth 5\n"), Step::line("^bestmove "),
                             Step::line("^bestmove ")},
                            TWO_THREADS));
    EXPECT_TRUE(engine.said("\noption name Threads type spin default 2 min 1 max 256\n"));
    EXPECT_TRUE(engine.said("\nreadyok\n"));
    EXPECT_EQ(engine.count("\nbestmove "), 2u);
    EXPECT_EQ(engine.exitCode, 0);
}
