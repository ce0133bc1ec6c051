#include "tune/pgn_import.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "board/fen.h"
#include "board/makemove.h"
#include "book/openings.h"
#include "tune/datagen.h"

namespace {

constexpr double CENTIPAWNS_PER_PAWN = 100.0;

// The result byte of a PGN result; false for none.
bool resultOf(const std::string& text, uint8_t& result) {
    if (text == "1-0") result = RESULT_WHITE_WINS;
    else if (text == "0-1") result = RESULT_BLACK_WINS;
    else if (text == "1/2-1/2") result = RESULT_DRAW;
    else return false;
    return true;
}

}  // namespace

bool readCommentScore(std::string_view comment, int32_t& centipawns, bool& mate) {
    size_t end = comment.find_first_of("/ ,");
    std::string_view score = comment.substr(0, end);
    size_t at = !score.empty() && (score[0] == '+' || score[0] == '-') ? 1 : 0;
    mate = at < score.size() && score[at] == 'M';
    std::string_view digits = score.substr(at + mate);
    if (digits.empty() || digits.find_first_not_of("0123456789.") != std::string_view::npos ||
        digits.find_first_of("0123456789") == std::string_view::npos)
        return false;
    // Held short of any score a record holds, so that the product fits.
    double pawns = std::min(std::strtod(std::string(digits).c_str(), nullptr), double{INT16_MAX});
    centipawns = mate ? 0 : static_cast<int32_t>(std::lround(pawns * CENTIPAWNS_PER_PAWN));
    if (score[0] == '-') centipawns = -centipawns;
    return true;
}

void importGame(const PgnGame& game, std::vector<PackedPosition>& records, PgnImportCounts& counts) {
    // Step 1. The result, which every record of the game carries.
    ++counts.games;
    uint8_t result = RESULT_DRAW;
    if (!resultOf(game.result, result)) {
        ++counts.noResult;
        return;
    }

    // Step 2. The start position and its move counters.
    std::string fen = game.fen.empty() ? INITIAL_FEN : game.fen;
    Position position;
    setupFromFen(position, fen, game.variant == "fischerandom" || fenIsChess960(fen));
    if (!positionIsPlayable(position)) {
        ++counts.unplayableStart;
        return;
    }
    MoveCounters counters;
    readFenCounters(fen, counters.halfmoveClock, counters.fullmoveNumber);

    // Step 3. Each move on a state rooted afresh at the game position (a
    // state keeps only MAX_PLY plies and a game runs longer); the position
    // before a scored move, kept as the generator keeps its own.
    SearchState st;
    for (const PgnMove& played : game.moves) {
        setRoot(st, position);
        Move m = moveFromPgnSan(st, played.san);
        if (isEmpty(m)) {
            ++counts.unreadableMove;
            return;
        }
        int32_t score = 0;
        bool mate = false;
        if (readCommentScore(played.comment, score, mate)) {
            ++counts.scoredMoves;
            if (!mate && keepsPosition(position, m, score)) {
                int32_t whiteScore = position.sideToMove == WHITE ? score : -score;
                records.push_back(
                    packPosition(position, counters.halfmoveClock, counters.fullmoveNumber,
                                 static_cast<int16_t>(std::clamp<int32_t>(whiteScore, INT16_MIN, INT16_MAX)), result));
                ++counts.records;
            }
        }
        counters = countersAfter(position, m, counters);
        makeMove(st, m);
        position = st.pos;
    }
}

void importPgnText(std::string_view text, std::vector<PackedPosition>& records, PgnImportCounts& counts) {
    PgnReader reader{text};
    PgnGame game;
    while (readPgnGame(reader, game)) importGame(game, records, counts);
}

void printImportCounts(std::ostream& out, const PgnImportCounts& counts) {
    out << "games read: " << counts.games << '\n'
        << "games skipped for no result: " << counts.noResult << '\n'
        << "games skipped for an unplayable FEN: " << counts.unplayableStart << '\n'
        << "games cut short at an unreadable move: " << counts.unreadableMove << '\n'
        << "moves with a score: " << counts.scoredMoves << '\n'
        << "records: " << counts.records << '\n';
}
