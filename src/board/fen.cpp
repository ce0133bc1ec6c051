#include "board/fen.h"

#include <cstring>

#include "board/notation.h"
#include "board/position.h"
#include "board/tables.h"

Piece pieceOfLetter(char c) {
    switch (c) {
        case 'P': return PAWN;
        case 'N': return KNIGHT;
        case 'B': return BISHOP;
        case 'R': return ROOK;
        case 'Q': return QUEEN;
        case 'K': return KING;
        case 'p': return -PAWN;
        case 'n': return -KNIGHT;
        case 'b': return -BISHOP;
        case 'r': return -ROOK;
        case 'q': return -QUEEN;
        case 'k': return -KING;
        default: return EMPTY;
    }
}

namespace {

// The en-passant square named by a FEN field, when it is one a capture can
// land on: behind an enemy pawn that could just have made a double step.
Square enPassantSquare(const Position& pos, std::string_view field, Side side) {
    int sq = squareFromText(field);
    int rankRow = side == WHITE ? 2 : 5;  // rank 6 for White's captures, rank 3 for Black's
    if (sq < 0 || RowOf[sq] != rankRow) return NO_SQUARE;
    int pawnSquare = side == WHITE ? sq + 8 : sq - 8;
    Piece doubleStepper = side == WHITE ? -PAWN : PAWN;
    if (pos.board[sq] != EMPTY || pos.board[pawnSquare] != doubleStepper) return NO_SQUARE;
    return static_cast<Square>(sq);
}

// Castling moves a king and a rook from their home squares: a right whose
// men are not there could only conjure a rook or lose a man.
CastleRights rightsBackedByMen(const Position& p) {
    struct Home {
        CastleRights right;
        int king, rook;
        Piece kingPiece, rookPiece;
    };
    static constexpr Home Homes[] = {{WHITE_KINGSIDE, 60, 63, KING, ROOK},
                                     {WHITE_QUEENSIDE, 60, 56, KING, ROOK},
                                     {BLACK_KINGSIDE, 4, 7, -KING, -ROOK},
                                     {BLACK_QUEENSIDE, 4, 0, -KING, -ROOK}};
    CastleRights kept = 0;
    for (const Home& h : Homes)
        if ((p.castles & h.right) && p.board[h.king] == h.kingPiece && p.board[h.rook] == h.rookPiece) kept |= h.right;
    return kept;
}

}  // namespace

void setupFromFen(Position& pos, std::string_view text) {
    std::memset(&pos, 0, sizeof pos);

    // Placement: ranks from 8 down; a character never writes outside the board.
    size_t i = 0;
    int rankBase = 0, file = 0;
    for (; i < text.size() && text[i] != ' '; ++i) {
        char c = text[i];
        if (c == '/') {
            rankBase += 8;
            file = 0;
        } else if (c >= '1' && c <= '9') {
            file += c - '0';
        } else {
            if (rankBase + file < 64) pos.board[rankBase + file] = pieceOfLetter(c);
            ++file;
        }
    }

    // Side to move: "w" is White, any other letter Black; a text that ends
    // before the field gives White to move and no rights.
    pos.sideToMove = WHITE;
    pos.castles = 0;
    pos.epSquare = NO_SQUARE;
    if (i + 1 < text.size()) {
        pos.sideToMove = text[i + 1] == 'w' ? WHITE : BLACK;
        size_t c = i + 3;
        if (c < text.size() && text[c] != ' ') {
            for (; c < text.size() && text[c] != ' '; ++c) {
                if (text[c] == 'K') pos.castles |= WHITE_KINGSIDE;
                else if (text[c] == 'Q') pos.castles |= WHITE_QUEENSIDE;
                else if (text[c] == 'k') pos.castles |= BLACK_KINGSIDE;
                else if (text[c] == 'q') pos.castles |= BLACK_QUEENSIDE;
            }
            if (c < text.size()) {
                std::string_view rest = text.substr(c + 1);
                pos.epSquare = enPassantSquare(pos, rest.substr(0, rest.find(' ')), pos.sideToMove);
            }
        }
    }
    pos.castles = rightsBackedByMen(pos);
    rebuildPosition(pos);
}

namespace {

// The FEN letter of a piece code; upper case for White.
char letterOfPiece(Piece p) {
    static constexpr char KindLetter[10] = {0, 'P', 0, 'N', 'B', 'R', 0, 0, 'Q', 'K'};
    char letter = KindLetter[p < 0 ? -p : p];
    return p < 0 ? static_cast<char>(letter - 'A' + 'a') : letter;
}

// A pawn of the side to move attacks the square: the en-passant capture is there to play.
bool enPassantCapturable(const Position& pos) {
    if (pos.epSquare >= 64) return false;
    Bitboard takers = pos.sideToMove == WHITE ? BlackPawnAttacks[pos.epSquare] & pos.whitePawns
                                              : WhitePawnAttacks[pos.epSquare] & pos.blackPawns;
    return takers != 0;
}

}  // namespace

std::string positionToFen(const Position& pos, int halfmoveClock, int fullmoveNumber) {
    std::string text;
    for (int row = 0; row < 8; ++row) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            Piece p = pos.board[8 * row + file];
            if (p == EMPTY) {
                ++empty;
                continue;
            }
            if (empty) text += static_cast<char>('0' + empty);
            empty = 0;
            text += letterOfPiece(p);
        }
        if (empty) text += static_cast<char>('0' + empty);
        if (row < 7) text += '/';
    }
    text += pos.sideToMove == WHITE ? " w " : " b ";
    if (!pos.castles) text += '-';
    if (pos.castles & WHITE_KINGSIDE) text += 'K';
    if (pos.castles & WHITE_QUEENSIDE) text += 'Q';
    if (pos.castles & BLACK_KINGSIDE) text += 'k';
    if (pos.castles & BLACK_QUEENSIDE) text += 'q';
    text += ' ';
    text += enPassantCapturable(pos) ? squareName(pos.epSquare) : "-";
    return text + ' ' + std::to_string(halfmoveClock) + ' ' + std::to_string(fullmoveNumber);
}
