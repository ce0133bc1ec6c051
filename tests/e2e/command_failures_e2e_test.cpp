// Failures on the command line, of the engine and of quib-tune: each exits
// with its status and says why in one message on standard error, and what it
// could not finish is not left behind as if it had.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "board/position.h"
#include "helpers.h"
#include "tune/marlin.h"

namespace {

namespace fs = std::filesystem;

constexpr int RUN_SECONDS = 120;

struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};

// Runs the program in `dir` with these arguments, standard input empty and
// standard output in a file (or /dev/full, where every write fails).
ProgramRun runProgram(const char* program, const std::vector<std::string>& arguments, const fs::path& dir,
                      bool outputToFullDisk = false) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string outPath = outputToFullDisk ? "/dev/full" : (dir / "stdout.txt").string();
    std::string errPath = (dir / "stderr.txt").string();
    pid_t pid = ::fork();
    if (pid == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
        ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ProgramRun run;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_SECONDS);
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "still running after " << RUN_SECONDS << " s";
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!outputToFullDisk) run.out = readFile(dir / "stdout.txt");
    run.err = readFile(dir / "stderr.txt");
    return run;
}

// Ten sound records of the initial position, with scores and results.
std::string someRecords() {
    Position pos;
    setupFromFen(pos, INITIAL_FEN);
    std::string bytes;
    for (int i = 0; i < 10; ++i) {
        PackedPosition r = packPosition(pos, 0, 1, static_cast<int16_t>(10 * i - 40), static_cast<uint8_t>(i % 3));
        bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
    }
    return bytes;
}

// The folder every case runs in: files of each kind a command may be given.
struct Inputs {
    TempDir dir;
    Inputs() {
        writeFile(dir / "empty.txt", "");
        writeFile(dir / "text.txt", "hello world\nnot a position, not a game\n");
        std::string garbage;
        for (int i = 0; i < 3200; ++i) garbage += static_cast<char>((i * 7919 + 13) % 251);
        writeFile(dir / "garbage.bin", garbage);
        writeFile(dir / "records.bin", someRecords());
        writeFile(dir / "lines.pbk", "e2e4 e7e5 g1f3 \nd2d4 d7d5 \n");
        writeFile(dir / "blocker", "a file where a folder is asked for");
    }
};

struct Case {
    const char* program;
    std::vector<std::string> arguments;
    int exitCode;
    const char* message;  // a piece of the one line on standard error
    bool outputToFullDisk = false;
};

const std::string OPENINGS = QUIB_PLAY_DIR "/../tools/match/openings.pgn";

}  // namespace

