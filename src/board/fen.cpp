#include "board/fen.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

#include "board/attacks.h"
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

namespace {

constexpr int MAX_PAWNS = 8;
constexpr int MAX_MEN = 16;  // a side's men, its king among them
constexpr size_t MAX_FEN_FIELDS = 6;

// Why a placement field is not eight ranks of eight squares, or an empty text.
std::string placementProblem(std::string_view field) {
    int rank = 8, files = 0;
    auto rankEnds = [&]() -> std::string {
        if (files == 8) return "";
        return "rank " + std::to_string(rank) + " has " + std::to_string(files) + " files";
    };
    for (char c : field) {
        if (c == '/') {
            if (std::string why = rankEnds(); !why.empty()) return why;
            if (--rank < 1) return "more than 8 ranks";
            files = 0;
        } else if (c >= '1' && c <= '9') {
            files += c - '0';
        } else if (pieceOfLetter(c) != EMPTY) {
            ++files;
        } else {
            return std::string("'") + c + "' is neither a piece nor a number of empty squares";
        }
    }
    if (rank > 1) return std::to_string(9 - rank) + " ranks, not 8";
    return rankEnds();
}

// Why the fields after the placement are not a side to move, castling rights
// and an en-passant square, or an empty text.
std::string fieldsProblem(const std::vector<std::string_view>& fields) {
    if (fields.size() < 2) return "no side to move";
    if (fields.size() > MAX_FEN_FIELDS) return "more than " + std::to_string(MAX_FEN_FIELDS) + " fields";
    if (fields[1] != "w" && fields[1] != "b")
        return "the side to move " + std::string(fields[1]) + " is neither w nor b";
    if (fields.size() > 2 && fields[2] != "-") {
        for (char c : fields[2])
            if (std::strchr("KQkqABCDEFGHabcdefgh", c) == nullptr)
                return "the castling rights " + std::string(fields[2]) + " are not K, Q, k, q, a file or -";
    }
    if (fields.size() > 3 && fields[3] != "-") {
        std::string_view ep = fields[3];
        if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || (ep[1] != '3' && ep[1] != '6'))
            return "the en-passant square " + std::string(ep) + " is not on the third or sixth rank";
    }
    return "";
}

// Why a playable position cannot arise in a game, or an empty text.
std::string unreachableReason(const Position& p) {
    const char* names[2] = {"White", "Black"};
    int pawns[2] = {0, 0}, men[2] = {0, 0};
    for (Piece piece : p.board) {
        if (piece == EMPTY) continue;
        int side = piece > 0 ? 0 : 1;
        ++men[side];
        pawns[side] += piece == PAWN || piece == -PAWN;
    }
    for (int side = 0; side < 2; ++side) {
        if (pawns[side] > MAX_PAWNS) return std::string(names[side]) + " has " + std::to_string(pawns[side]) + " pawns";
        if (men[side] > MAX_MEN) return std::string(names[side]) + " has " + std::to_string(men[side]) + " men";
    }
    Side moved = p.sideToMove == WHITE ? BLACK : WHITE;
    if (inCheck(p, moved)) return std::string(names[moved == WHITE ? 0 : 1]) + " is in check and not to move";
    return "";
}

}  // namespace

std::string fenProblem(std::string_view text, bool chess960) {
    std::vector<std::string_view> fields;
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) fields.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (fields.empty()) return "no placement";
    if (std::string why = placementProblem(fields[0]); !why.empty()) return why;
    if (std::string why = fieldsProblem(fields); !why.empty()) return why;
    // The reader takes the fields by their single spaces: give it them so.
    std::string joined;
    for (std::string_view field : fields) {
        if (!joined.empty()) joined += ' ';
        joined += field;
    }
    Position pos;
    setupFromFen(pos, joined, chess960);
    if (std::string why = unplayableReason(pos); !why.empty()) return why;
    return unreachableReason(pos);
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
