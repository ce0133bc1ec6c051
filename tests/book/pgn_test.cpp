#include "book/pgn.h"

#include <gtest/gtest.h>

#include "board/notation.h"
#include "helpers.h"

// Moves as a tournament manager writes them: "=" before the promotion
// letter, castling with zeros, annotation marks, and a disambiguation that
// counts only the men that can move there legally (the knight on c3 is
// pinned) or names a whole square.
TEST(Pgn, ReadsMovesAsTournamentManagersWriteThem) {
    SearchState st;
    constexpr const char* THREE_KNIGHTS = "4k3/8/8/8/8/1N3N2/8/1N2K3 w - - 0 1";
    struct {
        const char* fen;
        const char* san;
        const char* move;  // coordinates (castling with its trailing space); null: no move
    } cases[] = {
        {"4k3/6P1/8/8/8/8/8/4K3 w - - 0 1", "g8=Q+", "g7g8q"},
        {"4k2r/6P1/8/8/8/8/8/4K3 w - - 0 1", "gxh8=N", "g7h8n"},
        {"6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1", "Ra8#", "a1a8"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "0-0", "e1g1 "},
        {INITIAL_FEN, "e4!?", "e2e4"},
        {"4k3/8/8/8/1b6/2N5/8/4K1N1 w - - 0 1", "Ne2", "g1e2"},
        {THREE_KNIGHTS, "N1d2", "b1d2"},
        {THREE_KNIGHTS, "Nfd2", "f3d2"},
        {THREE_KNIGHTS, "Nd2", nullptr},  // fits three knights
        {INITIAL_FEN, "Nf6", nullptr},
        {INITIAL_FEN, "Ra8#", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.san);
        setup(st, c.fen);
        Move m = moveFromPgnSan(st, c.san);
        if (!c.move) EXPECT_TRUE(isEmpty(m));
        else EXPECT_EQ(moveToCoordinates(m), c.move);
        EXPECT_EQ(st.itcount, 0);
    }
}
