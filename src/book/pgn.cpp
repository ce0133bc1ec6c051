#include "book/pgn.h"

#include <algorithm>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/tables.h"

namespace {

constexpr std::string_view RESULT_TOKENS[] = {"1-0", "0-1", "1/2-1/2", "*"};
constexpr std::string_view TOKEN_ENDS = "{}();[";  // characters that end a move text without a space
constexpr std::string_view PIECE_LETTERS = "NBRQK";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isResult(std::string_view token) {
    for (std::string_view result : RESULT_TOKENS)
        if (token == result) return true;
    return false;
}

std::string trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

void skipSpaces(PgnReader& r) {
    while (r.at < r.text.size() && isSpace(r.text[r.at])) ++r.at;
}

// The reader stands on '['; reads the header line `[Name "value"]` through
// its end and keeps the value of FEN, Variant and Result.
void readHeader(PgnReader& r, PgnGame& game) {
    size_t end = std::min(r.text.find('\n', r.at), r.text.size());
    std::string_view line = r.text.substr(r.at, end - r.at);
    r.at = std::min(end + 1, r.text.size());

    size_t nameEnd = std::min(line.find_first_of(" \t\"]", 1), line.size());
    std::string_view name = line.substr(1, nameEnd - 1);
    size_t open = line.find('"', nameEnd);
    if (open == std::string_view::npos) return;
    std::string value;
    for (size_t i = open + 1; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;  // an escaped quote or backslash
        value += line[i];
    }
    if (name == "FEN") game.fen = value;
    else if (name == "Variant") game.variant = value;
    else if (name == "Result") game.result = value;
}

// The reader stands on an opening mark; moves past its closing mark,
// nested ones included, or to the end of the text.
void skipNested(PgnReader& r, char open, char close) {
    int depth = 0;
    for (; r.at < r.text.size(); ++r.at) {
        if (r.text[r.at] == open) ++depth;
        else if (r.text[r.at] == close && --depth == 0) break;
    }
    r.at = std::min(r.at + 1, r.text.size());
}

// A move text without the move number glued to its front ("12.e4",
// "1...Qc7"); empty for a move number standing alone. Castling written with
// zeros starts with '0', which no move number does.
std::string_view withoutMoveNumber(std::string_view token) {
    if (token[0] < '1' || token[0] > '9') return token;
    size_t at = token.find_first_not_of("0123456789");
    if (at == std::string_view::npos) return {};
    return token.substr(std::min(token.find_first_not_of('.', at), token.size()));
}

// Reads move texts and their comments through the result token, up to the
// next header line, or to the end of the text.
void readMoves(PgnReader& r, PgnGame& game) {
    std::string_view t = r.text;
    while (r.at < t.size()) {
        char c = t[r.at];
        if (isSpace(c)) {
            ++r.at;
        } else if (c == '[' && (r.at == 0 || t[r.at - 1] == '\n')) {
            return;
        } else if (c == '{') {
            size_t close = std::min(t.find('}', r.at), t.size());
            if (!game.moves.empty()) game.moves.back().comment = trimmed(t.substr(r.at + 1, close - r.at - 1));
            r.at = std::min(close + 1, t.size());
        } else if (c == ';') {
            r.at = std::min(t.find('\n', r.at), t.size());
        } else if (c == '(') {
            skipNested(r, '(', ')');
        } else {
            size_t end = r.at;
            while (end < t.size() && !isSpace(t[end]) && TOKEN_ENDS.find(t[end]) == std::string_view::npos) ++end;
            if (end == r.at) {  // a stray closing mark
                ++r.at;
                continue;
            }
            std::string_view token = t.substr(r.at, end - r.at);
            r.at = end;
            if (isResult(token)) {
                if (game.result.empty()) game.result = token;
                return;
            }
            if (token[0] == '$') continue;  // an annotation glyph
            token = withoutMoveNumber(token);
            if (!token.empty()) game.moves.push_back({std::string(token), ""});
        }
    }
}

// A PGN move in the engine's form: no annotation marks ("!", "?"), no "="
// before a promotion letter, castling with the letter O.
std::string engineForm(std::string_view text) {
    std::string san;
    for (char c : text)
        if (c != '=' && c != '!' && c != '?') san += c == '0' ? 'O' : c;
    return san;
}

// A SAN text in three parts: the piece letter (none for a pawn move or
// castling), the disambiguation (files and ranks of the origin), and the
// rest: capture mark, target, promotion letter and check mark.
struct SanParts {
    std::string_view piece, from, rest;
};

SanParts splitSan(std::string_view san) {
    if (san.empty() || PIECE_LETTERS.find(san[0]) == std::string_view::npos) return {{}, {}, san};
    size_t targetEnd = san.find_last_not_of("+#");  // the target's rank digit
    if (targetEnd == std::string_view::npos || targetEnd < 2) return {san.substr(0, 1), {}, san.substr(1)};
    size_t target = targetEnd - 1;
    size_t restAt = target > 1 && san[target - 1] == 'x' ? target - 1 : target;
    return {san.substr(0, 1), san.substr(1, restAt - 1), san.substr(restAt)};
}

// Every file letter and rank digit of a disambiguation names the origin's.
bool fitsOrigin(std::string_view from, int sq) {
    for (char c : from) {
        bool fits = (c >= 'a' && c <= 'h' && c - 'a' == FileOf[sq]) || (c >= '1' && c <= '8' && '8' - c == RowOf[sq]);
        if (!fits) return false;
    }
    return true;
}

}  // namespace

bool readPgnGame(PgnReader& reader, PgnGame& game) {
    game = PgnGame{};
    skipSpaces(reader);
    if (reader.at >= reader.text.size()) return false;
    while (reader.at < reader.text.size() && reader.text[reader.at] == '[') {
        readHeader(reader, game);
        skipSpaces(reader);
    }
    readMoves(reader, game);
    return true;
}

Move moveFromPgnSan(SearchState& st, std::string_view text) {
    // Step 1. The engine's own SAN, once the text is in the engine's form.
    std::string san = engineForm(text);
    Move m = moveFromSan(st, san);
    if (!isEmpty(m) && keepsKingSafe(st, m)) return m;

    // Step 2. The disambiguation may still differ: a PGN writer counts only
    // the men that can move there legally, and may name file and rank. Each
    // legal move whose text agrees but for the disambiguation is a candidate
    // when the text's disambiguation fits its origin; exactly one must be.
    SanParts wanted = splitSan(san);
    MoveList list = generateAllMoves(st);
    Move found = NO_MOVE;
    for (int i = 0; i < list.count; ++i) {
        Move g = list.moves[i];
        std::string own = moveToSan(st, g);
        SanParts ownParts = splitSan(own);
        if (ownParts.piece != wanted.piece || ownParts.rest != wanted.rest) continue;
        if (!fitsOrigin(wanted.from, g.from) || !keepsKingSafe(st, g)) continue;
        if (!isEmpty(found)) return NO_MOVE;
        found = g;
    }
    return found;
}
