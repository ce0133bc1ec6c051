// Runs the built engine in a scratch folder through pipes and collects what
// it wrote to standard output (and error) and to its log.
//
// A session either feeds the whole input at once (run, runWith) or is live:
// start, then send commands and wait for the lines that show the engine is
// where the next command should find it ("the search has begun", "the move
// is out"), then finish. A wait reads until a line matches, or fails after a
// generous time; nothing waits a fixed time.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "helpers.h"

// How long a wait lasts before it fails, and how long an engine whose input
// has ended gets to quit: room for the sanitizer builds on a loaded machine.
constexpr double WAIT_SECONDS = 60;
constexpr double FINISH_SECONDS = 120;

// Lines that show a search under way: xboard's iteration header (thinking
// output is on from the start) and UCI's first report.
constexpr const char* XBOARD_SEARCHING = R"(^-+ \(\d+ply\))";
constexpr const char* UCI_SEARCHING = "^info depth ";

// One step of a live script: a text to send, or a line to wait for, a
// regular expression searched in each line of the output or of the log.
struct Step {
    enum Kind { SEND, OUTPUT, LOG } kind;
    std::string text;

    static Step send(std::string text) { return {SEND, std::move(text)}; }
    static Step line(std::string pattern) { return {OUTPUT, std::move(pattern)}; }
    static Step logEntry(std::string pattern) { return {LOG, std::move(pattern)}; }
};

struct EngineSession {
    TempDir dir;
    std::string output;
    std::string log;
    int exitCode = -1;

    EngineSession() = default;
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;
    ~EngineSession() { endProcess(); }

    // Writes quib.ini (unless `ini` is null), feeds `input` and waits for the
    // engine to end (the end of the input acts as "quit").
    void run(const std::string& input, const char* ini = "hash 1\n") { runWith({}, input, ini); }

    // The same with these command-line arguments, each one word.
    void runWith(const std::vector<std::string>& arguments, const std::string& input = "",
                 const char* ini = "hash 1\n") {
        start(ini, arguments);
        send(input);
        finish();
    }

    // From now on this session's engine runs in `other`'s folder, as a
    // second engine started in the same folder would; the folder stays
    // `other`'s.
    void shareFolderOf(const EngineSession& other) { folder = other.dir.path; }

    // Starts the engine with its input open; the output and the log start
    // empty, and each wait reads on from where the last one of its stream
    // matched.
    void start(const char* ini = "hash 1\n", const std::vector<std::string>& arguments = {}) {
        endProcess();
        if (ini) writeFile(here() / "quib.ini", ini);
        output.clear();
        log.clear();
        outputSeen = logSeen = 0;
        exitCode = -1;
        std::signal(SIGPIPE, SIG_IGN);  // an engine that has quit must not take the test with it

        std::string where = here().string();
        std::vector<std::string> words = {QUIB_ENGINE_PATH};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);

