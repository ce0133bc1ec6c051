// Runs the built engine in a scratch folder with a scripted standard input
// and collects what it wrote to standard output and to its log.
#pragma once

#include <cstdlib>
#include <string>

#include "helpers.h"

struct EngineSession {
    TempDir dir;
    std::string output;
    std::string log;
    int exitCode = -1;

    // Writes quib.ini (unless `ini` is null), feeds `input` and waits for the
    // engine to end (the end of the input acts as "quit"). A run that does
    // not end within the time limit counts as a hang.
    void run(const std::string& input, const char* ini = "hash 1\n") {
        writeFile(dir / "input.txt", input);
        runFed("cat input.txt", ini);
    }

    // Feeds the engine what a shell command prints, for input that must
    // arrive while the engine is thinking ("printf 'go\\n'; sleep 1; ...").
    void runFed(const std::string& feeder, const char* ini = "hash 1\n") {
        if (ini) writeFile(dir / "quib.ini", ini);
        std::string command = "cd '" + dir.path.string() + "' && (" + feeder + ") | timeout 120 '" + QUIB_ENGINE_PATH +
                              "' > output.txt 2>&1";
        int status = std::system(command.c_str());
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        output = readFile(dir / "output.txt");
        log = readFile(dir / "quib.log");
    }

    bool said(const std::string& text) const { return output.find(text) != std::string::npos; }
    bool logged(const std::string& text) const { return log.find(text) != std::string::npos; }
    size_t count(const std::string& text) const { return occurrences(output, text); }
};
