#include "book/compiler.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <utility>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "book/book.h"
#include "book/format.h"
#include "util/files.h"
#include "util/log.h"
#include "util/platform.h"

namespace {

constexpr size_t TOKEN_SIZE = 5;
constexpr size_t REPEAT_MARK_AT = 2;  // a token with ':' here repeats the previous line's move
constexpr char REPEAT_MARK = ':';
constexpr int64_t PROGRESS_LINES = 1000;

enum class PbkItem { LineBreak, Token, End };

// PBK text read item by item, with CR LF folded into one line break.
struct PbkReader {
    std::istream& in;
    int pending = EOF;  // a line break that ended a token early
};

int nextPbkChar(PbkReader& reader) {
    if (reader.pending != EOF) return std::exchange(reader.pending, EOF);
    int c = reader.in.get();
    if (c == '\r' && reader.in.peek() == '\n') c = reader.in.get();
    return c;
}

// A token is up to five characters, cut short by a line break, which is then
// the next item. A token left incomplete by the end of the file is ignored.
PbkItem readPbkItem(PbkReader& reader, std::string& token) {
    int c = nextPbkChar(reader);
    if (c == EOF) return PbkItem::End;
    if (c == '\n') return PbkItem::LineBreak;
    token.assign(1, static_cast<char>(c));
    while (token.size() < TOKEN_SIZE) {
        int d = nextPbkChar(reader);
        if (d == EOF) return PbkItem::End;
        if (d == '\n') {
            reader.pending = d;
            break;
        }
        token += static_cast<char>(d);
    }
    return PbkItem::Token;
}

bool isRepeat(const std::string& token) {
    return token.size() > REPEAT_MARK_AT && token[REPEAT_MARK_AT] == REPEAT_MARK;
}

// Blanks left before a line break are not a token.
bool isFiller(const std::string& token) {
    return token.size() < TOKEN_SIZE && token.find_first_not_of(" \t") == std::string::npos;
}

struct CompileCounts {
    int64_t lines = 0;
    int64_t written = 0;
    int64_t duplicates = 0;
};

int64_t percentOf(int64_t part, int64_t whole) { return whole == 0 ? 0 : part * 100 / whole; }

struct Compilation {
    std::fstream& book;
    std::ostream& out;
    Position start;
    SearchState st{};  // the line being played
    Position linePositions[MAX_LINE_MOVES] = {};
    int depth = 0;
    int previousDepth = 0;       // moves played by the last line that had tokens
    bool onPreviousLine = true;  // every move so far retraced the previous line
    bool lineHasTokens = false;
    bool skipping = false;  // the rest of this line writes nothing
    bool writeFailed = false;
    std::string failure{};  // why the write failed
    CompileCounts counts{};
    std::unordered_multimap<uint64_t, uint64_t> writtenKeys{};  // key -> record number
    float totalThousands = 0;
    int64_t runStart = 0, stretchStart = 0;
};

// The counting pass: lines and move tokens.
void countPbk(std::istream& in, int64_t& lines, int64_t& moves) {
    PbkReader reader{in};
    std::string token;
    for (PbkItem item; (item = readPbkItem(reader, token)) != PbkItem::End;) {
        if (item == PbkItem::LineBreak) ++lines;
        else if (!isFiller(token) && !isRepeat(token)) ++moves;
    }
}

void skipRestOfLine(Compilation& c, const std::string& why) {
    c.out << "Skipping line " << c.counts.lines + 1 << ": " << why << "\n";
    c.skipping = true;
}

// The progress line, every PROGRESS_LINES lines and after the first.
void reportProgress(Compilation& c) {
    int64_t now = calendarSeconds();
    int64_t moves = c.counts.written + c.counts.duplicates;
    c.out << " .. " << c.counts.lines / PROGRESS_LINES << " klines / " << c.totalThousands << " klines\t"
          << static_cast<double>(now - c.stretchStart) << "s this one\t" << static_cast<double>(now - c.runStart)
          << "s total\t" << percentOf(c.counts.written, moves) << "% fresh.\n";
    c.stretchStart = now;
}

void endLineOfPbk(Compilation& c) {
    if (c.counts.lines % PROGRESS_LINES == 0) reportProgress(c);
    if (c.lineHasTokens) {
        c.previousDepth = c.depth;
        c.lineHasTokens = false;
    }
    c.depth = 0;
    c.onPreviousLine = true;
    c.skipping = false;
    ++c.counts.lines;
}

// True when this run has already written the same record.
bool alreadyWritten(Compilation& c, const BookRecord& record) {
    auto [first, last] = c.writtenKeys.equal_range(record.key);
    for (auto it = first; it != last; ++it) {
        BookRecord written;
        if (readRecordAt(c.book, it->second, written) && sameRecord(written, record)) return true;
    }
    return false;
}

void writeOrCount(Compilation& c, const BookRecord& record) {
    if (alreadyWritten(c, record)) {
        ++c.counts.duplicates;
        return;
    }
    uint64_t number = static_cast<uint64_t>(c.counts.written);
    if (!writeRecordAt(c.book, number, record)) {
        c.writeFailed = true;
        c.failure = systemReason();
        return;
    }
    c.writtenKeys.emplace(record.key, number);
    ++c.counts.written;
}

void playMoveToken(Compilation& c, const std::string& token) {
    Move m = coordinatesToMove(c.st.pos, token);
    if (!isLegalMove(c.st, m)) return skipRestOfLine(c, "bad move " + token);
    BookRecord record;
    record.key = c.st.pos.hashKey;
    record.move = m;
    record.annotation = token.size() == TOKEN_SIZE ? token.back() : ' ';
    writeOrCount(c, record);
    makeMove(c.st, m);
    c.onPreviousLine =
        c.onPreviousLine && c.depth < c.previousDepth && c.linePositions[c.depth].hashKey == c.st.pos.hashKey;
    c.linePositions[c.depth++] = c.st.pos;
}

// One token of a line: a move is written (or counted as a transposition)
// and played; a repeat takes the previous line's position.
void compileToken(Compilation& c, const std::string& token) {
    if (isFiller(token)) return;
    c.lineHasTokens = true;
    if (c.skipping) return;
    if (c.depth == MAX_LINE_MOVES)
        return skipRestOfLine(c, "more than " + std::to_string(MAX_LINE_MOVES) + " moves, the rest is left out");
    if (!isRepeat(token)) return playMoveToken(c, token);
    // A repeat stands for the previous line's move, so it needs the line so
    // far to be that line's beginning.
    if (!c.onPreviousLine || c.depth >= c.previousDepth) return skipRestOfLine(c, "bad move " + token);
    c.st.pos = c.linePositions[c.depth++];
}

void compilePbk(Compilation& c, std::istream& in) {
    PbkReader reader{in};
    std::string token;
    while (!c.writeFailed) {
        if (c.depth == 0) setRoot(c.st, c.start);
        PbkItem item = readPbkItem(reader, token);
        if (item == PbkItem::End) break;
        if (item == PbkItem::LineBreak) endLineOfPbk(c);
        else compileToken(c, token);
    }
}

// Two names for one file; a name whose file does not exist yet is compared
// by its resolved path.
bool sameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code errorA, errorB;
    if (fs::exists(a, errorA) && fs::exists(b, errorB)) return fs::equivalent(a, b, errorA) && !errorA;
    fs::path pathA = fs::weakly_canonical(a, errorA), pathB = fs::weakly_canonical(b, errorB);
    return !errorA && !errorB && pathA == pathB;
}

