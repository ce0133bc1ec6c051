#include "shell/genfens.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "board/fen.h"
#include "book/openings.h"
#include "search/control.h"
#include "search/threads.h"
#include "search/tt.h"
#include "util/log.h"
#include "util/settings.h"

namespace {

struct GenfensRequest {
    int64_t count = 0;
    uint64_t seed = 0;
    std::string book;  // empty: none
    StartVariant variant = StartVariant::Standard;
};

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A whole decimal number within [0, high]; false for anything else.
bool readCount(const std::string& text, uint64_t high, uint64_t& value) {
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    try {
        value = std::stoull(text);
    } catch (...) {
        return false;
    }
    return value <= high;
}

// The request the words make; what is wrong with them, else the empty text.
std::string parseRequest(const std::string& line, GenfensRequest& r) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    uint64_t count = 0;
    if (words.size() < 2 || !readCount(words[1], MAX_GENFENS_COUNT, count) || count == 0)
        return "needs a count from 1 to " + std::to_string(MAX_GENFENS_COUNT);
    r.count = static_cast<int64_t>(count);
    bool seeded = false, booked = false;
    for (size_t i = 2; i < words.size(); ++i) {
        std::string word = lowerCase(words[i]);
        bool hasValue = i + 1 < words.size();
        if (word == "seed") {
            if (!hasValue || !readCount(words[++i], UINT64_MAX, r.seed)) return "needs a number after seed";
            seeded = true;
        } else if (word == "book") {
            if (!hasValue) return "needs None or a file after book";
            r.book = lowerCase(words[++i]) == "none" ? "" : words[i];
            booked = true;
        } else if (word == "chess960" || word == "frc") {
            r.variant = StartVariant::Chess960;
        } else if (word == "dfrc") {
            r.variant = StartVariant::DoubleChess960;
        } else {
            return "does not know " + words[i];
        }
    }
    if (!seeded || !booked) return "needs seed S and book <None|FILE>";
    return "";
}

// The openings to draw from: the book's positions, else the initial
// position (none for the Chess960 setups); false, with the reason, when a
// book gives none.
bool loadBook(const GenfensRequest& r, std::vector<Opening>& openings, std::string& why) {
    if (r.book.empty()) {
        Opening initial;
        setupFromFen(initial.start, INITIAL_FEN);
        if (r.variant == StartVariant::Standard) openings.push_back(initial);
        return true;
    }
    std::ifstream in(r.book, std::ios::binary);
    if (!in) {
        why = "cannot read " + r.book;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    bool pgn = r.book.size() >= 4 && lowerCase(r.book.substr(r.book.size() - 4)) == ".pgn";
    openings = pgn ? readOpenings(text.str()) : readEpdOpenings(text.str(), r.variant != StartVariant::Standard);
    if (openings.empty()) why = "found no playable position in " + r.book;
    return !openings.empty();
}

// The settings, threads and table the starts are searched with, for as
// long as the guard lives; then the engine's own again.
struct GenfensSetup {
    Settings saved = settings;
    SearchControlGuard control;
    TableGuard table{hashEntriesFor(GENFENS_HASH_MB)};

    GenfensSetup() {
        mutableSettings().style = STYLE_MODERN;
        mutableSettings().flavor = FLAVOUR_NNUE;
        mutableSettings().threads = 1;
        setThreadCount(1);
        searchControl.reporter = nullptr;
        searchControl.mateMoves = 0;
        searchControl.strengthElo = 0;
    }

    ~GenfensSetup() {
        mutableSettings() = saved;
        setThreadCount(settings.threads);
    }
};

// Writes the request's starts; false, with the reason, when it had to stop.
bool writeStarts(const GenfensRequest& r, const std::vector<Opening>& openings, std::ostream& out, std::string& why) {
    GenfensSetup setup;
    auto st = std::make_unique<SearchState>();
    auto game = std::make_unique<GameRecord>();
    st->game = game.get();
    OpeningPicker pick = startPicker(openings, r.variant);
    OpeningRule rule{GENFENS_RANDOM_PLIES, GENFENS_NODES};
    int64_t stream = 0;
    for (int64_t written = 0; written < r.count;) {
        int failed = 0;
        MoveCounters counters;
        for (;; ++failed, ++stream) {
            if (failed == MAX_FAILED_STARTS) {
                why = "found no start in " + std::to_string(MAX_FAILED_STARTS * MAX_OPENING_TRIES) + " draws";
                return false;
            }
            // Each start on an empty table: it depends on its stream alone.
            hashClear();
            uint64_t random = gameStream(r.seed, stream);
            if (startGame(*st, *game, counters, pick, rule, random)) break;
        }
        ++stream;
        out << "info string genfens "
            << positionToFen(game->gamePosition, counters.halfmoveClock, counters.fullmoveNumber);
        endLine(out);
        ++written;
    }
    return true;
}

}  // namespace

std::string runGenfensCommand(const std::string& line, std::ostream& out) {
    GenfensRequest request;
    std::vector<Opening> openings;
    std::string why = parseRequest(line, request);
    if (why.empty() && loadBook(request, openings, why)) writeStarts(request, openings, out, why);
    if (!why.empty()) {
        // Not "info string genfens ...": a framework reads those lines as starts.
        out << "info string error: genfens " << why << " (genfens N seed S book <None|FILE> [chess960|dfrc])";
        endLine(out);
    }
    return why.empty() ? why : "genfens " + why;
}
