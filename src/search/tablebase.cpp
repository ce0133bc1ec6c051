#include "search/tablebase.h"

#include <algorithm>
#include <bit>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <tbprobe.h>
#include <vector>

#include "board/movegen.h"
#include "search/root.h"
#include "search/tt.h"
#include "util/messages.h"
#include "util/settings.h"

int tablebaseMen = 0;

namespace {

constexpr int TB_STORE_DEPTH_BONUS = 6;  // a table result is worth more than any search of its node
constexpr int TB_MAX_FIFTY = 100;        // the root probe's fifty-move count is held to this

int loadedMen = 0;  // the most men of the loaded tables, before SyzygyProbeLimit

// The folders Fathom last opened. Fathom (2019) cannot close its tables
// cleanly (its unmapping fails and says so on standard error), so it opens
// a set of folders once and again only when they change; "no tables" is
// ours to say, without Fathom.
std::string openedFolders;

// Fathom maps each table on its first probe, and the system's build of it
// takes no lock there (the library has no mutex at all): two search threads
// probing a table for the first time at once can read it half mapped and
// crash. Every call into Fathom holds this lock.
std::mutex fathomLock;

// The root ranked by the current search's root guard (main thread only).
const TablebaseRoot* activeRoot = nullptr;

// The position as Fathom takes it: bitboards with a1 = 0 .. h8 = 63, which
// is ours (a8 = 0) with the ranks flipped, a byte swap of each board.
struct FathomPosition {
    uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
    unsigned ep;  // 0: none
    bool whiteToMove;
};

uint64_t flipRanks(Bitboard b) { return __builtin_bswap64(b); }

FathomPosition fathomPosition(const Position& p) {
    FathomPosition f;
    f.white = flipRanks(p.whitePieces);
    f.black = flipRanks(p.blackPieces);
    f.kings = flipRanks(BitMask[p.whiteKing] | BitMask[p.blackKing]);
    f.queens = flipRanks(p.whiteQueens | p.blackQueens);
    f.rooks = flipRanks(p.whiteRooks | p.blackRooks);
    f.bishops = flipRanks(p.whiteBishops | p.blackBishops);
    f.knights = flipRanks(p.whiteKnights | p.blackKnights);
    f.pawns = flipRanks(p.whitePawns | p.blackPawns);
    f.ep = p.epSquare < 64 ? p.epSquare ^ 56u : 0;
    f.whiteToMove = p.sideToMove == WHITE;
    return f;
}

// True when the tables can answer for the position: few enough men, both
// kings, no castling right left.
bool coveredByTables(const Position& p) {
    int men = std::popcount(occupancy(p));
    return men <= tablebaseMen && p.castles == 0 && p.whiteKing < 64 && p.blackKing < 64;
}

// Fathom's WDL value (TB_LOSS .. TB_WIN) as an outcome; without the
// fifty-move rule a cursed win is a win and a blessed loss a loss.
TbOutcome outcomeOf(unsigned wdl) {
    auto outcome = static_cast<TbOutcome>(static_cast<int>(wdl) - TB_DRAW);
    if (settings.syzygy50MoveRule) return outcome;
    if (outcome == TbOutcome::CursedWin) return TbOutcome::Win;
    if (outcome == TbOutcome::BlessedLoss) return TbOutcome::Loss;
    return outcome;
}

// The score of an outcome `distance` plies away.
int32_t outcomeScore(TbOutcome outcome, int distance) {
    switch (outcome) {
        case TbOutcome::Win: return TB_WIN_SCORE - distance;
        case TbOutcome::CursedWin: return TB_CURSED_SCORE;
        case TbOutcome::Draw: return 0;
        case TbOutcome::BlessedLoss: return -TB_CURSED_SCORE;
        case TbOutcome::Loss: return distance - TB_WIN_SCORE;
    }
    return 0;
}

// Fathom's move as ours, to be matched against the legal moves.
bool sameMove(Move m, unsigned result) {
    static constexpr uint8_t PromotionFlags[] = {0, MF_PROMO_QUEEN, MF_PROMO_ROOK, MF_PROMO_BISHOP, MF_PROMO_KNIGHT};
    uint8_t promotion = m.flags & (MF_PROMO_QUEEN | MF_PROMO_ROOK | MF_PROMO_BISHOP | MF_PROMO_KNIGHT);
    return !(m.flags & MF_CASTLE) && m.from == (TB_GET_FROM(result) ^ 56u) && m.to == (TB_GET_TO(result) ^ 56u) &&
           promotion == PromotionFlags[TB_GET_PROMOTES(result)];
}

// The legal moves of st.pos; when the interface named the moves to search,
// only those.
MoveList legalMoves(SearchState& st) {
    MoveList all = generateAllMoves(st);
    MoveList legal;
    const MoveList* named = searchControl.searchMoves;
    for (int i = 0; i < all.count; ++i) {
        Move m = all.moves[i];
        if (named && std::find(named->moves, named->moves + named->count, m) == named->moves + named->count) continue;
        if (keepsKingSafe(st, m)) legal.append(m, 0);
    }
    return legal;
}

// The .rtbw and .rtbz files in a folder.
void countFiles(const std::filesystem::path& folder, int& wdl, int& dtz) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string ext = entry.path().extension().string();
        wdl += ext == ".rtbw";
        dtz += ext == ".rtbz";
    }
}

}  // namespace

