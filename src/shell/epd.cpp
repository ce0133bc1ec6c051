#include "shell/epd.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <limits>

#include "board/fen.h"
#include "board/notation.h"
#include "board/position.h"
#include "search/control.h"
#include "search/root.h"
#include "search/search.h"
#include "shell/protocol.h"
#include "util/platform.h"

namespace {

constexpr int CUTOFF_TABLE_SPAN = 40;  // list positions the cutoff percentages are taken over

// Spaces within a line; the line end '\n' is told apart from them.
bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads a suite file a character at a time and counts its lines.
struct RecordReader {
    std::istream& in;
    int line = 1;

    int next() {
        int c = in.get();
        if (c == '\n') ++line;
        return c;
    }

    // Skips blank lines and spaces; false at the end of the file.
    bool skipBlankLines() {
        while (isBlank(in.peek()) || in.peek() == '\n') next();
        return in.peek() != EOF;
    }

    void skipRestOfLine() {
        for (int c = next(); c != EOF && c != '\n'; c = next()) {}
    }
};

// Why a record could not be loaded.
constexpr const char* CUT_SHORT = "the file ends inside the record";
constexpr const char* NO_BEST_MOVE_OPERATION = "the first operation is not bm";
constexpr const char* UNTERMINATED_BEST_MOVES = "the best moves do not end with ;";
// ...and why one is skipped while loading goes on.
constexpr const char* ILLEGAL_POSITION = "illegal position";

// A record's position: a Chess960 one when the game is one or when its
// castling rights only make sense as Chess960 rights (Shredder-FEN letters,
// or a king off the e-file), else a standard one.
void setupFromEpd(Position& pos, const std::string& text) {
    setupFromFen(pos, text, protocol.chess960 || fenIsChess960(text));
}

void appendBestMove(SearchState& st, MoveList& best, const std::string& text) {
    Move m = moveFromSan(st, text);
    if (isEmpty(m)) {
        std::cout << "\nUNRECOGNIZED MOVE: (" << text << ")";
        waitForKeyPress();
    }
    // The best moves are compared, never sorted: no ordering score, which
    // the empty move of an unrecognised text could not have anyway.
    best.append(m, 0);
}

// The best moves after "bm ", in the position set up for them, through
// their ";". Returns why they could not be read, or null.
const char* readBestMoves(SearchState& st, RecordReader& in, MoveList& best) {
    std::string text;
    for (;;) {
        int c = in.next();
        if (c == EOF) return CUT_SHORT;
        if (c == '\n') return UNTERMINATED_BEST_MOVES;
        if (c != ';' && !isBlank(c)) {
            text += static_cast<char>(c);
            continue;
        }
        if (!text.empty()) appendBestMove(st, best, text);
        text.clear();
        if (c == ';') return nullptr;
    }
}

// Echoes the field after the best moves, normally the id, through its ";";
// the rest of the line is skipped.
void echoNextField(RecordReader& in) {
    for (int c = in.next(); c != EOF && c != '\n'; c = in.next()) {
        if (c != '\r') std::cout << static_cast<char>(c);
        if (c == ';') {
            in.skipRestOfLine();
            return;
        }
    }
}

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// One record: the position part up to "bm", the best moves, the id field
// echoed. Returns why the record could not be loaded, or null.
const char* loadRecord(SearchState& st, RecordReader& in, EpdSuite& suite) {
    std::cout << "\nNew line --- ";
    // The position part ends at the first 'm', which must be that of "bm".
    std::string text;
    int c = in.next();
    for (; c != EOF && c != '\n'; c = in.next()) {
        text += static_cast<char>(c);
        if (c == 'm') break;
    }
    if (c == EOF) return CUT_SHORT;
    if (c == '\n' || text.size() < 3 || !text.ends_with("bm") || !isBlank(text[text.size() - 3]))
        return NO_BEST_MOVE_OPERATION;
    text.resize(text.size() - 3);
    std::cout << "\nPosition: " << text;

    c = in.next();  // the space after "bm"
    if (c == EOF) return CUT_SHORT;
    if (c == '\n') return UNTERMINATED_BEST_MOVES;
    std::string position = trimmed(text);
    setupFromEpd(st.pos, position);
    st.itcount = 0;
    if (!positionIsPlayable(st.pos)) {
        in.skipRestOfLine();
        return ILLEGAL_POSITION;
    }
    MoveList best;
    if (c != ';') {
        if (const char* problem = readBestMoves(st, in, best)) return problem;
    }
    echoNextField(in);
    suite.positionText.push_back(position);
    suite.bestMoves.push_back(best);
    ++suite.positionCount;
    return nullptr;
}

}  // namespace

