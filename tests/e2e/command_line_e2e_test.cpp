#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e/engine_session.h"

namespace {

// The committed bench signature of a flavour at a depth.
std::string signature(const std::string& flavour, int depth) {
    std::ifstream in(std::string(QUIB_TEST_DATA) + "/bench.txt");
    std::string name;
    int d;
    std::string nodes;
    while (in >> name >> d >> nodes)
        if (name == flavour && d == depth) return nodes;
    ADD_FAILURE() << "no signature for " << flavour << " " << depth;
    return "?";
}

}  // namespace

// Each argument is one command, then the engine quits without reading its
// input (the "uci" fed to it is never answered); the bench's last line is
// the total in the form test frameworks parse, the same count as above it.
TEST(CommandLine, BenchRunsAndQuits) {
    EngineSession engine;
    engine.runWith({"bench 5"}, "uci\nbench 3\n");
    // The command line speaks UCI, and so plays UCI's settings: the network.
    std::string nodes = signature("nnue", 5);
    EXPECT_EQ(engine.exitCode, 0);
    EXPECT_TRUE(engine.said("Nodes searched: " + nodes + "\n"));
    // The last line: "N nodes N nps" with the signature and a speed.
    std::string last = engine.output.substr(engine.output.rfind('\n', engine.output.size() - 2) + 1);
    std::istringstream words(last);
    std::string total, nodesWord, npsWord;
    long long speed = 0;
    words >> total >> nodesWord >> speed >> npsWord;
    EXPECT_EQ(total, nodes) << last;
    EXPECT_EQ(nodesWord, "nodes");
    EXPECT_GT(speed, 0);
    EXPECT_EQ(npsWord, "nps");
    EXPECT_TRUE(last.ends_with(" nps\n"));
    EXPECT_EQ(engine.count(" nps\n"), 1u);
    EXPECT_FALSE(engine.said("uciok"));
    // The interfaces' greeting is not for the command line.
    EXPECT_FALSE(engine.said("feature done=0"));
    EXPECT_FALSE(engine.said("wishes you"));
}

// OpenBench's form: a setoption with no "uci" before it, then the bench,
// then "quit", after which nothing more runs.
TEST(CommandLine, SetoptionThenBenchThenQuit) {
    EngineSession engine;
    engine.runWith({"setoption name Evaluation value fitted", "bench 5", "quit", "bench 3"});
    EXPECT_EQ(engine.exitCode, 0);
    EXPECT_TRUE(engine.said("Nodes searched: " + signature("fitted", 5) + "\n"));
    EXPECT_EQ(engine.count(" nps\n"), 1u);
}

// UCI commands set up the game the console commands work on, and a missing
// quib.ini leaves the defaults.
TEST(CommandLine, UciAndConsoleCommandsShareTheGame) {
    EngineSession engine;
    engine.runWith({"position startpos moves e2e4", "perft 3", "isready"}, "", nullptr);
    EXPECT_EQ(engine.exitCode, 0);
    EXPECT_TRUE(engine.said("info string no quib.ini here: the settings are the defaults\n"));
    EXPECT_TRUE(engine.said("\nNodes searched: 13160\nTime: "));
    EXPECT_TRUE(engine.said("readyok\n"));
}

// Without arguments the engine greets as it always has and reads its input.
TEST(CommandLine, NoArgumentReadsTheInput) {
    EngineSession engine;
    engine.runWith({}, "bench 3\nquit\n");
    EXPECT_EQ(engine.output.rfind("feature done=0\n\n-----------------------------------\nQuib v2.3 wishes you", 0),
              0u);
    EXPECT_EQ(engine.count(" nps\n"), 1u);
}
