// quib-tune: the tools that fit the evaluation's weights.
//
//   quib-tune data GAMES.pgn [GAMES2.pgn ...] > positions.txt
//
// writes the quiet positions of the games, each labelled with its game's
// result (tune/dataset.h), and reports the counts on standard error.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "board/tables.h"
#include "tune/dataset.h"

namespace {

constexpr int EXIT_USAGE = 2;

int usage() {
    std::cerr << "usage: quib-tune data GAMES.pgn [GAMES2.pgn ...] > positions.txt\n";
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::string_view(argv[1]) != "data") return usage();
    initTables();
    initHashKeys();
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
