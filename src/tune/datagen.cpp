#include "tune/datagen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <streambuf>

#include "board/attacks.h"
#include "book/openings.h"
#include "eval/nnue.h"
#include "search/control.h"
#include "search/root.h"
#include "search/tt.h"
#include "tune/workers.h"
#include "util/files.h"
#include "util/log.h"
#include "util/platform.h"
#include "util/random.h"
#include "util/settings.h"

namespace {

int16_t clampedScore(int32_t score) { return static_cast<int16_t>(std::clamp<int32_t>(score, INT16_MIN, INT16_MAX)); }

}  // namespace

void prepareGamePlayer(const DatagenRecipe& recipe) {
    // The search reports nothing, and its log lines go nowhere: a closed
    // log discards what is written to it.
    searchControl.reporter = nullptr;
    closeEngineLog();
    mutableSettings().style = STYLE_MODERN;
    mutableSettings().flavor = recipe.network.empty() ? FLAVOUR_FITTED : FLAVOUR_NNUE;
    mutableSettings().threads = 1;
    hashInit(hashEntriesFor(recipe.hashMegabytes));
}

PlayedGame playGame(const DatagenRecipe& recipe, const std::vector<Opening>& openings, int64_t gameIndex) {
    // Step 1. Nothing of an earlier game may reach this one.
    hashClear();
    auto st = std::make_unique<SearchState>();
    auto game = std::make_unique<GameRecord>();
    st->game = game.get();
    uint64_t random = gameStream(recipe.seed, gameIndex);
    PlayedGame played;
    MoveCounters counters;
    bool fromFile = recipe.variant == StartVariant::Standard;
    if ((fromFile && openings.empty()) || !startGame(*st, *game, counters, startPicker(openings, recipe.variant),
                                                     {recipe.randomPlies, recipe.nodes}, random))
        return played;

    // Step 2. The moves, until the rules, the ply cap or adjudication end it.
    Adjudication adjudication;
    played.compact.start = game->gamePosition;
    played.compact.halfmoveClock = counters.halfmoveClock;
    played.compact.fullmoveNumber = counters.fullmoveNumber;
    for (;;) {
        uint8_t result = RESULT_DRAW;
        if (gameOverByRules(*game, counters.halfmoveClock, result) || game->gamePly >= MAX_GAME_PLIES) {
            played.result = result;
            break;
        }
        Position pos = game->gamePosition;
        SearchResult r = searchGamePosition(*st, *game, recipe.nodes);
        int32_t whiteScore = pos.sideToMove == WHITE ? r.score : -r.score;
        if (r.complete && keepsPosition(pos, r.best, r.score))
            played.records.push_back(packPosition(pos, counters.halfmoveClock, counters.fullmoveNumber,
                                                  clampedScore(whiteScore), RESULT_DRAW));
        played.compact.moves.push_back({r.best, r.complete ? compactScore(whiteScore) : NO_SCORE});
        if (r.complete && adjudicate(adjudication, whiteScore, game->gamePly, result)) {
            played.result = result;
            break;
        }
        if (!playMove(*game, counters, r.best)) break;
        ++played.plies;
    }

    // Step 3. The result, now known, into every record.
    for (PackedPosition& record : played.records) record[PACKED_RESULT_OFFSET] = played.result;
    played.compact.result = played.result;
    return played;
}

bool keepsPosition(const Position& pos, Move best, int32_t score) {
    if (isEmpty(best) || inCheck(pos, pos.sideToMove) || std::abs(score) > MATE_STOP_BOUND) return false;
    if (best.flags & MF_CASTLE) return true;  // its squares are codes, not squares
    bool capture = (best.flags & MF_EN_PASSANT) || pos.board[best.to] != EMPTY;
    return !capture && best.flags < MF_PROMOTION;
}

bool gameOverByRules(const GameRecord& game, int32_t halfmoveClock, uint8_t& result) {
    GameEnd end = gameEndByRules(game, halfmoveClock);
    result = end == GameEnd::WhiteWins   ? RESULT_WHITE_WINS
             : end == GameEnd::BlackWins ? RESULT_BLACK_WINS
                                         : RESULT_DRAW;
    return end != GameEnd::None;
}

