#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/engine_session.h"

namespace {

const std::string SYZYGY_DIR = QUIB_SYZYGY_DIR;

}  // namespace

// UCI: the options are offered, loading says what it found or what was
// wrong, and a search in the tables plays a move that keeps the win,
// reports the tables' score (a centipawn score, not a mate) and its probes.
TEST(TablebaseE2e, UciSessions) {
    struct {
        const char* name;
        std::string input;
        std::vector<std::string> said;
        std::vector<std::string> notSaid;
        bool probed;  // the last info line reports probes
    } cases[] = {
        {"options and loading",
         "uci\nsetoption name SyzygyPath value " + SYZYGY_DIR + "\nisready\n",
         {"\noption name SyzygyPath type string default <empty>\n",
          "\noption name SyzygyProbeDepth type spin default 1 min 1 max 100\n",
          "\noption name SyzygyProbeLimit type spin default 7 min 0 max 7\n",
          "\noption name Syzygy50MoveRule type check default true\n",
          "\ninfo string Found 35 WDL and 35 DTZ tablebase files (up to 4-man)\n", "\nreadyok\n"},
         {},
         false},
        {"a missing folder",
         "uci\nsetoption name SyzygyPath value /no/such/folder\nposition fen 8/1P6/8/8/8/8/k7/4K3 w - - 0 1\n"
         "go depth 3\n",
         {"\ninfo string Syzygy folder not found: /no/such/folder\n", "\nbestmove "},
         {"tbhits", "Found "},
         false},
        {"a won root",
         "uci\nsetoption name SyzygyPath value " + SYZYGY_DIR +
             "\nposition fen 8/1P6/8/8/8/8/k7/4K3 w - - 0 1\ngo depth 5\n",
         {" score cp 30", "\nbestmove b7b8"},
         {" score mate "},
         true},
        {"a capture into the tables",
         "uci\nsetoption name SyzygyPath value " + SYZYGY_DIR +
             "\nposition fen 8/8/8/3b3k/8/8/7P/K2R4 w - - 0 1\ngo depth 4\n",
         {" score cp 30", "\nbestmove d1d5"},
         {" score mate "},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineSession engine;
        engine.run(c.input);
        for (const std::string& line : c.said) EXPECT_TRUE(engine.said(line)) << line << "\n" << engine.output;
        for (const std::string& line : c.notSaid) EXPECT_FALSE(engine.said(line)) << line << "\n" << engine.output;
        if (c.probed) {
            size_t last = engine.output.rfind("\ninfo depth ");
            ASSERT_NE(last, std::string::npos);
            std::string line = engine.output.substr(last + 1, engine.output.find('\n', last + 1) - last - 1);
            EXPECT_NE(line.find(" tbhits "), std::string::npos) << line;
            EXPECT_EQ(line.find(" tbhits 0 "), std::string::npos) << line;
        }
        EXPECT_EQ(engine.exitCode, 0);
    }
}

// xboard: the feature, "egtpath syzygy PATH", the loading message in
// xboard's form, and the probes in the thinking output; the ini key loads
// the tables at start-up.
TEST(TablebaseE2e, XboardAndIni) {
    EngineSession engine;
    engine.run("xboard\nprotover 2\negtpath syzygy " + SYZYGY_DIR +
               "\negtpath gaviota /x\nnew\nforce\nsetboard 8/8/8/3b3k/8/8/7P/K2R4 w - - 0 1\npost\nsd 4\ngo\n");
    for (const char* text :
         {" egt=\"syzygy\"\n", "\ntelluser (Quib) Found 35 WDL and 35 DTZ tablebase files (up to 4-man)\n",
          "\nError (unknown table kind): gaviota\n", " tbhits\n", "\nmove d1d5\n"})
        EXPECT_TRUE(engine.said(text)) << text << "\n" << engine.output;

    // Under UCI the start-up messages come after "uciok", as info strings.
    EngineSession configured;
    std::string ini = "hash 1\nlogfile quib.log\nsyzygypath /no/such/folder:" + SYZYGY_DIR + "\n";
    configured.run("uci\nposition fen 8/1P6/8/8/8/8/k7/4K3 w - - 0 1\ngo depth 3\n", ini.c_str());
    for (const char* text : {"\nuciok\ninfo string Syzygy folder not found: /no/such/folder\n",
                             "\ninfo string Found 35 WDL and 35 DTZ tablebase files (up to 4-man)\n", " tbhits "})
        EXPECT_TRUE(configured.said(text)) << text << "\n" << configured.output;
    EXPECT_TRUE(configured.logged("INI: Syzygy path: (/no/such/folder:" + SYZYGY_DIR + ")"));
}