TEST(CommandFailures, EachExitsWithItsStatusAndOneMessage) {
    const char* quib = QUIB_ENGINE_PATH;
    const char* tune = QUIB_TUNE_PATH;
    const Case cases[] = {
        // The engine's console commands: files, numbers, ranges.
        {quib, {"epd /nonexistent 1"}, 1, "Could not open EPD file: /nonexistent"},
        {quib, {"epd text.txt 1"}, 1, "no test positions in text.txt"},
        {quib, {"epd text.txt soon"}, 1, "epd: bad number soon"},
        {quib, {"epd text.txt 0"}, 1, "1 or more"},
        {quib, {"epd"}, 1, "epd needs a file"},
        {quib, {"perft 0"}, 1, "Error (perft depth 1 to 50): 0"},
        {quib, {"perft"}, 1, "perft needs a depth"},
        {quib, {"perft 3x"}, 1, "perft: bad number 3x"},
        {quib, {"bench -1"}, 1, "Error (bench depth 1 to 51): -1"},
        {quib, {"bench 99999999999"}, 1, "bench: bad number"},
        {quib, {"bench 1 2"}, 1, "bench takes at most a depth"},
        {quib, {"eval now"}, 1, "eval takes no arguments"},
        {quib, {"compilemb missing.pbk book.bin"}, 1, "Cannot open the PBK file missing.pbk"},
        {quib, {"compilemb lines.pbk no/such/folder/book.bin"}, 1, "Cannot create the book file"},
        {quib, {"compilemb lines.pbk /dev/full"}, 1, "(No space left on device): no book was written"},
        {quib, {"compilemb lines.pbk"}, 1, "compilemb needs the PBK file and the book file"},
        // UCI lines the engine refuses.
        {quib, {"frobnicate"}, 1, "unknown command frobnicate"},
        {quib, {"position fen garbage"}, 1, "illegal position garbage"},
        {quib, {"position startpos moves e2e5"}, 1, "illegal move e2e5"},
        {quib, {"setoption name NoSuchOption value 1"}, 1, "refused: setoption name NoSuchOption"},
        {quib, {"setoption name Hash value lots"}, 1, "refused: setoption name Hash value lots"},
        {quib, {"go perft 0"}, 1, "go perft needs a depth"},
        // A go whose limit does not read would search without end.
        {quib, {"go depth abc"}, 1, "go not started: depth needs a number"},
        {quib, {"go movetime 100 frob"}, 1, "go not started: go does not know frob"},
        {quib, {"genfens 3"}, 1, "genfens needs"},
        // Output that cannot be written.
        {quib, {"perft 1"}, 1, "cannot write the output", true},
        // quib-tune: empty, garbage and missing input, bad numbers.
        {tune, {"fit", "empty.txt"}, 1, "no positions to fit in empty.txt"},
        {tune, {"fit", "garbage.bin"}, 1, "no positions to fit in garbage.bin"},
        {tune, {"fit", "missing.txt"}, 1, "cannot read missing.txt"},
        {tune, {"fit", "text.txt", "many"}, 2, "usage: quib-tune"},
        {tune, {"wdl", "empty.txt"}, 1, "no records to fit the model to"},
        {tune, {"wdl", "garbage.bin"}, 1, "garbage.bin: record 0 is no position"},
        {tune, {"check", "--data", "empty.txt"}, 1, "no playable held-out records"},
        {tune, {"check", "--data", "garbage.bin"}, 1, "garbage.bin: record 0 is no position"},
        {tune, {"check", "--data", "records.bin", "--net", "missing.nnue"}, 1, "the network missing.nnue"},
        {tune, {"data", "text.txt"}, 1, "no positions in the games"},
        {tune, {"data", "missing.pgn"}, 1, "cannot read missing.pgn"},
        {tune, {"pgn", "--out", "out.bin", "text.txt"}, 1, "no positions to keep in the games"},
        {tune, {"expand", "--data", "empty.txt", "--out", "out.bin"}, 1, "no records in the data"},
        {tune, {"expand", "--data", "garbage.bin", "--out", "out.bin"}, 1, "record 0 is no position"},
        {tune, {"train", "--data", "empty.txt", "--out", "net"}, 1, "no records to train on"},
        {tune, {"train", "--data", "missing.bin", "--out", "net"}, 1, "cannot read missing.bin"},
        {tune, {"datagen", "--out", "out", "--games", "1", "--openings", "missing.pgn"}, 1, "cannot read missing.pgn"},
        {tune, {"datagen", "--games", "many", "--out", "out"}, 2, "bad argument --games many"},
        {tune, {"frobnicate", "now"}, 2, "usage: quib-tune"},
        // quib-tune: outputs that cannot be written.
        {tune,
         {"datagen", "--out", "/etc/passwd", "--games", "1", "--openings", OPENINGS},
         1,
         "cannot make the folder /etc/passwd"},
        {tune, {"train", "--data", "records.bin", "--out", "blocker/net"}, 1, "cannot make the folder blocker/net"},
        {tune, {"expand", "--data", "records.bin", "--out", "/dev/full"}, 1, "No space left on device"},
        {tune, {"expand", "--data", "records.bin", "--out", "no/such/folder/out.bin"}, 1, "cannot write"},
        {tune, {"wdl", "records.bin"}, 1, "cannot write the output", true},
    };
    for (const Case& c : cases) {
        std::string command = fs::path(c.program).filename().string();
        for (const std::string& a : c.arguments) command += " [" + a + "]";
        SCOPED_TRACE(command);
        Inputs inputs;
        ProgramRun run = runProgram(c.program, c.arguments, inputs.dir.path, c.outputToFullDisk);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // One message, the last line (quib-tune's counts may come before it;
        // the usage text stands alone).
        if (c.exitCode == 1) {
            std::string prefix = command.substr(0, command.find(' ')) + ": ";
            size_t last = run.err.rfind('\n', run.err.size() - 2) + 1;  // npos + 1 is 0
            EXPECT_EQ(run.err.find(prefix), last) << run.err;
            EXPECT_TRUE(run.err.ends_with("\n")) << run.err;
        }
        // Nothing half-written is left under an output's name or beside it.
        EXPECT_FALSE(fs::exists(inputs.dir / "out.bin"));
        EXPECT_FALSE(fs::exists(inputs.dir / "book.bin"));
        for (const auto& entry : fs::recursive_directory_iterator(inputs.dir.path))
            EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
    }
}

// The first command that fails ends the list: what comes after it would
// work on what it did not set up.
TEST(CommandFailures, TheFirstFailureEndsTheCommandLine) {
    Inputs inputs;
    ProgramRun run = runProgram(QUIB_ENGINE_PATH, {"position startpos moves e2e5", "perft 1"}, inputs.dir.path);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "quib: illegal move e2e5: the position is set up to the move before it\n");
    EXPECT_EQ(run.out.find("Nodes searched"), std::string::npos) << run.out;

    run = runProgram(QUIB_ENGINE_PATH, {"compilemb lines.pbk book.bin", "perft 1"}, inputs.dir.path);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Done! Lines in PBK: 2"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Nodes searched: 20"), std::string::npos) << run.out;
    EXPECT_EQ(fs::file_size(inputs.dir / "book.bin"), 4u + 16u * 5u);
}
