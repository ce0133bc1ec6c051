#include "board/fen.h"

#include <algorithm>
#include <cstring>
#include <sstream>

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

// The file of the rook a Chess960 castling letter names for the king on
// kingFile, or -1: K and Q the outermost rook on that wing, A to H the file
// itself when a rook of the side stands there.
int chess960RookFile(const Position& p, char letter, int base, Piece rook, int kingFile) {
    char upper = letter >= 'a' ? static_cast<char>(letter - 'a' + 'A') : letter;
    if (upper == 'K') {
        for (int file = 7; file > kingFile; --file)
            if (p.board[base + file] == rook) return file;
    } else if (upper == 'Q') {
        for (int file = 0; file < kingFile; ++file)
            if (p.board[base + file] == rook) return file;
    } else if (upper >= 'A' && upper <= 'H') {
        int file = upper - 'A';
        if (file != kingFile && p.board[base + file] == rook) return file;
    }
    return -1;
}

// Reads a Chess960 castling field (X-FEN or Shredder-FEN letters): a right
// needs its side's king on the first rank and the named rook beside it on
// that wing. Sets castles and castleRookFiles.
void readChess960Castling(Position& p, std::string_view field) {
    p.castles = 0;
    p.castleRookFiles[0] = p.castleRookFiles[1] = 0;
    for (char letter : field) {
        bool black = letter >= 'a';
        int side = black ? 1 : 0, base = BACK_RANK_BASE[side];
        Piece king = black ? -KING : KING, rook = black ? -ROOK : ROOK;
        int kingFile = -1;
        for (int file = 0; file < 8; ++file)
            if (p.board[base + file] == king) kingFile = file;
        if (kingFile < 0) continue;
        int rookFile = chess960RookFile(p, letter, base, rook, kingFile);
        if (rookFile < 0) continue;
        bool queenside = rookFile < kingFile;
        int shift = queenside ? CASTLE_FILE_BITS : 0;
        p.castles |=
            black ? (queenside ? BLACK_QUEENSIDE : BLACK_KINGSIDE) : (queenside ? WHITE_QUEENSIDE : WHITE_KINGSIDE);
        p.castleRookFiles[side] = static_cast<uint8_t>((p.castleRookFiles[side] & ~(0xF << shift)) | rookFile << shift);
    }
}

}  // namespace

void setupFromFen(Position& pos, std::string_view text, bool chess960) {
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
    std::string_view castlingField;
    if (i + 1 < text.size()) {
        pos.sideToMove = text[i + 1] == 'w' ? WHITE : BLACK;
        size_t c = i + 3;
        if (c < text.size() && text[c] != ' ') {
            castlingField = text.substr(c, text.substr(c).find(' '));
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
    if (chess960) {
        pos.chess960 = 1;
        readChess960Castling(pos, castlingField);
    } else {
        pos.castles = rightsBackedByMen(pos);
    }
    rebuildPosition(pos);
}

bool fenIsChess960(std::string_view text) {
    Position standard, chess960;
    setupFromFen(standard, text);
    setupFromFen(chess960, text, true);
    return chess960.castles != standard.castles;
}

namespace {

// The FEN letter of a piece code; upper case for White.
char letterOfPiece(Piece p) {
    static constexpr char KindLetter[10] = {0, 'P', 0, 'N', 'B', 'R', 0, 0, 'Q', 'K'};
    char letter = KindLetter[p < 0 ? -p : p];
    return p < 0 ? static_cast<char>(letter - 'A' + 'a') : letter;
}

// X-FEN: K or Q when the right's rook is the outermost rook of its side on
// that wing, else the rook's file letter (upper case for White).
std::string chess960CastlingText(const Position& pos) {
    static constexpr CastleRights Rights[] = {WHITE_KINGSIDE, WHITE_QUEENSIDE, BLACK_KINGSIDE, BLACK_QUEENSIDE};
    std::string text;
    for (CastleRights right : Rights) {
        if (!(pos.castles & right)) continue;
        bool black = castleSideIndex(right) == 1, queenside = castleIsQueenside(right);
        int rookSquare = castleRookSquare(pos, right), base = BACK_RANK_BASE[castleSideIndex(right)];
        Piece rook = black ? -ROOK : ROOK;
        bool outermost = true;
        for (int s = queenside ? base : rookSquare + 1; s < (queenside ? rookSquare : base + 8); ++s)
            if (pos.board[s] == rook) outermost = false;
        char letter = outermost ? (queenside ? 'Q' : 'K') : static_cast<char>('A' + FileOf[rookSquare]);
        text += black ? static_cast<char>(letter - 'A' + 'a') : letter;
    }
    return text;
}

}  // namespace

void readFenCounters(std::string_view text, int& halfmoveClock, int& fullmoveNumber) {
    std::istringstream fields{std::string(text)};
    std::string skipped;
    for (int i = 0; i < 4; ++i) fields >> skipped;
    int h, f;
    if (fields >> h) halfmoveClock = h;
    if (fields >> f) fullmoveNumber = f;
}

int fenFiftyCount(std::string_view text) {
    int halfmove = 0, fullmove = 1;
    readFenCounters(text, halfmove, fullmove);
    return std::clamp(halfmove, 0, FIFTY_MOVE_PLIES);
}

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
    if (pos.chess960) {
        text += chess960CastlingText(pos);
    } else {
        if (pos.castles & WHITE_KINGSIDE) text += 'K';
        if (pos.castles & WHITE_QUEENSIDE) text += 'Q';
        if (pos.castles & BLACK_KINGSIDE) text += 'k';
        if (pos.castles & BLACK_QUEENSIDE) text += 'q';
    }
    text += ' ';
    text += enPassantCapturable(pos) ? squareName(pos.epSquare) : "-";
    return text + ' ' + std::to_string(halfmoveClock) + ' ' + std::to_string(fullmoveNumber);
}
