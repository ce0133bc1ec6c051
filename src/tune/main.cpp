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
//                     [--random-plies 8] [--hash 16] [--net FILE] [--format marlin|compact]
//                     [--variant chess960|dfrc]
//
// plays the modern search against itself in W worker processes, one game
// each at a time, and appends the positions it keeps, with the search's
// score and the game's result, to DIR/positions.bin in the trainers'
// 32-byte record (tune/datagen.h, tune/marlin.h), or with --format compact
// the games, a few bytes a position, to DIR/games.bin (tune/compact.h). It reports its progress
// on standard error every ten seconds. Without --games it plays until
// stopped; stopped in any way, it resumes when run again with the same
// arguments (the number of workers may differ: the data does not depend on
// it). --net scores with that network instead of the fitted evaluation.
// --variant starts the games from the Chess960 setups (dfrc: a setup drawn
// for each side) instead of the openings file's lines.
//
// Every command that reads records (wdl, train, check, expand) reads either form.
//
//   quib-tune wdl positions.bin [more.bin ...] > model.txt
//
// fits the win/draw/loss model to self-play records (tune/wdl_fit.h) and
// writes its constants for search/wdl.cpp.
//
//   quib-tune train --data FILE[,FILE2] --out DIR [--hidden 256] [--buckets 1]
//                   [--king-buckets K] [--epochs 30] [--batch 16384] [--lr 0.001]
//                   [--lr-step 10] [--wdl 0.25] [--threads 2] [--seed 1] [--init FILE]
//                   [--mirror] [--resume]
//
// trains the evaluation network on those records (tune/nnue_train.h):
// the loss of each epoch on standard error and in DIR/loss.csv and
// DIR/loss.svg, the network of each epoch as DIR/quib-EPOCH.nnue, and a
// checkpoint that --resume goes on from. --init starts from the weights of
// a network file (of the same sizes) instead of random ones. --buckets
// gives the output layer that many buckets by the number of men (at most
// nnue::MAX_BUCKETS); --king-buckets gives the inputs buckets by the own
// king's square, mirrored: 1, 2, 4, 8 or 16 for a preset, or the 32 buckets
// of files a-d, rank 1 first, separated by commas (tune/nnue_train.h).
//
//   quib-tune check --data FILE[,FILE2] [--net FILE] [--seed 1]
//
// scores the records the trainer holds out (with the same seed) by the
// fitted evaluation and by the network (the built-in one, or FILE), and
// prints how well each static score predicts the records' scores and
// results: a first look at a network before any match.
//
//   quib-tune pgn --out FILE GAMES.pgn [GAMES2.pgn ...]
//
// turns games played elsewhere, with the engines' scores in the move
// comments (the PGNs of OpenBench's data-generation workloads, "-" for
// standard input), into the generator's records, kept by the generator's
// own filter (tune/pgn_import.h), and writes them to FILE; the counts go to
// standard error.
//
//   quib-tune expand --data FILE[,FILE2] --out FILE
//
// writes the records of the files (either form) as marlinformat records,
// for the trainers that read only that form, and reports how many and how
// fast on standard error.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "board/tables.h"
#include "tune/datagen.h"
#include "tune/dataset.h"
#include "tune/fit.h"
#include "tune/nnue_train.h"
#include "tune/pgn_import.h"
#include "tune/wdl_fit.h"
#include "util/files.h"
#include "util/platform.h"

