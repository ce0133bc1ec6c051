/*
 * Produces the position a self-play game starts from and judges whether it is worth playing. The
 * readers turn PGN or EPD text into Opening values; startPicker draws one of them, or builds a
 * Chess960 setup when the list is empty. startGame replays the opening into the game record, adds
 * random plies, and refuses the result if the rules already end the game or searchGamePosition
 * finds it too one-sided. The draws share one random state passed by reference, so changing their
 * number or order changes the starts a seed yields.
 */
#include "book/openings.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "book/pgn.h"
#include "search/control.h"
#include "search/root.h"
#include "util/platform.h"

namespace {

// The move counters of a FEN's last two fields; the defaults when missing.
MoveCounters countersOfFen(const std::string& fen) {
    MoveCounters counters;
    std::istringstream fields(fen);
    std::string placement, side, castling, enPassant;
    fields >> placement >> side >> castling >> enPassant;
    int32_t half = 0, full = 1;
    // Both numbers are taken or neither: a FEN ending in "12" alone, or in "12 0", keeps the
    // defaults 0 and 1.
    if (fields >> half >> full && half >= 0 && full >= 1) counters = {half, full};
    return counters;
}

MoveList legalMoves(SearchState& st) {
    MoveList all = generateAllMoves(st);
    MoveList legal;
    legal.unordered = true;
    // The generated order is kept, because startGame picks from this list by a random index.
    for (int i = 0; i < all.count; ++i)
        if (keepsKingSafe(st, all.moves[i])) legal.append(all.moves[i], 0);
    return legal;
}

bool insufficientMaterial(const Position& p) {
    Bitboard heavy = p.whitePawns | p.blackPawns | p.whiteRooks | p.blackRooks | p.whiteQueens | p.blackQueens;
    Bitboard minors = p.whiteKnights | p.blackKnights | p.whiteBishops | p.blackBishops;
    // A single knight or bishop on the whole board counts as a draw; bishop against bishop, or two
    // knights, plays on.
    return heavy == 0 && std::popcount(minors) <= 1;
}

// True when the game position stood twice before since the last capture
// or pawn move.
bool threefoldRepetition(const GameRecord& game, int32_t halfmoveClock) {
    uint64_t key = searchKey(game.gamePosition);
    int seen = 0;
    // At ply 20 with clock 8 this compares positions 19 down to 12, the last being the one the
    // latest capture or pawn move left. An opening can bring a clock larger than the plies
    // recorded, hence the floor of 0.
    for (int32_t k = game.gamePly - 1; k >= std::max(0, game.gamePly - halfmoveClock); --k)
        if (searchKey(game.gameHistory[k]) == key) ++seen;
    return seen >= 2;
}

// The counters of an EPD line after its four position fields: a FEN's two
// numbers, or the "hmvc" and "fmvn" operations.
MoveCounters countersOfEpd(std::istringstream& rest) {
    std::string tail, word;
    std::getline(rest, tail);
    std::istringstream numbers(tail);
    int32_t half = 0, full = 1;
    if (numbers >> half >> full && half >= 0 && full >= 1) return {half, full};
    MoveCounters counters;
    std::istringstream operations(tail);
    while (operations >> word) {
        int32_t value = 0;
        std::string number;
        // Other words are passed over one by one: "bm e4; hmvc 12; fmvn 30;" gives 12 and 30.
        if ((word != "hmvc" && word != "fmvn") || !(operations >> number)) continue;
        if (!(std::istringstream(number) >> value)) continue;  // "12;" reads as 12
        if (word == "hmvc" && value >= 0) counters.halfmoveClock = value;
        if (word == "fmvn" && value >= 1) counters.fullmoveNumber = value;
    }
    return counters;
}

// The back rank of a Chess960 setup, files a to h: the light-squared
// bishop, the dark-squared one, the queen and the knights are placed by the
// number's digits in turn, then rook, king and rook on the squares left.
std::string chess960BackRank(int number) {
    // The knights' places among the five squares left after the bishops and the queen.
    static constexpr int KNIGHT_PLACES[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                                 {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    // Setup 518 gives RNBQKBNR: 518 % 4 = 2 puts a bishop on f, 129 % 4 = 1 one on c, 32 % 6 = 2
    // the queen on the third free file, d, and the 5 left over selects {1, 3}, the knights on b
    // and g.
    std::string rank(8, ' ');
    rank[2 * (number % 4) + 1] = 'B';
    number /= 4;
    rank[2 * (number % 4)] = 'B';
    number /= 4;
    // n counts from 0 and drops only on free files. The loop has no bound of its own, so n must be
    // below the number of free files; setup numbers 0 to 959 guarantee that, and keep the knight
    // row within 0 to 9.
    auto nthFree = [&](int n) {
        for (int file = 0;; ++file)
            if (rank[file] == ' ' && n-- == 0) return file;
    };
    rank[nthFree(number % 6)] = 'Q';
    number /= 6;
    const int* knights = KNIGHT_PLACES[number];
    int second = nthFree(knights[1]);  // placed first, so that the first knight's count is not disturbed
    rank[second] = 'N';
    rank[nthFree(knights[0])] = 'N';
    for (char man : {'R', 'K', 'R'}) rank[nthFree(0)] = man;
    return rank;
}

// The Shredder-FEN rights of a back rank: the outer rook's file, then the
// inner one's, upper case for White.
std::string castlingFiles(const std::string& rank, bool white) {
    std::string files;
    // Going from h down to a, RNBQKBNR gives "HA" for White and "ha" for Black.
    for (int file = 7; file >= 0; --file)
        if (rank[file] == 'R') files += static_cast<char>((white ? 'A' : 'a') + file);
    return files;
}

}  // namespace

uint64_t gameStream(uint64_t seed, int64_t gameIndex) {
    uint64_t state = seed;
    // For one seed, XOR with the index gives different games different starting states.
    return splitmix64(state) ^ static_cast<uint64_t>(gameIndex);
}

std::vector<Opening> readOpenings(std::string_view pgnText) {
    std::vector<Opening> openings;
    PgnReader reader{pgnText};
    PgnGame pgn;
    auto st = std::make_unique<SearchState>();
    while (readPgnGame(reader, pgn)) {
        Opening opening;
        std::string fen = pgn.fen.empty() ? INITIAL_FEN : pgn.fen;
        setupFromFen(opening.start, fen);
        if (!positionIsPlayable(opening.start)) continue;
        MoveCounters counters = countersOfFen(fen);
        opening.halfmoveClock = counters.halfmoveClock;
        opening.fullmoveNumber = counters.fullmoveNumber;
        setRoot(*st, opening.start);
        bool readable = true;
        for (const PgnMove& text : pgn.moves) {
            // SAN is read against the position it is played from, so st must advance after each
            // move. One unreadable move drops the whole game, as the moves after it would have no
            // position.
            Move m = moveFromPgnSan(*st, text.san);
            if (isEmpty(m)) {
                readable = false;
                break;
            }
            opening.moves.push_back(m);
            makeMove(*st, m);
            setRoot(*st, st->pos);  // the line may be longer than a search's
        }
        if (readable) openings.push_back(std::move(opening));
    }
    return openings;
}

std::vector<Opening> readEpdOpenings(std::string_view text, bool chess960) {
    std::vector<Opening> openings;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string placement, side, castling, enPassant;
        if (!(fields >> placement >> side >> castling >> enPassant)) continue;
        // Only the four position fields go into the setup; fields then stands just past them,
        // ready for countersOfEpd.
        std::string fen = placement + " " + side + " " + castling + " " + enPassant;
        Opening opening;
        setupFromFen(opening.start, fen, chess960 || fenIsChess960(fen));
        if (!positionIsPlayable(opening.start)) continue;
        MoveCounters counters = countersOfEpd(fields);
        opening.halfmoveClock = counters.halfmoveClock;
        opening.fullmoveNumber = counters.fullmoveNumber;
        openings.push_back(std::move(opening));
    }
    return openings;
}

Opening chess960Opening(int white, int black) {
    std::string whiteRank = chess960BackRank(white), blackRank = chess960BackRank(black);
    std::string blackMen = blackRank;
    std::transform(blackMen.begin(), blackMen.end(), blackMen.begin(), [](char c) { return c + ('a' - 'A'); });
    // With 518 for both sides the rights read "HAha", White's first.
    std::string fen = blackMen + "/pppppppp/8/8/8/8/PPPPPPPP/" + whiteRank + " w " + castlingFiles(whiteRank, true) +
                      castlingFiles(blackRank, false) + " - 0 1";
    Opening opening;
    setupFromFen(opening.start, fen, true);
    return opening;
}

MoveCounters countersAfter(const Position& before, Move m, MoveCounters counters) {
    counters.halfmoveClock = resetsFiftyCount(before, m) ? 0 : counters.halfmoveClock + 1;
    if (before.sideToMove == BLACK) ++counters.fullmoveNumber;
    return counters;
}

bool playMove(GameRecord& game, MoveCounters& counters, Move m) {
    // Computed before the append, which changes the position the counters depend on, and stored
    // only once the append has succeeded.
    MoveCounters next = countersAfter(game.gamePosition, m, counters);
    if (!appendGameMove(game, m)) return false;
    counters = next;
    return true;
}

GameEnd gameEndByRules(const GameRecord& game, int32_t halfmoveClock) {
    auto st = std::make_unique<SearchState>();
    setRoot(*st, game.gamePosition);
    st->game = &game;
    Side side = game.gamePosition.sideToMove;
    // This test comes before the draw rules, so a mate on the move that fills the fifty-move count
    // is still a win.
    if (!hasLegalMove(*st, side)) {
        if (!inCheck(game.gamePosition, side)) return GameEnd::Draw;
        return side == WHITE ? GameEnd::BlackWins : GameEnd::WhiteWins;
    }
    bool drawn = halfmoveClock >= FIFTY_MOVE_PLIES || threefoldRepetition(game, halfmoveClock) ||
                 insufficientMaterial(game.gamePosition);
    return drawn ? GameEnd::Draw : GameEnd::None;
}

SearchResult searchGamePosition(SearchState& st, const GameRecord& game, int64_t nodes) {
    setRoot(st, game.gamePosition);
    // These settings are shared and not restored, so a later search with other limits must set its
    // own.
    SearchControl& c = searchControl;
    c.inputDuty = nullptr;
    c.thinkBudget = c.softBudget = 0;
    c.infiniteSearch = 0;
    c.multiPV = 1;
    c.searchMoves = nullptr;
    c.softNodeLimit = nodes;
    c.nodeLimit = nodes * HARD_NODE_FACTOR;
    c.thinkStart = nowMillis();
    SearchResult r;
    r.best = rootSearch(st, 0);
    r.complete = st.completedIteration > 0;
    r.score = st.rootScore;
    // A search that returned no move falls back to a legal one; complete tells separately whether
    // the score can be used.
    if (isEmpty(r.best)) r.best = firstLegalMove(st);
    return r;
}

OpeningPicker startPicker(const std::vector<Opening>& openings, StartVariant variant) {
    // The closure refers to openings, which must outlive it, but owns setup. The next Chess960
    // draw overwrites setup, and with it the opening returned before.
    return [&openings, variant, setup = Opening{}](uint64_t& random) mutable -> const Opening& {
        if (!openings.empty()) return openings[splitmix64(random) % openings.size()];
        int white = static_cast<int>(splitmix64(random) % CHESS960_SETUPS);
        int black =
            variant == StartVariant::DoubleChess960 ? static_cast<int>(splitmix64(random) % CHESS960_SETUPS) : white;
        setup = chess960Opening(white, black);
        return setup;
    };
}

bool startGame(SearchState& st, GameRecord& game, MoveCounters& counters, const OpeningPicker& pick,
               const OpeningRule& rule, uint64_t& random) {
    for (int tries = 0; tries < MAX_OPENING_TRIES; ++tries) {
        // Step 1. The opening's moves, into a fresh record.
        const Opening& opening = pick(random);
        resetGame(game, opening.start, opening.halfmoveClock);
        counters = {opening.halfmoveClock, opening.fullmoveNumber};
        bool playable = true;
        for (Move m : opening.moves) playable = playable && playMove(game, counters, m);

        // Step 2. The random plies.
        for (int ply = 0; ply < rule.randomPlies && playable; ++ply) {
            setRoot(st, game.gamePosition);
            MoveList legal = legalMoves(st);
            // The count test comes first because a remainder by zero is undefined; a position
            // without legal moves also ends the try without using a random number.
            playable = legal.count > 0 && playMove(game, counters, legal.moves[splitmix64(random) % legal.count]);
        }

        // Step 3. A position with play left in it and no clear winner.
        if (!playable || gameEndByRules(game, counters.halfmoveClock) != GameEnd::None) continue;
        SearchResult r = searchGamePosition(st, game, rule.nodes);
        // A score of -400 or 400 passes, 401 does not, and without a finished iteration even 0 is
        // refused.
        if (r.complete && std::abs(r.score) <= OPENING_SCORE_LIMIT) return true;
    }
    // The game and counters still hold the last refused try here, so the caller must check the
    // result before using them.
    return false;
}