bool loadSuite(SearchState& st, EpdSuite& suite, const std::string& fileName, std::ostream& errors) {
    std::cout << "\nLoading suite.";
    std::ifstream file(fileName);
    if (!file) {
        errors << "\nCould not open EPD file: " << fileName;
        return false;
    }
    std::cout << "\nOpened file: " << fileName;
    RecordReader in{file};
    suite.positionCount = 0;
    while (suite.positionCount < EPD_MAX_POSITIONS && in.skipBlankLines()) {
        int line = in.line;
        if (const char* problem = loadRecord(st, in, suite)) {
            if (problem == ILLEGAL_POSITION) {
                std::cout << "\nSkipping line " << line << ": " << problem << ".";
                continue;
            }
            std::cout << "\nLoading ends at line " << line << ": " << problem << ".";
            break;
        }
    }
    if (suite.positionCount == EPD_MAX_POSITIONS && in.skipBlankLines())
        std::cout << "\nOnly the first " << EPD_MAX_POSITIONS << " records are read; the rest of the file is left out.";
    std::cout << "\n ---- DONE --- Positions: " << suite.positionCount;
    return true;
}

void runSuite(SearchState& st, EpdSuite& suite, int32_t seconds) {
    searchControl.thinkBudget = static_cast<int32_t>(std::clamp<int64_t>(
        int64_t{seconds} * 1000, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    int n = suite.positionCount;
    suite.guessedMove.assign(n, NO_MOVE);
    suite.usedPerPosition.assign(n, 0);
    suite.reachedPerPosition.assign(n, 0);
    suite.solved.assign(n, 0);
    for (int i = 0; i < n && !protocol.quitRequested; ++i) {
        setupFromEpd(st.pos, suite.positionText[i]);
        std::cout << "\n\n       ___ POSITION " << i << "/" << n << " ___\n\n";
        searchControl.thinkStart = nowMillis();
        st.itcount = 0;
        // In analyze mode the searches go on past a mate, as analysis does.
        searchControl.infiniteSearch = protocol.analyzeMode;
        suite.guessedMove[i] = rootSearch(st, 0);
        searchControl.infiniteSearch = 0;
        suite.usedPerPosition[i] = elapsedMillis(searchControl.thinkStart);
        suite.reachedPerPosition[i] = st.completedIteration;
        const MoveList& best = suite.bestMoves[i];
        for (int b = 0; b < best.count; ++b) {
            std::cout << "Guessed Move: " << moveToSan(st, suite.guessedMove[i])
                      << "\nCorrect Move: " << moveToSan(st, best.moves[b]);
            // An unrecognised best move never matches, not even a search that found no move.
            if (suite.guessedMove[i] == best.moves[b] && !isEmpty(best.moves[b])) suite.solved[i] = 1;
        }
        std::cout << (suite.solved[i] ? "\n************************************************* CORRECT"
                                      : "\n------------------------------------------------- WRONG");
    }
}

void reportSuite(const SearchState& st, const EpdSuite& suite) {
    float solved = 0, used = 0, reached = 0;
    for (int i = 0; i < static_cast<int>(suite.solved.size()); ++i) {
        solved += static_cast<float>(suite.solved[i]);
        used += static_cast<float>(suite.usedPerPosition[i]);
        reached += static_cast<float>(suite.reachedPerPosition[i]);
    }
    std::cout << "\nTest Complete ---";
    std::cout << "\n           Solved:   " << solved
              << "\n               of:   " << static_cast<float>(suite.positionCount)
              << "\n            using:   " << used << "\n         reaching:   " << reached;
    float total = 0;
    const int32_t* cutoffCount = st.cutoffCount;
    for (int i = 0; i < CUTOFF_TABLE_SPAN; ++i) total += static_cast<float>(cutoffCount[i]);
    // With no cutoff at all (a position with a single reply, say) every share is 0.
    auto percent = [total, cutoffCount](int i) {
        return total > 0 ? 100.0f * static_cast<float>(cutoffCount[i]) / total : 0.0f;
    };
    std::cout << "\n ----- Cutoff percentages:"
              << "\n First  move: " << percent(0) << " %"
              << "\n Second move: " << percent(1) << " %"
              << "\n Third  move: " << percent(2) << " %"
              << "\n Fourth move: " << percent(3) << " %";
}