void loadTablebases(const std::string& paths) {
    TablebaseReports fresh;
    loadTablebases(paths, fresh);
}

void loadTablebases(const std::string& paths, TablebaseReports& said) {
    tablebaseMen = loadedMen = 0;
    // Tables that go unloaded are announced again when they come back.
    std::string announced = std::move(said.announced);
    said.announced.clear();
    if (paths.empty()) return;

    // Step 1. The folders that exist and hold tables; each other one is named.
    std::string usable;
    int wdl = 0, dtz = 0;
    for (size_t start = 0; start <= paths.size();) {
        size_t end = std::min(paths.find(':', start), paths.size());
        std::string folder = paths.substr(start, end - start);
        start = end + 1;
        if (folder.empty()) continue;
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) {
            if (said.faultyFolders.insert(folder).second)
                tellUser(MessageKind::Error, "Syzygy folder not found: " + folder);
            continue;
        }
        int folderWdl = 0, folderDtz = 0;
        countFiles(folder, folderWdl, folderDtz);
        if (folderWdl + folderDtz == 0) {
            if (said.faultyFolders.insert(folder).second)
                tellUser(MessageKind::Error, "No tablebase files in " + folder);
            continue;
        }
        wdl += folderWdl;
        dtz += folderDtz;
        usable += (usable.empty() ? "" : ":") + folder;
    }

    // Step 2. Load them; without any, the engine plays on without tables.
    if (usable.empty()) return;
    if (usable != openedFolders) {
        openedFolders = usable;
        std::lock_guard<std::mutex> lock(fathomLock);
        if (!tb_init(usable.c_str())) openedFolders.clear();
    }
    if (openedFolders.empty() || TB_LARGEST == 0) {
        tellUser(MessageKind::Error, "Could not load the tablebase files in " + usable);
        return;
    }
    loadedMen = static_cast<int>(TB_LARGEST);
    limitTablebaseMen();
    said.announced = usable;
    if (announced == usable) return;
    tellUser(MessageKind::Note, "Found " + std::to_string(wdl) + " WDL and " + std::to_string(dtz) +
                                    " DTZ tablebase files (up to " + std::to_string(loadedMen) + "-man)");
}

void limitTablebaseMen() { tablebaseMen = std::min(loadedMen, static_cast<int>(settings.syzygyProbeLimit)); }

