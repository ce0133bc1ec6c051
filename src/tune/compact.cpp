/*
 * Turns self-play games into a compact byte stream and back into training records. Encoding and
 * expanding both replay a game from its start position, because a move's code can only be written
 * or read against the position it is played in. The writer's bytes per game follow the file header
 * one after the other, and the reader finds each game's terminator before it replays the game.
 * Reading picks the form by the file's first four bytes, and both forms append to the same record
 * list.
 */
#include "tune/compact.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>

#include "board/makemove.h"
#include "board/movegen.h"
#include "tune/datagen.h"
#include "util/bytes.h"

// The start record is copied by this byte count, and whole files are read straight into an array
// of these, so the type may hold no padding.
static_assert(sizeof(PackedPosition) == PACKED_POSITION_BYTES);

namespace {

// The kinds of a move's code, in bits 12-15.
enum MoveKind : uint16_t {
    // These values are stored in files, so their order is part of the format; the promotion kinds
    // 4 to 7 index PromotionFlags.
    KIND_PLAIN,
    KIND_EN_PASSANT,
    KIND_CASTLE_SHORT,
    KIND_CASTLE_LONG,
    KIND_PROMOTION,  // then rook, bishop, knight
};
constexpr uint8_t PromotionFlags[4] = {MF_PROMO_QUEEN, MF_PROMO_ROOK, MF_PROMO_BISHOP, MF_PROMO_KNIGHT};
constexpr int SQUARE_BITS = 6;
constexpr int KIND_SHIFT = 12;
constexpr uint16_t SQUARE_MASK = 63;
constexpr uint8_t WHITE_CASTLE_CODE = 1, BLACK_CASTLE_CODE = 2;  // the generators' castling squares

CastleRights castleRight(Side side, bool queenside) {
    if (side == WHITE) return queenside ? WHITE_QUEENSIDE : WHITE_KINGSIDE;
    return queenside ? BLACK_QUEENSIDE : BLACK_KINGSIDE;
}

// The home square of the rook a right castles with.
int castlingRookSquare(const Position& pos, CastleRights right) {
    // A Chess960 rook's home file comes from the position; otherwise it is the a-file (0) or
    // h-file (7) square of the side's back rank.
    if (pos.chess960) return castleRookSquare(pos, right);
    return BACK_RANK_BASE[castleSideIndex(right)] + (castleIsQueenside(right) ? 0 : 7);
}

// recordSquare converts in both directions, here to the record's numbering and back in decodeMove,
// so it must stay its own inverse. A plain e2-e4 is 12 | 28 << 6 = 1804.
uint16_t codeOf(int from, int to, uint16_t kind) {
    return static_cast<uint16_t>(recordSquare(from) | recordSquare(to) << SQUARE_BITS | kind << KIND_SHIFT);
}

// The end of the game that starts at `at`: the offset after its terminator,
// or 0 when the bytes end first.
size_t gameEnd(const std::vector<uint8_t>& bytes, size_t at) {
    // Steps whole entries from behind the start record, so zero bytes inside that record, or
    // straddling two entries, do not count as the end. 0 can mean "none" because a real end lies
    // at least 36 bytes past `at`.
    for (size_t e = at + PACKED_POSITION_BYTES; e + COMPACT_ENTRY_BYTES <= bytes.size(); e += COMPACT_ENTRY_BYTES)
        if (getLittleEndian(&bytes[e], COMPACT_ENTRY_BYTES) == 0) return e + COMPACT_ENTRY_BYTES;
    return 0;
}

}  // namespace

// The lower bound is -INT16_MAX, not INT16_MIN, so a real score can't turn into NO_SCORE: -40000
// becomes -32767.
int16_t compactScore(int32_t whiteScore) {
    return static_cast<int16_t>(std::clamp<int32_t>(whiteScore, -INT16_MAX, INT16_MAX));
}

std::vector<uint8_t> compactHeader() {
    std::vector<uint8_t> out(COMPACT_MAGIC, COMPACT_MAGIC + 4);
    appendLittleEndian(out, COMPACT_VERSION, 4);
    return out;
}

