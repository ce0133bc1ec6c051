// Shared set-up for the libFuzzer harnesses: the engine's tables once, a
// small table, standard output thrown away, and a scratch folder for the
// files a harness writes (the fuzz input among them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <unistd.h>

#include "board/position.h"
#include "board/tables.h"
#include "search/control.h"
#include "search/tt.h"
#include "util/log.h"
#include "util/settings.h"

namespace fuzz {

struct NullBuffer : std::streambuf {
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The harness's scratch folder. The working folder stays where it is: the
// fuzzer reads its corpus files by relative names.
inline const std::filesystem::path& scratchDir() {
    static std::filesystem::path dir = [] {
        auto path = std::filesystem::temp_directory_path() / ("quib-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return dir;
}

// Runs once, on the first input: everything start-up does before the game
// driver.
inline bool prepareEngine() {
    static bool ready = [] {
        static NullBuffer nothing;
        std::cout.rdbuf(&nothing);
        initTables();
        initHashKeys();
        hashInit(hashEntriesFor(1));
        return true;
    }();
    return ready;
}

// A fresh start: an empty table and a search control with nothing running.
inline void resetSearch() {
    hashClear();
    searchControl = SearchControl{};
}

inline std::string_view textOf(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// The full name of a file in the scratch folder.
inline std::string scratchFile(const char* name) { return (scratchDir() / name).string(); }

// Writes the input to a file of the scratch folder and returns its full name.
inline std::string writeInput(const char* name, const uint8_t* data, size_t size) {
    std::string path = scratchFile(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

}  // namespace fuzz