bool probeTablebaseNode(SearchState& st, int depth, int32_t& score) {
    const Position& pos = st.pos;
    if (st.itcount == 0 || st.fiftyCounts[st.itcount] != 0 || depth < settings.syzygyProbeDepth ||
        !coveredByTables(pos))
        return false;
    FathomPosition f = fathomPosition(pos);
    unsigned wdl;
    {
        std::lock_guard<std::mutex> lock(fathomLock);
        wdl = tb_probe_wdl(f.white, f.black, f.kings, f.queens, f.rooks, f.bishops, f.knights, f.pawns, 0, 0, f.ep,
                           f.whiteToMove);
    }
    if (wdl == TB_RESULT_FAILED) return false;
    ++st.tbHits;

    // The node takes the tables' score whatever the window: searching on
    // for a nearer mate would give a score of another kind in a wider
    // window, and the root's windows would never settle. The table entry
    // says what is known: a win is at least its score, a loss at most.
    TbOutcome outcome = outcomeOf(wdl);
    int32_t value = outcomeScore(outcome, st.itcount);
    int8_t bound = outcome == TbOutcome::Win ? BOUND_LOWER : outcome == TbOutcome::Loss ? BOUND_UPPER : BOUND_EXACT;
    auto storedDepth = static_cast<int8_t>(std::min(depth + TB_STORE_DEPTH_BONUS, MAX_PLY - 1));
    hashStore(HashEntry{searchKey(pos), value, bound, storedDepth, NO_MOVE}, st.itcount);
    score = value;
    return true;
}

TablebaseRoot probeTablebaseRoot(SearchState& st, int fifty) {
    TablebaseRoot root;
    if (!coveredByTables(st.pos)) return root;

    // Step 1. Fathom ranks every legal move: its outcome for the side to
    // move, and the plies until the fifty-move count starts again.
    FathomPosition f = fathomPosition(st.pos);
    unsigned results[TB_MAX_MOVES];
    unsigned answer;
    {
        std::lock_guard<std::mutex> lock(fathomLock);
        answer = tb_probe_root(f.white, f.black, f.kings, f.queens, f.rooks, f.bishops, f.knights, f.pawns,
                               static_cast<unsigned>(std::min(fifty, TB_MAX_FIFTY)), 0, f.ep, f.whiteToMove, results);
    }
    if (answer == TB_RESULT_FAILED || answer == TB_RESULT_CHECKMATE || answer == TB_RESULT_STALEMATE) return root;

    // Step 2. Our legal moves, each with its ranking; a move Fathom did not
    // rank leaves the root to the search.
    MoveList moves = legalMoves(st);
    if (moves.count == 0) return root;
    std::vector<TbOutcome> outcomes(moves.count);
    std::vector<int> distances(moves.count);
    for (int i = 0; i < moves.count; ++i) {
        const unsigned* r = results;
        while (*r != TB_RESULT_FAILED && !sameMove(moves.moves[i], *r)) ++r;
        if (*r == TB_RESULT_FAILED) return root;
        outcomes[i] = outcomeOf(TB_GET_WDL(*r));
        distances[i] = static_cast<int>(TB_GET_DTZ(*r));
    }

    // Step 3. Keep the moves with the best outcome; winning, those that
    // zero the count soonest (the fifty-move rule never catches them);
    // losing, those that put it off longest.
    root.outcome = *std::max_element(outcomes.begin(), outcomes.end());
    int distance = -1;
    for (int i = 0; i < moves.count; ++i) {
        if (outcomes[i] != root.outcome) continue;
        if (distance < 0 || (root.outcome > TbOutcome::Draw && distances[i] < distance) ||
            (root.outcome < TbOutcome::Draw && distances[i] > distance))
            distance = distances[i];
    }
    for (int i = 0; i < moves.count; ++i)
        if (outcomes[i] == root.outcome && (root.outcome == TbOutcome::Draw || distances[i] == distance))
            root.best.append(moves.moves[i], 0);
    root.score = outcomeScore(root.outcome, distance);
    root.found = true;
    return root;
}

TablebaseRootGuard::TablebaseRootGuard(SearchState& st, int fifty) : namedMoves(searchControl.searchMoves) {
    if (tablebaseMen == 0 || st.threadIndex != 0) return;
    root = probeTablebaseRoot(st, fifty);
    if (!root.found) return;
    ++st.tbHits;
    searchControl.searchMoves = &root.best;
    activeRoot = &root;
}

TablebaseRootGuard::~TablebaseRootGuard() {
    if (!root.found) return;
    searchControl.searchMoves = namedMoves;
    activeRoot = nullptr;
}

int32_t tablebaseRootScore(int32_t score) {
    if (!activeRoot || std::abs(score) > MATE_STOP_BOUND) return score;
    return activeRoot->score;
}