// The checks made before any file is touched; reports and returns false on
// a refusal.
bool mayCompile(const std::string& pbkName, const std::string& bookName, std::ostream& errors) {
    if (sameFile(pbkName, bookName)) {
        errors << "Refusing to compile " << pbkName << " over itself.\n";
        return false;
    }
    if (!openingBook.failed && sameFile(openingBook.fileName, bookName)) {
        errors << "Refusing to compile over " << bookName << ": it is the book in use. Choose another name.\n";
        return false;
    }
    return true;
}

}  // namespace

bool CompileBook(const std::string& pbkName, const std::string& bookName, std::ostream& out, std::ostream& errors) {
    // Step 1. Check everything before the book file is created; the book is
    // written beside its name and takes it only once complete.
    std::ifstream pbk(pbkName);
    std::error_code error;
    if (!pbk || std::filesystem::is_directory(pbkName, error)) {
        errors << "Cannot open the PBK file " << pbkName << "; nothing was compiled.\n";
        return false;
    }
    if (!mayCompile(pbkName, bookName, errors)) return false;
    FileReplacement book;
    std::string why;
    if (!beginReplacement(book, bookName, why, true)) {
        errors << "Cannot create the book file " << bookName << " (" << why << "); nothing was compiled.\n";
        return false;
    }
    book.stream.write(BOOK_MAGIC, BOOK_MAGIC_SIZE);
    Position start;
    setupFromFen(start, INITIAL_FEN);
    Compilation c{book.stream, out, start};

    // Step 2. Count the moves and lines, for the progress lines.
    out << "Counting how many moves there are ...\n";
    int64_t lines = 0, moves = 0;
    countPbk(pbk, lines, moves);
    c.writtenKeys.reserve(static_cast<size_t>(moves));
    out << "Turns out there are: " << moves << " and " << lines << " lines!\n";
    c.totalThousands = static_cast<float>(lines / 100) * 0.1f;

    // Step 3. Start again from the top of the text.
    pbk.clear();
    pbk.seekg(0);
    c.runStart = c.stretchStart = calendarSeconds();
    out << "Compiling " << pbkName << " to " << bookName;
    endLine(out);

    // Step 4. Play every line from the start position.
    compilePbk(c, pbk);

    // Step 5. The book takes its name only when every byte is written.
    why = c.writeFailed ? c.failure : "the write failed";
    if (c.writeFailed || !book.stream || !finishReplacement(book, why)) {
        abandonReplacement(book);
        errors << "Writing " << bookName << " failed (" << why << "): no book was written, " << bookName
               << " is as it was.\n";
        return false;
    }

    // Step 6. The summary.
    out << "\nDone! Lines in PBK: " << c.counts.lines;
    endLine(out);
    out << "      Moves in PBK: " << c.counts.written;
    endLine(out);
    out << "    Transpositions: " << percentOf(c.counts.duplicates, c.counts.duplicates + c.counts.written);
    endLine(out);
    return true;
}