bool adjudicate(Adjudication& a, int32_t whiteScore, int32_t gamePly, uint8_t& result) {
    if (std::abs(whiteScore) > MATE_STOP_BOUND) {
        result = whiteScore > 0 ? RESULT_WHITE_WINS : RESULT_BLACK_WINS;
        return true;
    }
    a.whiteWinPlies = whiteScore > WIN_SCORE ? a.whiteWinPlies + 1 : 0;
    a.blackWinPlies = whiteScore < -WIN_SCORE ? a.blackWinPlies + 1 : 0;
    a.quietPlies = std::abs(whiteScore) <= DRAW_SCORE ? a.quietPlies + 1 : 0;
    if (a.whiteWinPlies >= WIN_PLIES || a.blackWinPlies >= WIN_PLIES) {
        result = a.whiteWinPlies >= WIN_PLIES ? RESULT_WHITE_WINS : RESULT_BLACK_WINS;
        return true;
    }
    if (gamePly >= DRAW_MIN_PLY && a.quietPlies >= DRAW_PLIES) {
        result = RESULT_DRAW;
        return true;
    }
    return false;
}

namespace {

namespace fs = std::filesystem;

// What the progress file keeps: the recipe's text, the games whose records
// are in the data file, the bytes they fill, the positions kept in them and
// the time spent on them.
struct RunState {
    std::string recipe;
    int64_t games = 0;
    uint64_t bytes = 0;
    int64_t positions = -1;  // -1 until read: a file of older runs counts none (marlinformat: bytes / 32)
    int64_t seconds = 0;
};

const char* dataFileOf(DataForm form) { return form == DataForm::Compact ? COMPACT_DATA_FILE : DATA_FILE; }

// The recipe as one line: a run resumes only with the same one. The
// openings count with a checksum of their file stands for the openings (the
// variant's name for the Chess960 setups), the hash of its payload for a
// network (the fitted evaluation adds nothing); the compact form is named,
// so that one folder never holds both forms.
std::string recipeText(const DatagenRecipe& r, size_t openings, std::string_view openingsText, uint64_t networkHash,
                       DataForm form) {
    uint64_t checksum = 0xcbf29ce484222325ull;  // FNV-1a
    for (char c : openingsText) checksum = (checksum ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
    std::ostringstream text;
    text << "seed " << r.seed << " nodes " << r.nodes << " random-plies " << r.randomPlies << " hash "
         << r.hashMegabytes << " openings ";
    if (r.variant == StartVariant::Chess960) text << "chess960";
    else if (r.variant == StartVariant::DoubleChess960) text << "dfrc";
    else text << openings << " " << std::hex << checksum;
    if (!r.network.empty()) text << " network " << std::hex << networkHash;
    if (form == DataForm::Compact) text << " format compact";
    return text.str();
}

bool readRunState(const fs::path& path, RunState& state) {
    std::ifstream in(path);
    std::string line;
    bool sawGames = false, sawBytes = false;
    while (std::getline(in, line)) {
        std::string key = line.substr(0, line.find(' '));
        std::string value = line.size() > key.size() ? line.substr(key.size() + 1) : "";
        if (key == "recipe") state.recipe = value;
        else if (key == "games") sawGames = static_cast<bool>(std::istringstream(value) >> state.games);
        else if (key == "bytes") sawBytes = static_cast<bool>(std::istringstream(value) >> state.bytes);
        else if (key == "positions") std::istringstream(value) >> state.positions;
        else if (key == "seconds") std::istringstream(value) >> state.seconds;
    }
    if (state.positions < 0) state.positions = static_cast<int64_t>(state.bytes / PACKED_POSITION_BYTES);
    return sawGames && sawBytes && !state.recipe.empty();
}

// Writes the state as a replacement of the progress file: the file is
// always a whole old state or a whole new one. False, with a message, when
// it cannot be written.
bool writeRunState(const fs::path& path, const RunState& state, std::ostream& report) {
    std::ostringstream text;
    text << "recipe " << state.recipe << "\ngames " << state.games << "\nbytes " << state.bytes << "\npositions "
         << state.positions << "\nseconds " << state.seconds << "\n";
    std::string why;
    if (replaceFile(path.string(), text.str(), why)) return true;
    report << "quib-tune: cannot write " << path.string() << ": " << why << "\n";
    return false;
}

// A new folder's data file: the compact form's header, nothing for records.
bool startDataFile(const fs::path& path, DataForm form, RunState& state, std::ostream& report) {
    std::vector<uint8_t> header = form == DataForm::Compact ? compactHeader() : std::vector<uint8_t>{};
    state.bytes = header.size();
    std::string why;
    if (replaceFile(path.string(), std::string_view(reinterpret_cast<const char*>(header.data()), header.size()), why))
        return true;
    report << "quib-tune: cannot write " << path.string() << ": " << why << "\n";
    return false;
}

// Brings the folder to the state its progress file records; false, with a
// message, when the folder cannot be used for this recipe.
bool resumeFolder(const fs::path& dir, const std::string& recipe, DataForm form, RunState& state,
                  std::ostream& report) {
    std::error_code error;
    fs::create_directories(dir, error);
    if (error || !fs::is_directory(dir)) {
        report << "quib-tune: cannot make the folder " << dir.string() << ": "
               << (error ? error.message() : "a file has that name") << "\n";
        return false;
    }
    fs::path progressPath = dir / PROGRESS_FILE, dataPath = dir / dataFileOf(form);
    uint64_t dataBytes = fs::exists(dataPath) ? fs::file_size(dataPath, error) : 0;
    if (!fs::exists(progressPath)) {
        state = RunState{recipe};
        state.positions = 0;
        if (dataBytes > 0) {
            report << "quib-tune: " << dataPath.string() << " exists without " << PROGRESS_FILE << "\n";
            return false;
        }
        return startDataFile(dataPath, form, state, report) && writeRunState(progressPath, state, report);
    }
    if (!readRunState(progressPath, state)) {
        report << "quib-tune: cannot read " << progressPath.string() << "\n";
        return false;
    }
    if (state.recipe != recipe) {
        report << "quib-tune: " << dir.string() << " holds data of another recipe (" << state.recipe << ")\n";
        return false;
    }
    if (dataBytes < state.bytes) {
        report << "quib-tune: " << dataPath.string() << " is shorter than " << PROGRESS_FILE << " says\n";
        return false;
    }
    // Records written after the last game the progress file vouches for
    // belong to a game that was being written when the run stopped.
    if (dataBytes > state.bytes) fs::resize_file(dataPath, state.bytes, error);
    if (error) report << "quib-tune: cannot cut " << dataPath.string() << " back: " << error.message() << "\n";
    return !error;
}

// A worker's result message: the game number (8 bytes), the positions
// kept (4 bytes) and the length of the game's data (4 bytes) in the
// machine's own order (parent and worker are one program on one machine),
// then the data in the run's form.
struct ResultHeader {
    int64_t game = 0;
    uint32_t positions = 0;
    uint32_t bytes = 0;
};

constexpr size_t RESULT_HEADER_BYTES = sizeof(int64_t) + 2 * sizeof(uint32_t);

bool readResultHeader(int fd, ResultHeader& header) {
    uint8_t bytes[RESULT_HEADER_BYTES];
    if (!readExactly(fd, bytes, sizeof bytes)) return false;
    std::memcpy(&header.game, bytes, sizeof header.game);
    std::memcpy(&header.positions, bytes + sizeof header.game, sizeof header.positions);
    std::memcpy(&header.bytes, bytes + sizeof header.game + sizeof header.positions, sizeof header.bytes);
    return true;
}

// The game's data in the run's form.
std::vector<uint8_t> gameData(const PlayedGame& played, DataForm form) {
    if (form == DataForm::Compact) return encodeCompactGame(played.compact);
    std::vector<uint8_t> data;
    data.reserve(played.records.size() * PACKED_POSITION_BYTES);
    for (const PackedPosition& record : played.records) data.insert(data.end(), record.begin(), record.end());
    return data;
}

void workerLoop(const DatagenOptions& options, const std::vector<Opening>& openings, int taskFd, int resultFd) {
    prepareGamePlayer(options.recipe);
    int64_t game;
    while (readExactly(taskFd, &game, sizeof game)) {
        PlayedGame played = playGame(options.recipe, openings, game);
        std::vector<uint8_t> data = gameData(played, options.form);
        ResultHeader header{game, static_cast<uint32_t>(played.records.size()), static_cast<uint32_t>(data.size())};
        std::vector<uint8_t> message(RESULT_HEADER_BYTES);
        std::memcpy(message.data(), &header.game, sizeof header.game);
        std::memcpy(message.data() + sizeof header.game, &header.positions, sizeof header.positions);
        std::memcpy(message.data() + sizeof header.game + sizeof header.positions, &header.bytes, sizeof header.bytes);
        message.insert(message.end(), data.begin(), data.end());
        if (!writeExactly(resultFd, message.data(), message.size())) return;
    }
}

constexpr int POLL_MILLIS = 1000;  // the longest wait for a result before the progress is looked at

std::string durationText(int64_t seconds) {
    std::ostringstream text;
    if (seconds >= 3600) text << seconds / 3600 << "h" << (seconds % 3600) / 60 << "m";
    else if (seconds >= 60) text << seconds / 60 << "m" << seconds % 60 << "s";
    else text << seconds << "s";
    return text.str();
}

// The running totals of one invocation, for the progress lines. Its clock
// is in calendar seconds: a run may last longer than the millisecond
// clock's range.
struct Session {
    int64_t start = calendarSeconds();
    int64_t games = 0;
    int64_t positions = 0;
};

void reportProgress(std::ostream& out, const RunState& state, const Session& session, int64_t target) {
    double seconds = static_cast<double>(std::max<int64_t>(calendarSeconds() - session.start, 1));
    out << "datagen: " << state.positions << " positions, " << state.games << " games";
    if (target > 0) out << " of " << target;
    out << ", " << static_cast<int64_t>(session.positions / seconds) << " positions/s";
    if (target > 0 && session.games > 0)
        out << ", ETA " << durationText(static_cast<int64_t>((target - state.games) * seconds / session.games));
    out << std::endl;
}

// The parent's side of a run: hands out game numbers in order, writes the
// finished games in order, and keeps the progress file up to date.
int superviseWorkers(const DatagenOptions& options, std::vector<WorkerProcess>& workers, RunState& state,
                     std::ostream& report) {
    fs::path dataPath = fs::path(options.outDir) / dataFileOf(options.form);
    fs::path progressPath = fs::path(options.outDir) / PROGRESS_FILE;
    std::ofstream data(dataPath, std::ios::binary | std::ios::app);
    if (!data) {
        report << "quib-tune: cannot write " << dataPath.string() << ": " << systemReason() << "\n";
        return 1;
    }
    Session session;
    int64_t baseSeconds = state.seconds;
    int64_t nextGame = state.games;
    std::vector<bool> busy(workers.size(), false);
    auto handOut = [&](size_t k) {
        busy[k] = (options.games == 0 || nextGame < options.games) &&
                  writeExactly(workers[k].taskFd, &nextGame, sizeof nextGame);
        if (busy[k]) ++nextGame;
    };
    for (size_t k = 0; k < workers.size(); ++k) handOut(k);

    std::map<int64_t, std::pair<ResultHeader, std::vector<uint8_t>>>
        waiting;  // finished games after one still being played
    int32_t lastReport = nowMillis();
    while (!stopRequested() && (options.games == 0 || state.games < options.games)) {
        // Step 1. The next finished game, from any busy worker.
        std::vector<int> fds;
        std::vector<size_t> owners;
        for (size_t k = 0; k < workers.size(); ++k)
            if (busy[k]) fds.push_back(workers[k].resultFd), owners.push_back(k);
        if (fds.empty()) {
            report << "quib-tune: no worker takes games any more; run the same command to resume\n";
            return 1;
        }
        int ready = waitForReadable(fds.data(), static_cast<int>(fds.size()), POLL_MILLIS);
        if (ready >= 0) {
            size_t k = owners[ready];
            ResultHeader header;
            std::vector<uint8_t> bytes;
            bool whole = readResultHeader(workers[k].resultFd, header);
            if (whole) {
                bytes.resize(header.bytes);
                whole = readExactly(workers[k].resultFd, bytes.data(), bytes.size());
            }
            if (!whole) {
                if (stopRequested()) break;
                report << "quib-tune: a worker ended unexpectedly; run the same command to resume\n";
                return 1;
            }
            waiting[header.game] = {header, std::move(bytes)};
            handOut(k);
        }

        // Step 2. Every game that is next in order goes to the file.
        for (auto next = waiting.find(state.games); next != waiting.end(); next = waiting.find(state.games)) {
            auto& [header, bytes] = next->second;
            data.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            // A game the progress file cannot vouch for is cut off again, as
            // a resume would cut it.
            uint64_t vouched = state.bytes;
            auto cutBack = [&] {
                data.close();
                std::error_code error;
                fs::resize_file(dataPath, vouched, error);
                return 1;
            };
            if (!data.flush()) {
                report << "quib-tune: cannot write " << dataPath.string() << ": " << systemReason() << "\n";
                return cutBack();
            }
            state.bytes += bytes.size();
            state.positions += header.positions;
            ++state.games;
            state.seconds = baseSeconds + calendarSeconds() - session.start;
            session.positions += header.positions;
            ++session.games;
            waiting.erase(next);
            if (!writeRunState(progressPath, state, report)) return cutBack();
        }

        // Step 3. A progress line now and then.
        if (elapsedMillis(lastReport) >= options.reportMillis) {
            reportProgress(report, state, session, options.games);
            lastReport = nowMillis();
        }
    }
    reportProgress(report, state, session, options.games);
    if (stopRequested()) report << "datagen: stopped; the same command resumes the run\n";
    return 0;
}

}  // namespace

int runDatagen(const DatagenOptions& options, std::ostream& report) {
    // Step 1. The openings (none for the Chess960 setups) and the recipe they are part of.
    std::ostringstream text;
    std::vector<Opening> openings;
    if (options.recipe.variant == StartVariant::Standard) {
        std::ifstream in(options.openingsPath, std::ios::binary);
        if (!in) {
            report << "quib-tune: cannot read " << options.openingsPath << "\n";
            return 1;
        }
        text << in.rdbuf();
        openings = readOpenings(text.str());
        if (openings.empty()) {
            report << "quib-tune: no openings in " << options.openingsPath << "\n";
            return 1;
        }
    }
    uint64_t networkHash = 0;
    if (!options.recipe.network.empty()) {
        // Loaded before the workers start, so that each inherits it.
        nnue::Network net;
        std::string why = nnue::readNetworkFile(options.recipe.network, net, &networkHash);
        if (!why.empty()) {
            report << "quib-tune: the network " << options.recipe.network << " is refused: " << why << "\n";
            return 1;
        }
        nnue::useNetwork(net);
    }
    std::string recipe = recipeText(options.recipe, openings.size(), text.str(), networkHash, options.form);

    // Step 2. The folder, as far as an earlier run got.
    RunState state;
    if (!resumeFolder(options.outDir, recipe, options.form, state, report)) return 1;
    if (options.games > 0 && state.games >= options.games) {
        reportProgress(report, state, Session{}, options.games);
        return 0;
    }

    // Step 3. The workers, for as long as the run lasts.
    StopSignalGuard signals;
    std::vector<WorkerProcess> workers;
    for (int k = 0; k < options.workers; ++k) {
        WorkerProcess worker =
            startWorker([&](int taskFd, int resultFd) { workerLoop(options, openings, taskFd, resultFd); }, workers);
        if (worker.pid < 0) {
            report << "quib-tune: cannot start a worker\n";
            for (WorkerProcess& w : workers) stopWorker(w);
            return 1;
        }
        workers.push_back(worker);
    }
    int status = superviseWorkers(options, workers, state, report);
    for (WorkerProcess& w : workers) stopWorker(w);
    return status;
}