namespace {

constexpr int EXIT_USAGE = 2;

constexpr int DEFAULT_EPOCHS = 2000;
constexpr double DEFAULT_RATE = 1.0;    // centipawns a step, at most, early on
constexpr double DEFAULT_RIDGE = 1e-7;  // the pull of each weight back to its start
constexpr double HELD_OUT_SHARE = 0.1;
constexpr int REPORT_EVERY = 100;  // epochs between two reports of the error
constexpr int MAX_FIT_EPOCHS = 10000000;
constexpr double MAX_FIT_RATE = 1000;

constexpr int32_t MAX_WORKERS = 256;
constexpr int32_t MAX_RANDOM_PLIES = 100;
constexpr int32_t MAX_DATAGEN_HASH_MB = 65536;

int usage() {
    // clang-format off
    std::cerr
        << "usage: quib-tune data GAMES.pgn [GAMES2.pgn ...] > positions.txt\n"
           "       quib-tune fit positions.txt [epochs] [rate] [ridge] > fitted_weights.cpp\n"
           "       quib-tune datagen --out DIR [--games N] [--workers W] [--nodes 5000] [--seed 1]\n"
           "                         [--openings tools/match/openings.pgn] [--random-plies 8] [--hash 16] [--net FILE]\n"
           "                         [--format marlin|compact] [--variant chess960|dfrc]\n"
           "       quib-tune wdl positions.bin [more.bin ...] > model.txt\n"
           "       quib-tune train --data FILE[,FILE2] --out DIR [--hidden 256] [--buckets 1] [--king-buckets K]\n"
           "                       [--epochs 30] [--batch 16384]\n"
           "                       [--lr 0.001] [--lr-step 10] [--wdl 0.25] [--threads 2] [--seed 1]\n"
           "                       [--init FILE] [--mirror] [--resume]\n"
           "       quib-tune check --data FILE[,FILE2] [--net FILE] [--seed 1]\n"
           "       quib-tune pgn --out FILE GAMES.pgn [GAMES2.pgn ...]\n"
           "       quib-tune expand --data FILE[,FILE2] --out FILE\n";
    // clang-format on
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

// A decimal number within [low, high]; false for anything else.
bool readReal(const char* text, double low, double high, double& value) {
    std::istringstream in(text);
    return in >> value && in.peek() == EOF && value >= low && value <= high;
}

// One option of a command: its name and what reads its value (false when
// the value is refused); a flag takes no value, and its reader gets none.
struct Argument {
    std::string_view name;
    std::function<bool(const char*)> read;
    bool flag = false;
};

template <typename T> std::function<bool(const char*)> numberInto(T& target, T low, T high) {
    return [&target, low, high](const char* v) { return readNumber<T>(v, low, high, target); };
}

std::function<bool(const char*)> realInto(double& target, double low, double high) {
    return [&target, low, high](const char* v) { return readReal(v, low, high, target); };
}

std::function<bool(const char*)> textInto(std::string& target) {
    return [&target](const char* v) {
        target = v;
        return true;
    };
}

// The files of a comma-separated list.
std::function<bool(const char*)> filesInto(std::vector<std::string>& files) {
    return [&files](const char* list) {
        std::istringstream in(list);
        for (std::string file; std::getline(in, file, ',');)
            if (!file.empty()) files.push_back(file);
        return true;
    };
}

std::function<bool(const char*)> flagInto(bool& target) {
    return [&target](const char*) {
        target = true;
        return true;
    };
}

// Reads a command's arguments (those after its name) by its options; a word
// that is no option is a file for `files` (none allowed when null). False,
// with a message, for an unknown option, a missing value, a value refused
// or a file where none belongs.
bool readArguments(int argc, char** argv, std::initializer_list<Argument> arguments,
                   std::vector<std::string>* files = nullptr) {
    for (int i = 2; i < argc; ++i) {
        std::string_view word = argv[i];
        auto option =
            std::find_if(arguments.begin(), arguments.end(), [&](const Argument& a) { return a.name == word; });
        if (option == arguments.end()) {
            if (files && !word.starts_with("--")) {
                files->emplace_back(word);
                continue;
            }
            std::cerr << "quib-tune: unknown argument " << word << "\n";
            return false;
        }
        if (option->flag) {
            option->read(nullptr);
            continue;
        }
        if (i + 1 >= argc) {
            std::cerr << "quib-tune: " << word << " needs a value\n";
            return false;
        }
        if (!option->read(argv[++i])) {
            std::cerr << "quib-tune: bad argument " << word << " " << argv[i] << "\n";
            return false;
        }
    }
    return true;
}

// 0 when standard output has taken everything written to it; 1, with a
// message, when it has not (a full disk, a closed pipe).
int outputWritten() {
    if (std::cout.flush()) return 0;
    std::cerr << "quib-tune: cannot write the output: " << systemReason() << "\n";
    return 1;
}

int datagen(int argc, char** argv) {
    DatagenOptions options;
    DatagenRecipe& r = options.recipe;
    bool read = readArguments(argc, argv,
                              {{"--out", textInto(options.outDir)},
                               {"--openings", textInto(options.openingsPath)},
                               {"--games", numberInto<int64_t>(options.games, 0, INT64_MAX)},
                               {"--workers", numberInto<int32_t>(options.workers, 1, MAX_WORKERS)},
                               {"--nodes", numberInto<int64_t>(r.nodes, 1, INT64_MAX / HARD_NODE_FACTOR)},
                               {"--seed", numberInto<uint64_t>(r.seed, 0, INT64_MAX)},
                               {"--random-plies", numberInto<int32_t>(r.randomPlies, 0, MAX_RANDOM_PLIES)},
                               {"--hash", numberInto<int32_t>(r.hashMegabytes, 1, MAX_DATAGEN_HASH_MB)},
                               {"--net", textInto(r.network)},
                               {"--variant",
                                [&](const char* v) {
                                    std::string_view variant = v;
                                    r.variant =
                                        variant == "chess960" ? StartVariant::Chess960 : StartVariant::DoubleChess960;
                                    return variant == "chess960" || variant == "dfrc";
                                }},
                               {"--format", [&](const char* v) {
                                    std::string_view form = v;
                                    options.form = form == "compact" ? DataForm::Compact : DataForm::Marlin;
                                    return form == "compact" || form == "marlin";
                                }}});
    if (!read || options.outDir.empty()) return usage();
    return runDatagen(options, std::cerr);
}

int train(int argc, char** argv) {
    TrainOptions o;
    std::vector<std::string> files;
    bool read = readArguments(argc, argv,
                              {{"--data", filesInto(files)},
                               {"--out", textInto(o.outDir)},
                               {"--hidden",
                                [&](const char* v) {
                                    return readNumber<int32_t>(v, 1, nnue::MAX_HIDDEN, o.hidden) &&
                                           o.hidden % nnue::HIDDEN_STEP == 0;
                                }},
                               {"--buckets", numberInto<int32_t>(o.buckets, 1, nnue::MAX_BUCKETS)},
                               {"--king-buckets", [&](const char* v) { return kingBucketsOf(v, o.kings); }},
                               {"--epochs", numberInto<int32_t>(o.epochs, 1, 1000000)},
                               {"--batch", numberInto<int32_t>(o.batch, 1, 1 << 24)},
                               {"--lr", realInto(o.lr, 0, 1)},
                               {"--lr-step", numberInto<int32_t>(o.lrStep, 1, 1000000)},
                               {"--wdl", realInto(o.wdl, 0, 1)},
                               {"--threads", numberInto<int32_t>(o.threads, 1, MAX_WORKERS)},
                               {"--seed", numberInto<uint64_t>(o.seed, 0, INT64_MAX)},
                               {"--init", textInto(o.init)},
                               {"--resume", flagInto(o.resume), true},
                               {"--mirror", flagInto(o.mirror), true}});
    if (!read || files.empty() || o.outDir.empty()) return usage();
    std::vector<PackedPosition> records;
    int32_t start = nowMillis();
    if (!readRecords(files, records, std::cerr)) return 1;
    std::cerr << "read " << records.size() << " records in " << elapsedMillis(start) / 1000.0 << " s\n";
    return trainNetwork(o, records, std::cerr).empty() ? 1 : 0;
}

int check(int argc, char** argv) {
    std::vector<std::string> files;
    std::string net;
    uint64_t seed = 1;
    bool read = readArguments(
        argc, argv,
        {{"--data", filesInto(files)}, {"--net", textInto(net)}, {"--seed", numberInto<uint64_t>(seed, 0, INT64_MAX)}});
    if (!read || files.empty()) return usage();
    if (!net.empty()) {
        nnue::Network network;
        std::string why = nnue::readNetworkFile(net, network);
        if (!why.empty()) {
            std::cerr << "quib-tune: the network " << net << " is refused: " << why << "\n";
            return 1;
        }
        nnue::useNetwork(network);
    }
    std::vector<PackedPosition> records;
    if (!readRecords(files, records, std::cerr)) return 1;
    RecordCheck c = checkRecords(records, seed);
    if (c.records == 0) {
        std::cerr << "quib-tune: no playable held-out records in the data (" << records.size() << " records read)\n";
        return 1;
    }
    std::cout << "held out: " << c.records << " records of " << records.size() << " (" << c.games << " games)\n"
              << "            loss on score   loss on result   mean difference (cp)\n"
              << std::fixed;
    for (auto [label, p] : {std::pair{"fitted ", c.fitted}, std::pair{"network", c.network}})
        std::cout << label << "     " << std::setprecision(5) << p.scoreLoss << "         " << p.resultLoss
                  << "          " << std::setprecision(1) << p.meanDifference << "\n";
    return outputWritten();
}

// Writes the records to `out` whole, or leaves it as it was; 1, with a
// message, when it cannot.
int writeRecordFile(const std::string& out, const std::vector<PackedPosition>& records) {
    std::string why;
    std::string_view bytes(reinterpret_cast<const char*>(records.data()), records.size() * PACKED_POSITION_BYTES);
    if (replaceFile(out, bytes, why)) return 0;
    std::cerr << "quib-tune: cannot write " << out << ": " << why << "\n";
    return 1;
}

// The whole text of a file, or of standard input for "-"; false, with a
// message, when it cannot be read.
bool readText(const std::string& name, std::string& text) {
    std::ostringstream content;
    if (name == "-") {
        content << std::cin.rdbuf();
    } else {
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            std::cerr << "quib-tune: cannot read " << name << '\n';
            return false;
        }
        content << in.rdbuf();
    }
    text = content.str();
    return true;
}

int importPgn(int argc, char** argv) {
    std::string out;
    std::vector<std::string> files;
    if (!readArguments(argc, argv, {{"--out", textInto(out)}}, &files) || out.empty() || files.empty()) return usage();
    std::vector<PackedPosition> records;
    PgnImportCounts counts;
    for (const std::string& file : files) {
        std::string text;
        if (!readText(file, text)) return 1;
        importPgnText(text, records, counts);
    }
    printImportCounts(std::cerr, counts);
    if (records.empty()) {
        std::cerr << "quib-tune: no positions to keep in the games; " << out << " is not written\n";
        return 1;
    }
    return writeRecordFile(out, records);
}

int expand(int argc, char** argv) {
    std::vector<std::string> files;
    std::string out;
    if (!readArguments(argc, argv, {{"--data", filesInto(files)}, {"--out", textInto(out)}}) || files.empty() ||
        out.empty())
        return usage();
    int32_t start = nowMillis();
    std::vector<PackedPosition> records;
    if (!readRecords(files, records, std::cerr)) return 1;
    std::cerr << "read " << records.size() << " records in " << elapsedMillis(start) << " ms\n";
    if (records.empty()) {
        std::cerr << "quib-tune: no records in the data; " << out << " is not written\n";
        return 1;
    }
    return writeRecordFile(out, records);
}

int writeData(int argc, char** argv) {
    DataSetCounts counts;
    for (int i = 2; i < argc; ++i) {
        std::string text;
        if (!readText(argv[i], text)) return 1;
        writeDataSet(text, std::cout, counts);
    }
    printCounts(std::cerr, counts);
    if (counts.positionsWritten == 0) {
        std::cerr << "quib-tune: no positions in the games\n";
        return 1;
    }
    return outputWritten();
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
    int epochs = DEFAULT_EPOCHS;
    double rate = DEFAULT_RATE, ridge = DEFAULT_RIDGE;
    if (argc > 6 || (argc > 3 && !readNumber(argv[3], 0, MAX_FIT_EPOCHS, epochs)) ||
        (argc > 4 && !readReal(argv[4], 0, MAX_FIT_RATE, rate)) || (argc > 5 && !readReal(argv[5], 0, 1, ridge)))
        return usage();
    std::ifstream in(argv[2]);
    std::error_code error;
    if (!in || std::filesystem::is_directory(argv[2], error)) {
        std::cerr << "quib-tune: cannot read " << argv[2] << '\n';
        return 1;
    }
    int64_t skipped = 0;
    TuningSet set = readTuningSet(in, skipped);
    TuningSet heldOut = takeTail(set, HELD_OUT_SHARE);
    std::cerr << "positions: " << set.positions.size() << " fitted, " << heldOut.positions.size() << " held out ("
              << skipped << " lines skipped)\n";
    // Without positions the "fit" would write the built-in weights back as if fitted.
    if (set.positions.empty()) {
        std::cerr << "quib-tune: no positions to fit in " << argv[2] << "; nothing is written\n";
        return 1;
    }
    FitWeights w = weightsOf(fitted_eval::Weights);
    double k = fitScaling(set, w);
    auto errors = [&](const FitWeights& weights) {
        return std::to_string(meanError(set, weights, k)) + ", held out " +
               std::to_string(meanError(heldOut, weights, k));
    };
    std::cerr << "scaling: " << k << "\nerror before: " << errors(w) << "\n";
    fitWeights(set, w, k, epochs, rate, ridge, std::cerr, REPORT_EVERY);
    std::cerr << "error after (rounded weights): " << errors(rounded(w)) << "\n";
    writeWeightsSource(std::cout, w);
    return outputWritten();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string_view command = argv[1];
    if (command != "data" && command != "fit" && command != "datagen" && command != "train" && command != "check" &&
        command != "pgn" && command != "wdl" && command != "expand")
        return usage();
    initTables();  // the compact form's games are replayed on the board
    initHashKeys();
    if (command == "wdl") return runWdlFit(argc - 2, argv + 2);
    if (command == "expand") return expand(argc, argv);
    if (command == "datagen") return datagen(argc, argv);
    if (command == "train") return train(argc, argv);
    if (command == "check") return check(argc, argv);
    if (command == "pgn") return importPgn(argc, argv);
    return command == "data" ? writeData(argc, argv) : fit(argc, argv);
}
