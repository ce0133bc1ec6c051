// quib-tune: the tools that fit the evaluation's weights.
//
//   quib-tune data GAMES.pgn [GAMES2.pgn ...] > positions.txt
//
// writes the quiet positions of the games, each labelled with its game's
// result (tune/dataset.h), and reports the counts on standard error.
//
//   quib-tune fit positions.txt [epochs] [rate] [ridge] > src/eval/fitted_weights.cpp
//
// fits the weights of the fitted evaluation to those results, starting from the
// weights built in (tune/fit.h; default 2000 epochs at rate 1, ridge 1e-7),
// reports the scaling and the error before and after on standard error, and
// writes the weights as their source file. The last tenth of the positions
// is held out of the fit: its error shows whether the weights learnt the
// games or only the positions they were fitted to.
//
//   quib-tune datagen --out DIR [--games N] [--workers W] [--nodes 5000]
//                     [--seed 1] [--openings tools/match/openings.pgn]
//                     [--random-plies 8] [--hash 16] [--net FILE]
//
// plays the modern search against itself in W worker processes, one game
// each at a time, and appends the positions it keeps, with the search's
// score and the game's result, to DIR/positions.bin in the trainers'
// 32-byte record (tune/datagen.h, tune/marlin.h). It reports its progress
// on standard error every ten seconds. Without --games it plays until
// stopped; stopped in any way, it resumes when run again with the same
// arguments (the number of workers may differ: the data does not depend on
// it). --net scores with that network instead of the fitted evaluation.
//
//   quib-tune wdl positions.bin [more.bin ...] > model.txt
//
// fits the win/draw/loss model to self-play records (tune/wdl_fit.h) and
// writes its constants for search/wdl.cpp.
//
//   quib-tune train --data FILE[,FILE2] --out DIR [--hidden 256] [--buckets 1]
//                   [--epochs 30] [--batch 16384] [--lr 0.001] [--lr-step 10] [--wdl 0.25]
//                   [--threads 2] [--seed 1] [--init FILE] [--mirror] [--resume]
//
// trains the evaluation network on those records (tune/nnue_train.h):
// the loss of each epoch on standard error and in DIR/loss.csv and
// DIR/loss.svg, the network of each epoch as DIR/quib-EPOCH.nnue, and a
// checkpoint that --resume goes on from. --init starts from the weights of
// a network file (of the same sizes) instead of random ones. --buckets
// gives the output layer that many buckets by the number of men (at most
// nnue::MAX_BUCKETS).
//
//   quib-tune check --data FILE[,FILE2] [--net FILE] [--seed 1]
//
// scores the records the trainer holds out (with the same seed) by the
// fitted evaluation and by the network (the built-in one, or FILE), and
// prints how well each static score predicts the records' scores and
// results: a first look at a network before any match.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "board/tables.h"
#include "tune/datagen.h"
#include "tune/dataset.h"
#include "tune/fit.h"
#include "tune/nnue_train.h"
#include "tune/wdl_fit.h"

