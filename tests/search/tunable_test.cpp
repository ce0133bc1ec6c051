#include "search/tunable.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "helpers.h"
#include "search/bench.h"
#include "shell/options.h"

namespace {

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) {
        field.erase(0, field.find_first_not_of(' '));
        fields.push_back(field);
    }
    return fields;
}

}  // namespace

// One line a constant, as OpenBench's SPSA form parses it: seven fields
// split at the commas (name, int, value, min, max, step, learning rate),
// the value within its range, a name fit for an option (OpenBench hands
// them to the match runner as option.NAME=VALUE), no name twice.
TEST(Tunable, SpsaInputIsOpenBenchsForm) {
    std::ostringstream out;
    tunable::writeSpsaInput(out);
    std::istringstream lines(out.str());
    std::set<std::string> names;
    size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        SCOPED_TRACE(line);
        std::vector<std::string> f = fieldsOf(line);
        ASSERT_EQ(f.size(), 7u);
        EXPECT_EQ(f[0].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"), std::string::npos);
        EXPECT_TRUE(names.insert(f[0]).second);
        EXPECT_EQ(f[1], "int");
        int value = std::stoi(f[2]), min = std::stoi(f[3]), max = std::stoi(f[4]);
        EXPECT_LE(min, value);
        EXPECT_LE(value, max);
        EXPECT_GT(std::stoi(f[5]), 0);
        EXPECT_EQ(f[6], "0.002");
    }
    EXPECT_EQ(count, std::size(tunable::Tunables));
    EXPECT_EQ(out.str().back(), '\n');
}

#ifdef QUIB_TUNABLE

// The tuning build: each constant is a UCI spin of its own name and range,
// set through the option table; a value out of range is refused, and a
// reduction's change rebuilds the table the search reads (the signature
// moves, and comes back with the default).
TEST(Tunable, OptionsSetTheConstants) {
    SettingsGuard restore;
    std::ostringstream declared;
    declareOptions(Protocol::Uci, declared);
    const std::string rfpDefault = std::to_string(tunable::RFP_MARGIN);
    EXPECT_NE(declared.str().find("option name RFP_MARGIN type spin default " + rfpDefault + " min 20 max 200\n"),
              std::string::npos);
    for (const tunable::Tunable& t : tunable::Tunables)
        EXPECT_NE(declared.str().find("option name " + std::string(t.name) + " type spin"), std::string::npos)
            << t.name;

    EXPECT_TRUE(setOption(Protocol::Uci, "rfp_margin", "90"));
    EXPECT_EQ(tunable::RFP_MARGIN, 90);
    EXPECT_FALSE(setOption(Protocol::Uci, "RFP_MARGIN", "500"));
    EXPECT_EQ(tunable::RFP_MARGIN, 90);
    std::ostringstream spsa;
    tunable::writeSpsaInput(spsa);
    EXPECT_NE(spsa.str().find("RFP_MARGIN, int, 90, 20, 200,"), std::string::npos);
    EXPECT_TRUE(setOption(Protocol::Uci, "RFP_MARGIN", rfpDefault));

    mutableSettings().style = STYLE_MODERN;
    int64_t before = bench(7).nodes;
    const std::string lmrDefault = std::to_string(tunable::LMR_QUIET_BASE);
    EXPECT_TRUE(setOption(Protocol::Uci, "LMR_QUIET_BASE", "150"));
    EXPECT_NE(bench(7).nodes, before);
    EXPECT_TRUE(setOption(Protocol::Uci, "LMR_QUIET_BASE", lmrDefault));
    EXPECT_EQ(bench(7).nodes, before);
}

#endif
