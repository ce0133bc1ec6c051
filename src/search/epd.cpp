/*
 * Runs a test suite of positions with known best moves and prints how many the search solves.
 * loadSuite must come first: it fills the suite's position texts and best moves, runSuite searches
 * each position and stores its results by the same index, and reportSuite adds them up. Position
 * set-up, move generation and the search share the engine's current position, so a position has to
 * be set up before its moves are read or searched.
 */
#include "search/epd.h"

#include <fstream>
#include <iostream>

#include "board/movegen.h"
#include "board/position.h"
#include "search/control.h"
#include "search/root.h"
#include "search/search.h"
#include "shell/fen.h"
#include "shell/notation.h"
#include "shell/platform.h"

namespace {

constexpr int CUTOFF_TABLE_SPAN = 40;  // list positions the cutoff percentages are taken over

// The first generated move whose SAN text is `text`; the empty move if none.
Move moveWithSan(const std::string& text) {
    // The moves come from the current position, so the same text can match in one record and not
    // in another.
    MoveList list = generateAllMoves();
    for (int i = 0; i < list.count; ++i)
        if (moveToSan(list.moves[i]) == text) return list.moves[i];
    return NO_MOVE;
}

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    // For " ab " first is 1 and the last kept character is at 2, so the length is 2 - 1 + 1 = 2.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Reads one record's best moves after "bm "; false when the file ends first.
bool readBestMoves(std::istream& in, MoveList& best) {
    std::string text;
    for (char c; in.get(c);) {
        // A space or a semicolon ends a move; the semicolon also ends the list. Several spaces in
        // a row leave text empty and add nothing.
        if (c != ' ' && c != ';') {
            text += c;
            continue;
        }
        if (!text.empty()) {
            Move m = moveWithSan(text);
            if (isEmpty(m)) {
                std::cout << "\nUNRECOGNIZED MOVE: (" << text << ")";
                waitForKeyPress();
            }
            // An unrecognised move is passed on as the empty move; runSuite's isEmpty test keeps
            // it from counting as solved.
            appendScored(best, m);
        }
        text.clear();
        if (c == ';') return true;
    }
    return false;
}

// One record: the position part up to "bm", the best moves, the id field
// echoed. False when the file ends before the record is complete.
bool loadRecord(std::istream& in, EpdSuite& suite) {
    std::cout << "\nNew line --- ";
    std::string text;
    char c;
    while (in.get(c)) {
        text += c;
        // Stops at the first 'm', taken as the end of "bm"; the three characters cut off below are
        // then the space and "bm", so "w - - bm" leaves "w - -".
        if (c == 'm') break;
    }
    if (!in || text.size() < 3) return false;
    text.resize(text.size() - 3);
    std::cout << "\nPosition: " << text;
    if (!in.get(c)) return false;
    // Has to precede readBestMoves, which matches the move texts against the moves of this
    // position.
    setupFromFen(trimmed(text));
    MoveList best;
    // A semicolon straight after "bm" means no best moves, and the list stays empty.
    if (c != ';' && !readBestMoves(in, best)) return false;
    while (in.get(c)) {
        std::cout << c;
        if (c == ';') break;
    }
    if (!in) return false;
    // Without this the leftover line end would keep loadSuite's peek from seeing the end of the
    // file after the last record.
    in.get(c);  // the line end
    // Stored only once the whole record has been read, so a cut-off last record adds nothing to
    // the lists or the count.
    suite.positionText.push_back(trimmed(text));
    suite.bestMoves.push_back(best);
    ++suite.positionCount;
    return true;
}

}  // namespace

void loadSuite(EpdSuite& suite, const std::string& fileName) {
    std::cout << "\nLoading suite.";
    std::ifstream in(fileName);
    if (!in) {
        std::cout << "\nCould not open file: " << fileName;
        return;
    }
    std::cout << "\nOpened file: " << fileName;
    suite.positionCount = 0;
    // The limit is tested before loadRecord, so no record is read beyond EPD_MAX_POSITIONS.
    while (in.peek() != EOF && suite.positionCount < EPD_MAX_POSITIONS && loadRecord(in, suite)) {
    }
    std::cout << "\n ---- DONE --- Positions: " << suite.positionCount;
}

void runSuite(EpdSuite& suite, int32_t seconds) {
    thinkBudget = seconds * 1000;
    int n = suite.positionCount;
    // Sizes the result lists and clears what an earlier run left in them.
    suite.guessedMove.assign(n, NO_MOVE);
    suite.usedPerPosition.assign(n, 0);
    suite.reachedPerPosition.assign(n, 0);
    suite.solved.assign(n, 0);
    for (int i = 0; i < n; ++i) {
        setupFromFen(suite.positionText[i]);
        std::cout << "\n\n       ___ POSITION " << i << "/" << n << " ___\n\n";
        // Taken anew for each position, so the budget and the time used are per position, not for
        // the suite.
        thinkStart = nowMillis();
        itcount = 0;
        suite.guessedMove[i] = rootSearch(0);
        suite.usedPerPosition[i] = elapsedMillis(thinkStart);
        suite.reachedPerPosition[i] = lastIteration;
        const MoveList& best = suite.bestMoves[i];
        for (int b = 0; b < best.count; ++b) {
            std::cout << "Guessed Move: " << moveToSan(suite.guessedMove[i]) << "\nCorrect Move: "
                      << moveToSan(best.moves[b]);
            // Matching any one of the listed moves is enough. Two empty moves would compare equal,
            // hence the second test.
            if (suite.guessedMove[i] == best.moves[b] && !isEmpty(best.moves[b])) suite.solved[i] = 1;
        }
        std::cout << (suite.solved[i] ? "\n************************************************* CORRECT"
                                      : "\n------------------------------------------------- WRONG");
    }
}

void reportSuite(const EpdSuite& suite) {
    float solved = 0, used = 0, reached = 0;
    // Goes by the size of the results, not positionCount, so a suite that has not been run adds up
    // to zero.
    for (int i = 0; i < static_cast<int>(suite.solved.size()); ++i) {
        solved += static_cast<float>(suite.solved[i]);
        used += static_cast<float>(suite.usedPerPosition[i]);
        reached += static_cast<float>(suite.reachedPerPosition[i]);
    }
    std::cout << "\nTest Complete ---";
    std::cout << "\n           Solved:   " << solved << "\n               of:   "
              << static_cast<float>(suite.positionCount) << "\n            using:   " << used
              << "\n         reaching:   " << reached;
    float total = 0;
    for (int i = 0; i < CUTOFF_TABLE_SPAN; ++i) total += static_cast<float>(cutoffCount[i]);
    // Shares are of the first 40 list positions' total: 60 cutoffs out of 80 give 75. With no
    // cutoffs the result is 0 instead of a division by zero.
    auto percent = [total](int i) { return total > 0 ? 100.0f * static_cast<float>(cutoffCount[i]) / total : 0.0f; };
    std::cout << "\n ----- Cutoff percentages:" << "\n First  move: " << percent(0) << " %"
              << "\n Second move: " << percent(1) << " %" << "\n Third  move: " << percent(2) << " %"
              << "\n Fourth move: " << percent(3) << " %";
}
