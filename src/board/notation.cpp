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

int squareFromText(std::string_view text) {
    if (text.size() < 2) return -1;
    char file = text[0], rank = text[1];
    if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return -1;
    return (file - 'a') + 8 * ('8' - rank);
}

std::string moveToCoordinates(Move m, bool chess960) {
    // A Chess960 castling move carries the king's square and its rook's; a
    // generated standard one carries one code twice.
    if ((m.flags & MF_CASTLE) && chess960 && m.from != m.to && m.from < 64 && m.to < 64)
        return squareName(m.from) + squareName(m.to);
    if (m.flags & MF_CASTLE) {
        bool black = m.flags & MF_BLACK;
        if (m.flags & MF_QUEENSIDE) return black ? "e8c8 " : "e1c1 ";
        return black ? "e8g8 " : "e1g1 ";
    }
    std::string text = squareName(m.from) + squareName(m.to);
    if (m.flags >= MF_PROMOTION) text += promotionLetter(m.flags);
    return text;
}

namespace {

// The castling move of the side to move for a right of a Chess960
// position, as the generator makes it (king's square, rook's square); the
// empty move without the right.
Move chess960Castling(const Position& pos, bool queenside) {
    bool black = pos.sideToMove == BLACK;
    CastleRights right =
        black ? (queenside ? BLACK_QUEENSIDE : BLACK_KINGSIDE) : (queenside ? WHITE_QUEENSIDE : WHITE_KINGSIDE);
    if (!(pos.castles & right)) return NO_MOVE;
    uint8_t flags = MF_CASTLE | (black ? MF_BLACK : 0) | (queenside ? MF_QUEENSIDE : 0);
    Square king = black ? pos.blackKing : pos.whiteKing;
    return Move{king, static_cast<uint8_t>(castleRookSquare(pos, right)), flags};
}

// A king's move in a Chess960 position that castles: onto its own rook
// ("b1a1"), or two files or more along the first rank to the g- or c-file
// ("e1g1", which no plain king move can be). NO_MOVE for any other.
Move chess960CastlingOfKingMove(const Position& pos, int from, int to) {
    Piece king = pos.board[from];
    if (kindOf(king) != KING || RowOf[from] != RowOf[to]) return NO_MOVE;
    if (pos.board[to] == (king > 0 ? ROOK : -ROOK)) return chess960Castling(pos, to < from);
    int files = FileOf[to] - FileOf[from];
    constexpr int KINGSIDE_FILE = 6, QUEENSIDE_FILE = 2;
    if ((files >= 2 || files <= -2) && (FileOf[to] == KINGSIDE_FILE || FileOf[to] == QUEENSIDE_FILE))
        return chess960Castling(pos, FileOf[to] == QUEENSIDE_FILE);
    return NO_MOVE;
}

}  // namespace

Move coordinatesToMove(const Position& pos, std::string_view text) {
    if (pos.chess960 && (text == "O-O" || text == "0-0")) return chess960Castling(pos, false);
    if (pos.chess960 && (text == "O-O-O" || text == "0-0-0")) return chess960Castling(pos, true);
    if (text.size() < 4) return NO_MOVE;
    int from = squareFromText(text), to = squareFromText(text.substr(2));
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
    if (pos.chess960) {
        Move castling = chess960CastlingOfKingMove(pos, from, to);
        if (!isEmpty(castling)) return castling;
        // A king's move onto its own rook without the right is no move at all.
        if (kindOf(p) == KING) return Move{static_cast<uint8_t>(from), static_cast<uint8_t>(to), flags};
    }
    int distance = to > from ? to - from : from - to;
    if (kindOf(p) == PAWN && (distance == 7 || distance == 9) && pos.board[to] == EMPTY) flags = MF_EN_PASSANT;
    if (kindOf(p) == KING && distance == 2) {
        flags = MF_CASTLE;
        if (p < 0) flags |= MF_BLACK;
        if (to < from) flags |= MF_QUEENSIDE;
    }
    return Move{static_cast<uint8_t>(from), static_cast<uint8_t>(to), flags};
}

namespace {

constexpr const char* NOT_A_MOVE = ". ";

// One character for each other man of the mover's kind that reaches the
// same square: the file of the mover when that man stands on another file,
// else its rank.
std::string disambiguation(const Position& pos, const MoveList& list, Move m) {
    std::string text;
    int kind = kindOf(pos.board[m.from]);
    if (kind == PAWN) return text;
    for (int i = 0; i < list.count; ++i) {
        Move g = list.moves[i];
        if (g.to == m.to && g.from != m.from && g.from < 64 && kindOf(pos.board[g.from]) == kind)
            text += FileOf[g.from] != FileOf[m.from] ? fileLetter(m.from) : rankDigit(m.from);
    }
    return text;
}

// The text of the move itself: piece letter, disambiguation, capture mark,
// target square, castling, promotion letter.
std::string moveText(const Position& pos, const MoveList& list, Move m) {
    static constexpr char KindLetter[10] = {0, 0, 0, 'N', 'B', 'R', 0, 0, 'Q', 'K'};
    if (m.flags & MF_CASTLE) return m.flags & MF_QUEENSIDE ? "O-O-O" : "O-O";
    int kind = kindOf(pos.board[m.from]);
    std::string text;
    if (kind > PAWN && KindLetter[kind]) text += KindLetter[kind];
    text += disambiguation(pos, list, m);
    // An en-passant capture lands on an empty square but is a capture all
    // the same: without its file letter two of them could share a text.
    if (pos.board[m.to] != EMPTY || (m.flags & MF_EN_PASSANT)) {
        if (kind == PAWN) text += fileLetter(m.from);
        text += 'x';
    }
    text += squareName(m.to);
    if (m.flags & MF_PROMO_QUEEN) text += 'Q';
    if (m.flags & MF_PROMO_ROOK) text += 'R';
    if (m.flags & MF_PROMO_KNIGHT) text += 'N';
    if (m.flags & MF_PROMO_BISHOP) text += 'B';
    return text;
}

// "+" for a check with an escape, "#" for mate, nothing else.
std::string checkMark(SearchState& st, Move m) {
    makeMove(st, m);
    Side them = st.pos.sideToMove;
    std::string mark = !inCheck(st.pos, them) ? "" : hasLegalMove(st, them) ? "+" : "#";
    takeBack(st);
    return mark;
}

}  // namespace

std::string moveToSan(SearchState& st, Move m) {
    // Step 1. A move that names no square, or no man to move, is in no list.
    if (m.from >= 64 || m.to >= 64) return NOT_A_MOVE;
    if (!(m.flags & MF_CASTLE) && st.pos.board[m.from] == EMPTY) return NOT_A_MOVE;

    // Step 2. A move the list does not hold is never made: it could corrupt
    // the board.
    MoveList list = generateAllMoves(st);
    bool found = false;
    for (int i = 0; i < list.count && !found; ++i) found = sameMove(list.moves[i], m);
    if (!found) return NOT_A_MOVE;

    // Step 3. The text, then the check mark.
    return moveText(st.pos, list, m) + checkMark(st, m);
}

Move moveFromSan(SearchState& st, std::string_view text) {
    MoveList list = generateAllMoves(st);
    for (int i = 0; i < list.count; ++i)
        if (moveToSan(st, list.moves[i]) == text) return list.moves[i];
    return NO_MOVE;
}
