#include "search/bench.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "helpers.h"
#include "search/tt.h"
#include "util/log.h"
#include "util/settings.h"

namespace {

// The committed signatures: "flavour depth nodes" per line; "modern" is the
// modern style (with the default flavour), "fitted" the modern style with
// the fitted evaluation, "nnue" the modern style with the built-in network
// (a new default network changes it).
std::map<std::pair<std::string, int>, int64_t> expectedSignatures() {
    std::ifstream in(std::string(QUIB_TEST_DATA) + "/bench.txt");
    std::map<std::pair<std::string, int>, int64_t> signatures;
    std::string flavour;
    int depth;
    int64_t nodes;
    while (in >> flavour >> depth >> nodes) signatures[{flavour, depth}] = nodes;
    return signatures;
}

}  // namespace

// Any change to the search's behaviour shows here; update bench.txt only
// on purpose, with the reason in the commit message.
TEST(Bench, SignatureIsStable) {
    auto signatures = expectedSignatures();
    ASSERT_FALSE(signatures.empty());
    SettingsGuard restore;
    const std::map<std::string, std::pair<int32_t, int32_t>> kinds = {
        {"default", {FLAVOUR_DEFAULT, STYLE_CLASSIC}}, {"old", {FLAVOUR_OLD, STYLE_CLASSIC}},
        {"modern", {FLAVOUR_DEFAULT, STYLE_MODERN}},   {"fitted", {FLAVOUR_FITTED, STYLE_MODERN}},
        {"nnue", {FLAVOUR_NNUE, STYLE_MODERN}},
    };
    for (const auto& [flavour, kind] : kinds) {
        mutableSettings().flavor = kind.first;
        mutableSettings().style = kind.second;
        for (const auto& [key, nodes] : signatures) {
            if (key.first != flavour) continue;
            SCOPED_TRACE(flavour + " depth " + std::to_string(key.second));
            EXPECT_EQ(bench(key.second).nodes, nodes);
        }
    }
}

// The signature must not depend on what ran before: the same node count
// twice in a row, with the game's table and st.killers in use in between.
TEST(Bench, RepeatsItself) {
    BenchResult first = bench(4);
    EXPECT_EQ(bench(4).nodes, first.nodes);
}