uint16_t encodeMove(const Position& pos, Move m) {
    // Castling comes first because outside Chess960 its from and to are codes, not squares; the
    // king's square has to come from the position.
    if (m.flags & MF_CASTLE) {
        bool queenside = m.flags & MF_QUEENSIDE;
        int king = pos.sideToMove == WHITE ? pos.whiteKing : pos.blackKing;
        int rook = castlingRookSquare(pos, castleRight(pos.sideToMove, queenside));
        return codeOf(king, rook, queenside ? KIND_CASTLE_LONG : KIND_CASTLE_SHORT);
    }
    if (m.flags & MF_EN_PASSANT) return codeOf(m.from, m.to, KIND_EN_PASSANT);
    for (uint16_t i = 0; i < 4; ++i)
        if (m.flags & PromotionFlags[i]) return codeOf(m.from, m.to, KIND_PROMOTION + i);
    return codeOf(m.from, m.to, KIND_PLAIN);
}

Move decodeMove(const Position& pos, uint16_t code) {
    int from = recordSquare(code & SQUARE_MASK), to = recordSquare(code >> SQUARE_BITS & SQUARE_MASK);
    uint16_t kind = code >> KIND_SHIFT;
    Side side = pos.sideToMove;
    if (kind == KIND_CASTLE_SHORT || kind == KIND_CASTLE_LONG) {
        bool queenside = kind == KIND_CASTLE_LONG;
        CastleRights right = castleRight(side, queenside);
        int king = side == WHITE ? pos.whiteKing : pos.blackKing;
        // The right must still be held and both squares must match the position, as the move built
        // below no longer carries what the code said outside Chess960.
        if (!(pos.castles & right) || from != king || to != castlingRookSquare(pos, right)) return NO_MOVE;
        uint8_t flags = MF_CASTLE | (side == BLACK ? MF_BLACK : 0) | (queenside ? MF_QUEENSIDE : 0);
        if (pos.chess960) return Move{static_cast<uint8_t>(king), static_cast<uint8_t>(to), flags};
        uint8_t square = side == WHITE ? WHITE_CASTLE_CODE : BLACK_CASTLE_CODE;
        return Move{square, square, flags};
    }
    // Kinds 8 to 15 stand for nothing, and would index past PromotionFlags below.
    if (kind >= KIND_PROMOTION + 4) return NO_MOVE;
    uint8_t flags = kind == KIND_EN_PASSANT  ? MF_EN_PASSANT
                    : kind >= KIND_PROMOTION ? PromotionFlags[kind - KIND_PROMOTION]
                                             : 0;
    return Move{static_cast<uint8_t>(from), static_cast<uint8_t>(to), flags};
}

std::vector<uint8_t> encodeCompactGame(const CompactGame& game) {
    std::vector<uint8_t> out;
    if (game.moves.empty()) return out;
    PackedPosition start = packPosition(game.start, game.halfmoveClock, game.fullmoveNumber, 0, game.result);
    // Byte 31 is set after packing; the reader needs it to unpack the castling rights.
    start[PACKED_POSITION_BYTES - 1] = game.start.chess960 ? COMPACT_CHESS960 : 0;
    out.assign(start.begin(), start.end());
    Position pos = game.start;
    auto st = std::make_unique<SearchState>();
    for (size_t i = 0; i < game.moves.size(); ++i) {
        const ScoredMove& entry = game.moves[i];
        appendLittleEndian(out, encodeMove(pos, entry.move), 2);
        // The cast keeps the bit pattern, so -1 is stored as 0xFFFF and the reader's cast to
        // int16_t gives -1 again.
        appendLittleEndian(out, static_cast<uint16_t>(entry.whiteScore), 2);
        // No entry follows the last one, so the position after it is not needed.
        if (i + 1 == game.moves.size()) break;
        setRoot(*st, pos);
        makeMove(*st, entry.move);
        pos = st->pos;
    }
    appendLittleEndian(out, 0, COMPACT_ENTRY_BYTES);
    return out;
}