namespace {

constexpr int EXIT_USAGE = 2;

constexpr int DEFAULT_EPOCHS = 2000;
constexpr double DEFAULT_RATE = 1.0;    // centipawns a step, at most, early on
constexpr double DEFAULT_RIDGE = 1e-7;  // the pull of each weight back to its start
constexpr double HELD_OUT_SHARE = 0.1;
constexpr int REPORT_EVERY = 100;  // epochs between two reports of the error

constexpr int32_t MAX_WORKERS = 256;
constexpr int32_t MAX_RANDOM_PLIES = 100;
constexpr int32_t MAX_DATAGEN_HASH_MB = 65536;

int usage() {
    std::cerr
        << "usage: quib-tune data GAMES.pgn [GAMES2.pgn ...] > positions.txt\n"
           "       quib-tune fit positions.txt [epochs] [rate] [ridge] > fitted_weights.cpp\n"
           "       quib-tune datagen --out DIR [--games N] [--workers W] [--nodes 5000] [--seed 1]\n"
           "                         [--openings tools/match/openings.pgn] [--random-plies 8] [--hash 16] [--net FILE]\n"
           "       quib-tune wdl positions.bin [more.bin ...] > model.txt\n"
           "       quib-tune train --data FILE[,FILE2] --out DIR [--hidden 256] [--buckets 1] [--epochs 30] [--batch 16384]\n"
           "                       [--lr 0.001] [--lr-step 10] [--wdl 0.25] [--threads 2] [--seed 1]\n"
           "                       [--init FILE] [--mirror] [--resume]\n"
           "       quib-tune check --data FILE[,FILE2] [--net FILE] [--seed 1]\n";
    return EXIT_USAGE;
}

// A whole decimal number within [low, high]; false for anything else.
template <typename T> bool readNumber(const char* text, T low, T high, T& value) {
    std::istringstream in(text);
    long long number = 0;
    if (!(in >> number) || in.peek() != EOF || number < static_cast<long long>(low) ||
        number > static_cast<long long>(high))
        return false;
    value = static_cast<T>(number);
    return true;
}

int datagen(int argc, char** argv) {
    DatagenOptions options;
    DatagenRecipe& r = options.recipe;
    for (int i = 2; i < argc; i += 2) {
        std::string_view name = argv[i];
        if (i + 1 >= argc) return usage();
        const char* value = argv[i + 1];
        bool ok = true;
        if (name == "--out") options.outDir = value;
        else if (name == "--openings") options.openingsPath = value;
        else if (name == "--games") ok = readNumber<int64_t>(value, 0, INT64_MAX, options.games);
        else if (name == "--workers") ok = readNumber<int32_t>(value, 1, MAX_WORKERS, options.workers);
        else if (name == "--nodes") ok = readNumber<int64_t>(value, 1, INT64_MAX / HARD_NODE_FACTOR, r.nodes);
        else if (name == "--seed") ok = readNumber<uint64_t>(value, 0, INT64_MAX, r.seed);
        else if (name == "--random-plies") ok = readNumber<int32_t>(value, 0, MAX_RANDOM_PLIES, r.randomPlies);
        else if (name == "--hash") ok = readNumber<int32_t>(value, 1, MAX_DATAGEN_HASH_MB, r.hashMegabytes);
        else if (name == "--net") r.network = value;
        else ok = false;
        if (!ok) {
            std::cerr << "quib-tune: bad argument " << name << " " << value << "\n";
            return usage();
        }
    }
    if (options.outDir.empty()) return usage();
    return runDatagen(options, std::cerr);
}

// A decimal number within [low, high]; false for anything else.
bool readReal(const char* text, double low, double high, double& value) {
    std::istringstream in(text);
    return in >> value && in.peek() == EOF && value >= low && value <= high;
}

// The files of a comma-separated list.
void addFiles(const char* list, std::vector<std::string>& files) {
    std::istringstream in(list);
    for (std::string file; std::getline(in, file, ',');)
        if (!file.empty()) files.push_back(file);
}

int train(int argc, char** argv) {
    TrainOptions o;
    std::vector<std::string> files;
    for (int i = 2; i < argc; i += 2) {
        std::string_view name = argv[i];
        if (name == "--resume" || name == "--mirror") {
            (name == "--resume" ? o.resume : o.mirror) = true;
            --i;
            continue;
        }
        if (i + 1 >= argc) return usage();
        const char* value = argv[i + 1];
        bool ok = true;
        if (name == "--data") addFiles(value, files);
        else if (name == "--out") o.outDir = value;
        else if (name == "--hidden")
            ok = readNumber<int32_t>(value, 1, nnue::MAX_HIDDEN, o.hidden) && o.hidden % nnue::HIDDEN_STEP == 0;
        else if (name == "--buckets") ok = readNumber<int32_t>(value, 1, nnue::MAX_BUCKETS, o.buckets);
        else if (name == "--epochs") ok = readNumber<int32_t>(value, 1, 1000000, o.epochs);
        else if (name == "--batch") ok = readNumber<int32_t>(value, 1, 1 << 24, o.batch);
        else if (name == "--lr") ok = readReal(value, 0, 1, o.lr);
        else if (name == "--lr-step") ok = readNumber<int32_t>(value, 1, 1000000, o.lrStep);
        else if (name == "--wdl") ok = readReal(value, 0, 1, o.wdl);
        else if (name == "--threads") ok = readNumber<int32_t>(value, 1, MAX_WORKERS, o.threads);
        else if (name == "--seed") ok = readNumber<uint64_t>(value, 0, INT64_MAX, o.seed);
        else if (name == "--init") o.init = value;
        else ok = false;
        if (!ok) {
            std::cerr << "quib-tune: bad argument " << name << " " << value << "\n";
            return usage();
        }
    }
    if (files.empty() || o.outDir.empty()) return usage();
    std::vector<PackedPosition> records;
    if (!readRecords(files, records, std::cerr)) return 1;
    return trainNetwork(o, records, std::cerr).empty() ? 1 : 0;
}

int check(int argc, char** argv) {
    std::vector<std::string> files;
    std::string net;
    uint64_t seed = 1;
    for (int i = 2; i < argc; i += 2) {
        std::string_view name = argv[i];
        if (i + 1 >= argc) return usage();
        const char* value = argv[i + 1];
        bool ok = true;
        if (name == "--data") addFiles(value, files);
        else if (name == "--net") net = value;
        else if (name == "--seed") ok = readNumber<uint64_t>(value, 0, INT64_MAX, seed);
        else ok = false;
        if (!ok) {
            std::cerr << "quib-tune: bad argument " << name << " " << value << "\n";
            return usage();
        }
    }
    if (files.empty()) return usage();
    if (!net.empty() && !nnue::loadNetworkFile(net)) {
        std::cerr << "quib-tune: cannot use the network " << net << "\n";
        return 1;
    }
    std::vector<PackedPosition> records;
    if (!readRecords(files, records, std::cerr)) return 1;
    RecordCheck c = checkRecords(records, seed);
    std::cout << "held out: " << c.records << " records of " << records.size() << " (" << c.games << " games)\n"
              << "            loss on score   loss on result   mean difference (cp)\n"
              << std::fixed;
    for (auto [label, p] : {std::pair{"fitted ", c.fitted}, std::pair{"network", c.network}})
        std::cout << label << "     " << std::setprecision(5) << p.scoreLoss << "         " << p.resultLoss
                  << "          " << std::setprecision(1) << p.meanDifference << "\n";
    return std::cout ? 0 : 1;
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
    for (int i = 0; i < fitted_eval::WEIGHT_COUNT; ++i) {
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
    FitWeights w = weightsOf(fitted_eval::Weights);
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
    if (command != "data" && command != "fit" && command != "datagen" && command != "train" && command != "check")
        return usage();
    initTables();
    initHashKeys();
    if (command == "datagen") return datagen(argc, argv);
    if (command == "train") return train(argc, argv);
    if (command == "check") return check(argc, argv);
    return command == "data" ? writeData(argc, argv) : fit(argc, argv);
}
