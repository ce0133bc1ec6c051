#include "tune/compact.h"

#include <gtest/gtest.h>

#include <sstream>

#include "board/makemove.h"
#include "board/movegen.h"
#include "helpers.h"
#include "tune/datagen.h"

namespace {

struct Start {
    const char* fen;
    bool chess960;
};

// Castling both ways for both sides (standard and Chess960, where the king
// may land on its rook's square), en passant, promotions and captures.
const Start Starts[] = {
    {KIWIPETE_FEN, false},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1", false},
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", false},
    {"3r2k1/4P3/8/8/8/8/1p4K1/2N5 w - - 0 1", false},
    {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w KQkq - 0 1", true},
    {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 b KQkq - 0 1", true},
    {"bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w KQkq - 0 1", true},
};

// A game of random moves from `start` (castling whenever it can, so that
// castling is played), each with a made-up score: some searches without
// one, some mates, most plain. `expected` receives the records the
// generator would keep, computed on the positions as they were played.
CompactGame randomGame(const Start& start, uint32_t seed, std::vector<PackedPosition>& expected) {
    CompactGame game;
    auto st = std::make_unique<SearchState>();
    setupFromFen(st->pos, start.fen, start.chess960);
    game.start = st->pos;
    game.halfmoveClock = 3;
    game.fullmoveNumber = 7;
    game.result = static_cast<uint8_t>(seed % 3);
    MoveCounters counters{game.halfmoveClock, game.fullmoveNumber};
    for (int ply = 0; ply < 60; ++ply) {
        setRoot(*st, st->pos);
        std::vector<Move> legal = legalMoves(*st);
        if (legal.empty()) break;
        seed = seed * 1664525u + 1013904223u;
        Move m = legal[(seed >> 8) % legal.size()];
        for (Move c : legal)
            if (c.flags & MF_CASTLE) m = c;
        int32_t white = static_cast<int32_t>(seed >> 20) % 1200 - 600;
        if (seed % 11 == 0) white = 32000;
        int16_t score = seed % 7 == 0 ? NO_SCORE : compactScore(white);
        game.moves.push_back({m, score});
        const Position& pos = st->pos;
        if (score != NO_SCORE && keepsPosition(pos, m, pos.sideToMove == WHITE ? score : -score))
            expected.push_back(packPosition(pos, counters.halfmoveClock, counters.fullmoveNumber, score, game.result));
        counters = countersAfter(pos, m, counters);
        makeMove(*st, m);
    }
    return game;
}

std::vector<uint8_t> compactFile(const std::vector<CompactGame>& games) {
    std::vector<uint8_t> bytes = compactHeader();
    for (const CompactGame& g : games) {
        std::vector<uint8_t> encoded = encodeCompactGame(g);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    return bytes;
}

}  // namespace

// Every legal move of the positions reads back as itself from its code.
TEST(CompactForm, EveryKindOfMoveReadsBackFromItsCode) {
    for (const Start& s : Starts) {
        SCOPED_TRACE(s.fen);
        SearchState st;
        setupFromFen(st.pos, s.fen, s.chess960);
        std::vector<Move> legal = legalMoves(st);
        ASSERT_FALSE(legal.empty());
        for (Move m : legal) {
            uint16_t code = encodeMove(st.pos, m);
            EXPECT_NE(code, 0);
            Move back = decodeMove(st.pos, code);
            EXPECT_TRUE(back == m) << int(m.from) << "-" << int(m.to) << " flags " << int(m.flags);
        }
    }
}

// Games replayed from their codes give the records the generator keeps,
// with the counters carried along, across every kind of move and start.
TEST(CompactForm, GamesExpandToTheRecordsTheirPositionsGive) {
    std::vector<CompactGame> games;
    std::vector<PackedPosition> expected;
    uint32_t seed = 5;
    for (int round = 0; round < 3; ++round)
        for (const Start& s : Starts) games.push_back(randomGame(s, seed++, expected));
    std::vector<uint8_t> bytes = compactFile(games);
    std::vector<PackedPosition> records;
    std::string error;
    size_t moves = 0;
    for (const CompactGame& g : games) moves += g.moves.size();
    EXPECT_EQ(expandCompactGames(bytes, records, error), moves);
    EXPECT_EQ(error, "");
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < records.size(); ++i) EXPECT_TRUE(records[i] == expected[i]) << "record " << i;
    EXPECT_GT(expected.size(), moves / 3);
    EXPECT_LT(expected.size(), moves);
}

// A game cut off at the end is left out (a generator may be appending); a
// wrong version, a move its position does not have, or a start that is no
// position stops the reading with a message. A file without the magic is
// read as whole 32-byte records.
TEST(CompactForm, ReadsBothFormsAndRefusesDamage) {
    std::vector<PackedPosition> expected;
    std::vector<CompactGame> games = {randomGame(Starts[0], 1, expected), randomGame(Starts[4], 2, expected)};
    std::vector<uint8_t> whole = compactFile(games);
    std::vector<uint8_t> firstGame = compactFile({games[0]});
    std::vector<PackedPosition> records;
    std::string error;

    std::vector<uint8_t> cut(whole.begin(), whole.end() - 1);
    std::vector<PackedPosition> firstRecords;
    expandCompactGames(firstGame, firstRecords, error);
    expandCompactGames(cut, records, error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(records == firstRecords);

    struct Damage {
        const char* what;
        size_t at;
        uint8_t value;
        const char* message;
    };
    const Damage damages[] = {
        {"version", 4, 2, "version"},
        {"move", COMPACT_HEADER_BYTES + PACKED_POSITION_BYTES, 0x3f, "not legal"},
        {"start", COMPACT_HEADER_BYTES, 0, "playable"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> bad = whole;
        bad[d.at] = d.value;
        error.clear();
        records.clear();
        expandCompactGames(bad, records, error);
        EXPECT_NE(error.find(d.message), std::string::npos) << error;
    }

    TempDir dir;
    writeFile(dir / "games.bin", std::string(whole.begin(), whole.end()));
    std::string marlin;
    for (const PackedPosition& r : expected) marlin.append(r.begin(), r.end());
    writeFile(dir / "positions.bin", marlin + std::string(PACKED_POSITION_BYTES / 2, '\0'));
    std::ostringstream log;
    records.clear();
    ASSERT_TRUE(readRecords({(dir / "games.bin").string(), (dir / "positions.bin").string()}, records, log));
    ASSERT_EQ(records.size(), 2 * expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), records.begin()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), records.begin() + expected.size()));
    EXPECT_FALSE(readRecords({(dir / "none.bin").string()}, records, log));
    EXPECT_NE(log.str().find("cannot read"), std::string::npos);
}
