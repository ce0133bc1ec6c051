// quib-tune: the tools that fit the evaluation's weights.
//
//   quib-tune data GAMES.pgn [GAMES2.pgn ...] > positions.txt
//
// writes the quiet positions of the games, each labelled with its game's
// result (tune/dataset.h), and reports the counts on standard error.
//
//   quib-tune fit positions.txt [epochs] [rate] [ridge] > src/eval/modern_weights.cpp
//
// fits the modern evaluation's weights to those results, starting from the
// weights built in (tune/fit.h; default 2000 epochs at rate 1, ridge 1e-7),
// reports the scaling and the error before and after on standard error, and
// writes the weights as their source file. The last tenth of the positions
// is held out of the fit: its error shows whether the weights learnt the
// games or only the positions they were fitted to.
//
//   quib-tune wdl positions.bin [more.bin ...] > model.txt
//
// fits the win/draw/loss model to self-play records (tune/wdl_fit.h) and
// writes its constants for search/wdl.cpp.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "board/tables.h"
#include "tune/dataset.h"
#include "tune/fit.h"
#include "tune/wdl_fit.h"

namespace {

constexpr int EXIT_USAGE = 2;

constexpr int DEFAULT_EPOCHS = 2000;
constexpr double DEFAULT_RATE = 1.0;    // centipawns a step, at most, early on
constexpr double DEFAULT_RIDGE = 1e-7;  // the pull of each weight back to its start
constexpr double HELD_OUT_SHARE = 0.1;
constexpr int REPORT_EVERY = 100;  // epochs between two reports of the error

int usage() {
    std::cerr << "usage: quib-tune data GAMES.pgn [GAMES2.pgn ...] > positions.txt\n"
                 "       quib-tune fit positions.txt [epochs] [rate] [ridge] > modern_weights.cpp\n"
                 "       quib-tune wdl positions.bin [more.bin ...] > model.txt\n";
    return EXIT_USAGE;
}

int writeData(int argc, char** argv) {
    DataSetCounts counts;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::cerr << "quib-tune: cannot read " << argv[i] << '\n';
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        writeDataSet(text.str(), std::cout, counts);
    }
    std::cout.flush();
    printCounts(std::cerr, counts);
    return std::cout ? 0 : 1;
}

// The weights rounded as they will be compiled.
FitWeights rounded(FitWeights w) {
    for (int i = 0; i < modern_eval::WEIGHT_COUNT; ++i) {
        w.mg[i] = std::round(w.mg[i]);
        w.eg[i] = std::round(w.eg[i]);
    }
    return w;
}

int fit(int argc, char** argv) {
    std::ifstream in(argv[2]);
    if (!in) {
        std::cerr << "quib-tune: cannot read " << argv[2] << '\n';
        return 1;
    }
    int epochs = argc > 3 ? std::atoi(argv[3]) : DEFAULT_EPOCHS;
    double rate = argc > 4 ? std::atof(argv[4]) : DEFAULT_RATE;
    double ridge = argc > 5 ? std::atof(argv[5]) : DEFAULT_RIDGE;
    int64_t skipped = 0;
    TuningSet set = readTuningSet(in, skipped);
    TuningSet heldOut = takeTail(set, HELD_OUT_SHARE);
    std::cerr << "positions: " << set.positions.size() << " fitted, " << heldOut.positions.size() << " held out ("
              << skipped << " lines skipped)\n";
    FitWeights w = weightsOf(modern_eval::Weights);
    double k = set.positions.empty() ? 1.0 : fitScaling(set, w);
    auto errors = [&](const FitWeights& weights) {
        return std::to_string(meanError(set, weights, k)) + ", held out " +
               std::to_string(meanError(heldOut, weights, k));
    };
    std::cerr << "scaling: " << k << "\nerror before: " << errors(w) << "\n";
    fitWeights(set, w, k, epochs, rate, ridge, std::cerr, REPORT_EVERY);
    std::cerr << "error after (rounded weights): " << errors(rounded(w)) << "\n";
    writeWeightsSource(std::cout, w);
    return std::cout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string_view command = argv[1];
    if (command == "wdl") return runWdlFit(argc - 2, argv + 2);
    if (command != "data" && command != "fit") return usage();
    initTables();
    initHashKeys();
    return command == "data" ? writeData(argc, argv) : fit(argc, argv);
}