        // Closed on exec, so that another session's engine never holds this
        // one's input open.
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) FAIL() << "no pipes for the engine";
        pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            if (::chdir(where.c_str()) == 0) ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        toEngine = in[1];
        fromEngine = out[0];
        ::fcntl(toEngine, F_SETFL, O_NONBLOCK);
    }

    // Writes `text` to the engine's input, reading its output meanwhile so
    // that neither side blocks; an engine that has quit reads nothing more.
    void send(const std::string& text) {
        size_t sent = 0;
        while (toEngine >= 0 && sent < text.size()) {
            pollfd fds[2] = {{toEngine, POLLOUT, 0}, {fromEngine, POLLIN, 0}};
            ::poll(fds, fromEngine >= 0 ? 2 : 1, 100);
            if (fds[1].revents) readOutput();
            if (fds[0].revents & (POLLERR | POLLHUP)) break;
            if (!(fds[0].revents & POLLOUT)) continue;
            ssize_t n = ::write(toEngine, text.data() + sent, text.size() - sent);
            if (n > 0) sent += static_cast<size_t>(n);
            else if (errno != EAGAIN && errno != EINTR) break;
        }
    }

    // Reads until a line of the output (or, with `inLog`, of quib.log)
    // after the last one matched there holds `pattern`. A line counts once
    // its newline is out, so that a half-written line never matches.
    testing::AssertionResult waitFor(const std::string& pattern, bool inLog = false, double seconds = WAIT_SECONDS) {
        std::regex wanted(pattern);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            bool ended = fromEngine < 0;  // then what is read now is all there is
            if (inLog) readLog();
            std::string& text = inLog ? log : output;
            size_t& seen = inLog ? logSeen : outputSeen;
            for (size_t end; (end = text.find('\n', seen)) != std::string::npos;) {
                bool match = std::regex_search(text.cbegin() + static_cast<long>(seen),
                                               text.cbegin() + static_cast<long>(end), wanted);
                seen = end + 1;
                if (match) return testing::AssertionSuccess();
            }
            if (ended || std::chrono::steady_clock::now() > deadline) break;
            pollfd fd = {fromEngine, POLLIN, 0};
            if (::poll(&fd, 1, 10) > 0) readOutput();
        }
        return testing::AssertionFailure() << "no " << (inLog ? "log " : "") << "line matching /" << pattern
                                           << "/ within " << seconds << " s; the output:\n"
                                           << output << "\nthe log:\n"
                                           << log;
    }

    // Ends the input, as a user closing the pipe would, and waits for the
    // engine to quit; one that does not is a hang, killed and reported.
    void finish() {
        if (pid <= 0) return;
        if (toEngine >= 0) ::close(toEngine);
        toEngine = -1;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(FINISH_SECONDS);
        int status = 0;
        bool quit = false;
        while (!quit || fromEngine >= 0) {  // drain the pipe after the exit too
            pollfd fd = {fromEngine, POLLIN, 0};
            if (fromEngine >= 0 && ::poll(&fd, 1, 10) > 0) readOutput();
            if (!quit) quit = ::waitpid(pid, &status, WNOHANG) == pid;
            if (std::chrono::steady_clock::now() > deadline) {
                if (quit) break;
                ADD_FAILURE() << "the engine did not quit within " << FINISH_SECONDS << " s; the output:\n" << output;
                endProcess();
                return;
            }
            if (!quit && fromEngine < 0) ::usleep(10000);
        }
        pid = -1;
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        log = readFile(here() / "quib.log");
    }

    // Runs a live script: each step sends its text or waits for its line.
    // The session is finished either way; the first wait that fails says so.
    testing::AssertionResult play(const std::vector<Step>& script, const char* ini = "hash 1\n") {
        start(ini);
        for (const Step& step : script) {
            if (step.kind == Step::SEND) {
                send(step.text);
                continue;
            }
            testing::AssertionResult waited = waitFor(step.text, step.kind == Step::LOG);
            if (!waited) {
                finish();
                return waited;
            }
        }
        finish();
        return testing::AssertionSuccess();
    }

    bool said(const std::string& text) const { return output.find(text) != std::string::npos; }
    bool logged(const std::string& text) const { return log.find(text) != std::string::npos; }
    size_t count(const std::string& text) const { return occurrences(output, text); }

  private:
    std::filesystem::path folder;  // empty: the session's own
    pid_t pid = -1;
    int toEngine = -1, fromEngine = -1;
    size_t outputSeen = 0, logSeen = 0;

    std::filesystem::path here() const { return folder.empty() ? dir.path : folder; }

    void readOutput() {
        char buffer[4096];
        ssize_t n = ::read(fromEngine, buffer, sizeof buffer);
        if (n > 0) output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            ::close(fromEngine);
            fromEngine = -1;
        }
    }

    // The log as far as the engine has written it; it only grows while the
    // engine runs.
    void readLog() {
        std::ifstream in(here() / "quib.log", std::ios::binary);
        in.seekg(static_cast<std::streamoff>(log.size()));
        char buffer[4096];
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0) log.append(buffer, static_cast<size_t>(in.gcount()));
    }

    void endProcess() {
        if (toEngine >= 0) ::close(toEngine);
        if (fromEngine >= 0) ::close(fromEngine);
        toEngine = fromEngine = -1;
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
};
