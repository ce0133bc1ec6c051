#include "tune/dataset.h"

#include <sstream>
#include <unordered_set>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/ordering.h"

namespace {

constexpr std::string_view BOOK_COMMENT = "book";  // what the match's opening moves carry
constexpr size_t MAX_PROBLEMS_KEPT = 5;

// The label of a result from White's point of view; null for none.
const char* labelOf(const std::string& result) {
    if (result == "1-0") return "1.0";
    if (result == "0-1") return "0.0";
    if (result == "1/2-1/2") return "0.5";
    return nullptr;
}

// True when the side to move has a legal capture that wins material by
// static exchange. An en-passant capture lands on an empty square, which
// the exchange does not read: it is left out.
bool hasWinningCapture(SearchState& st) {
    MoveList list = generateAllMoves(st);
    for (int i = 0; i < list.count; ++i) {
        Move m = list.moves[i];
        if ((m.flags & MF_CASTLE) || st.pos.board[m.to] == EMPTY) continue;
        if (staticExchange(st.pos, m.from, m.to) > 0 && keepsKingSafe(st, m)) return true;
    }
    return false;
}

void noteProblem(DataSetCounts& counts, size_t ply, const std::string& san) {
    if (counts.problems.size() >= MAX_PROBLEMS_KEPT) return;
    counts.problems.push_back("game " + std::to_string(counts.gamesRead) + ", ply " + std::to_string(ply) + ": \"" +
                              san + "\" does not read");
}

}  // namespace

void writeGamePositions(const PgnGame& game, std::ostream& out, DataSetCounts& counts) {
    // Step 1. The label: a game without a result teaches nothing.
    ++counts.gamesRead;
    const char* label = labelOf(game.result);
    if (!label) {
        ++counts.noResult;
        return;
    }

    // Step 2. The start position and its move counters.
    Position position;
    setupFromFen(position, game.fen.empty() ? INITIAL_FEN : game.fen);
    if (!positionIsPlayable(position)) {
        ++counts.unplayableStart;
        return;
    }
    int halfmove = 0, fullmove = 1;
    readFenCounters(game.fen, halfmove, fullmove);

    SearchState st;
    std::unordered_set<std::string> seen;  // placements written, the counters left out
    for (size_t i = 0; i < game.moves.size() && i < MAX_DATA_PLY; ++i) {
        // Step 3. The move, played on a state rooted afresh at the game
        // position: a state keeps only MAX_PLY plies and a game runs longer.
        setRoot(st, position);
        const PgnMove& played = game.moves[i];
        Move m = moveFromPgnSan(st, played.san);
        if (isEmpty(m)) {
            ++counts.unreadableMove;
            noteProblem(counts, i + 1, played.san);
            return;
        }
        halfmove = resetsFiftyCount(st.pos, m) ? 0 : halfmove + 1;
        if (st.pos.sideToMove == BLACK) ++fullmove;
        makeMove(st, m);
        position = st.pos;

        // Step 4. The position it led to, when quiet and of the engine's own play.
        size_t ply = i + 1;
        if (played.comment == BOOK_COMMENT || ply <= OPENING_PLIES || halfmove >= FIFTY_MOVE_PLIES) continue;
        if (inCheck(st.pos, st.pos.sideToMove) || hasWinningCapture(st)) continue;
        if (!seen.insert(positionToFen(st.pos, 0, 0)).second) continue;
        out << positionToFen(st.pos, halfmove, fullmove) << " | " << label << '\n';
        ++counts.positionsWritten;
    }
}

void writeDataSet(std::string_view pgnText, std::ostream& out, DataSetCounts& counts) {
    PgnReader reader{pgnText};
    PgnGame game;
    while (readPgnGame(reader, game)) writeGamePositions(game, out, counts);
}

void printCounts(std::ostream& out, const DataSetCounts& counts) {
    for (const std::string& problem : counts.problems) out << problem << '\n';
    out << "games read: " << counts.gamesRead << '\n'
        << "games skipped for no result: " << counts.noResult << '\n'
        << "games skipped for an unplayable FEN: " << counts.unplayableStart << '\n'
        << "games cut short at an unreadable move: " << counts.unreadableMove << '\n'
        << "positions written: " << counts.positionsWritten << '\n';
}
