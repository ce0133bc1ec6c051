#include <gtest/gtest.h>

#include "e2e/engine_session.h"

namespace {

// The start lines of an output, in order.
std::string startLines(const std::string& output) {
    std::string starts;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("info string genfens ", 0) == 0) starts += line + "\n";
    return starts;
}

}  // namespace

// OpenBench's form: the request as one argument (its extra words empty),
// then "quit"; a UCI session gives the same starts and goes on after them.
TEST(Genfens, CommandLineAndSessionGiveTheSameStarts) {
    EngineSession commandLine;
    commandLine.runWith({"genfens 3 seed 11 book None ", "quit"});
    EXPECT_EQ(commandLine.exitCode, 0);
    std::string starts = startLines(commandLine.output);
    EXPECT_EQ(occurrences(starts, "\n"), 3u) << commandLine.output;

    EngineSession session;
    session.run("uci\ngenfens 3 seed 11 book None\nisready\nquit\n");
    EXPECT_EQ(startLines(session.output), starts);
    EXPECT_TRUE(session.said(starts + "readyok\n")) << session.output;
}

// A request that cannot be met says so, writes no start and fails the
// command line.
TEST(Genfens, BadRequestsEndWithAMessage) {
    for (const char* request : {"genfens 3 seed 1 book missing.epd", "genfens 3"}) {
        SCOPED_TRACE(request);
        EngineSession engine;
        engine.runWith({request, "quit"});
        EXPECT_EQ(engine.exitCode, 1);
        EXPECT_EQ(engine.count("info string error: genfens "), 1u) << engine.output;
        EXPECT_TRUE(engine.said("quib: genfens ")) << engine.output;
        EXPECT_EQ(startLines(engine.output), "");
    }
}