uint64_t expandCompactGames(const std::vector<uint8_t>& bytes, std::vector<PackedPosition>& records,
                            std::string& error) {
    // Step 1. The header.
    if (bytes.size() < static_cast<size_t>(COMPACT_HEADER_BYTES) ||
        !std::equal(COMPACT_MAGIC, COMPACT_MAGIC + 4, bytes.begin())) {
        error = "not a compact data file";
        return 0;
    }
    if (uint64_t version = getLittleEndian(&bytes[4], 4); version != COMPACT_VERSION) {
        error = "compact data version " + std::to_string(version) + ", expected " + std::to_string(COMPACT_VERSION);
        return 0;
    }

    // Step 2. The games, each replayed from its start; a position is
    // recorded when its search has a score and the generator's filter keeps it.
    auto st = std::make_unique<SearchState>();
    uint64_t replayed = 0;
    // An unfinished game at the end makes gameEnd return 0, which ends the loop without an error.
    for (size_t at = COMPACT_HEADER_BYTES, end; at < bytes.size() && (end = gameEnd(bytes, at)) != 0; at = end) {
        PackedPosition start;
        std::copy_n(&bytes[at], PACKED_POSITION_BYTES, start.begin());
        uint8_t result = start[PACKED_RESULT_OFFSET];
        Position pos = unpackPosition(start, start[PACKED_POSITION_BYTES - 1] & COMPACT_CHESS960);
        MoveCounters counters{start[25], static_cast<int32_t>(getLittleEndian(&start[26], 2))};
        if (result > RESULT_WHITE_WINS || !positionIsPlayable(pos)) {
            error = "the game at byte " + std::to_string(at) + " does not start from a playable position";
            return replayed;
        }
        // The strict comparison leaves out the terminator. With a game at byte 8 and three moves,
        // entries lie at 40, 44 and 48, the terminator at 52, and `end` is 56.
        for (size_t e = at + PACKED_POSITION_BYTES; e + COMPACT_ENTRY_BYTES < end; e += COMPACT_ENTRY_BYTES) {
            // The legality test and makeMove both work on this state, so it must hold `pos` first.
            setRoot(*st, pos);
            Move m = decodeMove(pos, static_cast<uint16_t>(getLittleEndian(&bytes[e], 2)));
            // On an error, records already appended stay in `records`, those of this game
            // included.
            if (isEmpty(m) || !isLegalMove(*st, m)) {
                error = "the move at byte " + std::to_string(e) + " is not legal in its game";
                return replayed;
            }
            int16_t white = static_cast<int16_t>(getLittleEndian(&bytes[e + 2], 2));
            // NO_SCORE is ruled out before the score is used. The filter takes the mover's score,
            // so White's -150 is passed as 150 when Black is to move, while the record keeps
            // White's.
            if (white != NO_SCORE && keepsPosition(pos, m, pos.sideToMove == WHITE ? white : -white))
                records.push_back(packPosition(pos, counters.halfmoveClock, counters.fullmoveNumber, white, result));
            ++replayed;
            // Takes the position before the move, so it must run before `pos` is replaced.
            counters = countersAfter(pos, m, counters);
            makeMove(*st, m);
            pos = st->pos;
        }
    }
    return replayed;
}

bool readRecords(const std::vector<std::string>& files, std::vector<PackedPosition>& records, std::ostream& log) {
    for (const std::string& name : files) {
        std::ifstream in(name, std::ios::binary);
        std::error_code error;
        uintmax_t size = std::filesystem::file_size(name, error);  // what is there now: a generator may be appending
        char magic[4] = {};
        // A file under four bytes skips the magic and falls through to the record form, where it
        // holds no whole record.
        if (!in || error || (size >= 4 && !in.read(magic, 4))) {
            log << "quib-tune: cannot read " << name << '\n';
            return false;
        }
        in.seekg(0);
        if (size >= 4 && std::equal(COMPACT_MAGIC, COMPACT_MAGIC + 4, magic)) {
            std::vector<uint8_t> bytes(size);
            in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
            std::string why = in ? "" : "cannot be read";
            // An upper bound: each record comes from one 4-byte entry.
            records.reserve(records.size() + size / COMPACT_ENTRY_BYTES);
            if (why.empty()) expandCompactGames(bytes, records, why);
            if (!why.empty()) {
                log << "quib-tune: " << name << ": " << why << '\n';
                return false;
            }
            continue;
        }
        // Records are whole byte arrays: they go to memory as they lie in the file.
        size_t whole = size / PACKED_POSITION_BYTES, first = records.size();
        // Bytes after the last whole record are ignored: 100 bytes give 3 records. With none,
        // records[first] below would not exist.
        if (whole == 0) continue;
        records.resize(first + whole);
        in.read(reinterpret_cast<char*>(records[first].data()),
                static_cast<std::streamsize>(whole * PACKED_POSITION_BYTES));
        if (!in) {
            records.resize(first);
            log << "quib-tune: cannot read " << name << '\n';
            return false;
        }
        // Starts at this file's first record, and the number reported counts from there too.
        auto unsound = std::find_if(records.begin() + static_cast<std::ptrdiff_t>(first), records.end(),
                                    [](const PackedPosition& r) { return !packedRecordIsSound(r); });
        if (unsound != records.end()) {
            log << "quib-tune: " << name << ": record " << unsound - records.begin() - first
                << " is no position; is it a file of records?\n";
            // Comes after the message, because shrinking the vector invalidates `unsound`.
            records.resize(first);
            return false;
        }
    }
    return true;
}
