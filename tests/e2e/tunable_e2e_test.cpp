#include <gtest/gtest.h>

#include "e2e/engine_session.h"
#include "search/tunable.h"

// "spsa" on the command line and in a session: the tuning build prints its
// constants for OpenBench's SPSA form, one line each; the normal build,
// which has none to set, says so, prints no parameter line and fails the
// command line.
TEST(Tunable, SpsaCommand) {
    for (const char* input : {"", "uci\nspsa\nquit\n", "spsa\nquit\n"}) {
        SCOPED_TRACE(input);
        EngineSession engine;
        if (*input) engine.run(input);
        else engine.runWith({"spsa"});
        if (tunable::TUNING_BUILD) {
            EXPECT_TRUE(
                engine.said("\nRFP_MARGIN, int, " + std::to_string(tunable::RFP_MARGIN) + ", 20, 200, 8, 0.002\n"));
            EXPECT_EQ(engine.count(", int, "), std::size(tunable::Tunables));
        } else {
            EXPECT_TRUE(engine.said("spsa: this build has no tunable constants"));
            EXPECT_EQ(engine.count(", int, "), 0u);
            if (!*input) {
                EXPECT_EQ(engine.exitCode, 1);
            }
        }
    }
}
