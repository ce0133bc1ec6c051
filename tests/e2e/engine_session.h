// Runs the built engine in a scratch folder with a scripted standard input
// and collects what it wrote to standard output and to its log.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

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
    // `arguments` go on the engine's command line, each quoted as one word.
    void runFed(const std::string& feeder, const char* ini = "hash 1\n",
                const std::vector<std::string>& arguments = {}) {
        if (ini) writeFile(dir / "quib.ini", ini);
        std::string words;
        for (const std::string& argument : arguments) words.append(" ").append(quoted(argument));
        std::string command = "cd '" + dir.path.string() + "' && (" + feeder + ") | timeout 120 '" + QUIB_ENGINE_PATH +
                              "'" + words + " > output.txt 2>&1";
        int status = std::system(command.c_str());
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        output = readFile(dir / "output.txt");
        log = readFile(dir / "quib.log");
    }

    // Runs the engine with these command-line arguments, feeding `input`.
    void runWith(const std::vector<std::string>& arguments, const std::string& input = "",
                 const char* ini = "hash 1\n") {
        writeFile(dir / "input.txt", input);
        runFed("cat input.txt", ini, arguments);
    }

    static std::string quoted(const std::string& word) {
        // A quote inside closes the quoted text, adds itself escaped and reopens it.
        std::string text = "'";
        for (char c : word) {
            if (c == '\'') text.append("'\\''");
            else text.append(1, c);
        }
        return text.append("'");
    }

    bool said(const std::string& text) const { return output.find(text) != std::string::npos; }
    bool logged(const std::string& text) const { return log.find(text) != std::string::npos; }
    size_t count(const std::string& text) const { return occurrences(output, text); }
};
