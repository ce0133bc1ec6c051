#include <gtest/gtest.h>

#include <fstream>

#include "e2e/engine_session.h"

// The engine's own "bench" prints the committed signatures, flavour by
// flavour, and the modern style's: with the default evaluation ("modern")
// with the fitted one ("fitted") and with the network ("nnue").
TEST(Bench, BinaryPrintsTheCommittedSignatures) {
    std::ifstream in(std::string(QUIB_TEST_DATA) + "/bench.txt");
    std::string flavour;
    int depth;
    long long nodes;
    int checked = 0;
    while (in >> flavour >> depth >> nodes) {
        SCOPED_TRACE(flavour + " " + std::to_string(depth));
        EngineSession engine;
        std::string ini = flavour == "old"      ? "hash 1\nflavor old\n"
                          : flavour == "modern" ? "hash 1\nstyle modern\n"
                          : flavour == "fitted" ? "hash 1\nstyle modern\nflavor modern\n"
                          : flavour == "nnue"   ? "hash 1\nstyle modern\nflavor nnue\n"
                                                : "hash 1\n";
        engine.run("bench " + std::to_string(depth) + "\nquit\n", ini.c_str());
        EXPECT_TRUE(engine.said("\nNodes searched: " + std::to_string(nodes) + "\n"));
        ++checked;
    }
    EXPECT_GT(checked, 0);
}
