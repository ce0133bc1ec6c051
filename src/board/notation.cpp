#include "board/notation.h"

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"

namespace {

char fileLetter(int sq) { return static_cast<char>('a' + sq % 8); }
char rankDigit(int sq) { return static_cast<char>('8' - sq / 8); }

char promotionLetter(uint8_t flags) {
    if (flags & MF_PROMO_QUEEN) return 'q';
    if (flags & MF_PROMO_ROOK) return 'r';
    if (flags & MF_PROMO_BISHOP) return 'b';
    return 'n';
}

int kindOf(Piece p) { return p < 0 ? -p : p; }

}  // namespace

std::string squareName(int sq) { return {fileLetter(sq), rankDigit(sq)}; }

std::string moveToCoordinates(Move m) {
    if (m.flags & MF_CASTLE) {
        bool black = m.flags & MF_BLACK;
        if (m.flags & MF_QUEENSIDE) return black ? "e8c8 " : "e1c1 ";
        return black ? "e8g8 " : "e1g1 ";
    }
    std::string text = squareName(m.from) + squareName(m.to);
    if (m.flags >= MF_PROMOTION) text += promotionLetter(m.flags);
    return text;
}

Move coordinatesToMove(const Position& pos, std::string_view text) {
    auto squareAt = [&text](size_t i) {
        char file = text[i], rank = text[i + 1];
        if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return -1;
        return (file - 'a') + 8 * ('8' - rank);
    };
    if (text.size() < 4) return NO_MOVE;
    int from = squareAt(0), to = squareAt(2);
    if (from < 0 || to < 0) return NO_MOVE;

    uint8_t flags = 0;
    switch (text.size() > 4 ? text[4] : '\0') {
        case 'q': flags = MF_PROMO_QUEEN; break;
        case 'r': flags = MF_PROMO_ROOK; break;
        case 'b': flags = MF_PROMO_BISHOP; break;
        case 'k':
        case 'n': flags = MF_PROMO_KNIGHT; break;
        default: break;
    }
    Piece p = pos.board[from];
    int distance = to > from ? to - from : from - to;
    if (kindOf(p) == PAWN && (distance == 7 || distance == 9) && pos.board[to] == EMPTY) flags = MF_EN_PASSANT;
    if (kindOf(p) == KING && distance == 2) {
        flags = MF_CASTLE;
        if (p < 0) flags |= MF_BLACK;
        if (to < from) flags |= MF_QUEENSIDE;
    }
    return Move{static_cast<uint8_t>(from), static_cast<uint8_t>(to), flags};
}

std::string moveToSan(SearchState& st, Move m) {
    const Position& pos = st.pos;
    // A move that names no square, or no man to move, is in no move list.
    if (m.from >= 64 || m.to >= 64) return ". ";
    if (!(m.flags & MF_CASTLE) && pos.board[m.from] == EMPTY) return ". ";
    Piece p = pos.board[m.from];
    static constexpr char kindLetter[10] = {0, 0, 0, 'N', 'B', 'R', 0, 0, 'Q', 'K'};
    std::string text;
    if (kindOf(p) > PAWN && kindLetter[kindOf(p)]) text += kindLetter[kindOf(p)];

    MoveList list = generateAllMoves(st);
    bool found = false;
    for (int i = 0; i < list.count; ++i) {
        Move g = list.moves[i];
        // Generated castling moves carry codes, read ones the king's squares:
        // castling is matched by its flags, every other move by all three bytes.
        if ((m.flags & MF_CASTLE) ? g.flags == m.flags : g == m) found = true;
        if (g.to == m.to && g.from != m.from && kindOf(p) != PAWN && g.from < 64 &&
            kindOf(pos.board[g.from]) == kindOf(p))
            text += FileOf[g.from] != FileOf[m.from] ? fileLetter(m.from) : rankDigit(m.from);
    }
    // A move the list does not hold is never made: it could corrupt the board.
    if (!found) return ". ";

    if (pos.board[m.to] != EMPTY) {
        if (kindOf(p) == PAWN) text += fileLetter(m.from);
        text += 'x';
    }
    text += squareName(m.to);
    if (m.flags & MF_CASTLE) text = m.flags & MF_QUEENSIDE ? "O-O-O" : "O-O";
    if (m.flags & MF_PROMO_QUEEN) text += 'Q';
    if (m.flags & MF_PROMO_ROOK) text += 'R';
    if (m.flags & MF_PROMO_KNIGHT) text += 'N';
    if (m.flags & MF_PROMO_BISHOP) text += 'B';

    makeMove(st, m);
    if (inCheck(st.pos, st.pos.sideToMove)) text += hasLegalMove(st, st.pos.sideToMove) ? '+' : '#';
    takeBack(st);
    return text;
}

Move moveFromSan(SearchState& st, std::string_view text) {
    MoveList list = generateAllMoves(st);
    for (int i = 0; i < list.count; ++i)
        if (moveToSan(st, list.moves[i]) == text) return list.moves[i];
    return NO_MOVE;
}
