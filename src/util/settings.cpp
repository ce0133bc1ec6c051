#include "util/settings.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>

#include "util/log.h"

Settings settings;

std::string nthWord(std::string_view text, int n) {
    size_t start = 0;
    for (int word = 1; word < n; ++word) {
        size_t space = text.find(' ', start);
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    return std::string(text.substr(start, text.find(' ', start) - start));
}

int32_t numberOf(std::string_view text) {
    // Far outside 32 bits: from here on every character only moves the value
    // further out, so the rest of the text cannot bring it back.
    constexpr int64_t FAR_OUT = int64_t{1} << 40;
    int64_t value = 0;
    for (char ch : text) {
        value = value * 10 + (static_cast<unsigned char>(ch) - 48);
        if (value > FAR_OUT || value < -FAR_OUT) break;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

namespace {

void applySetting(const std::string& key, const std::string& value) {
    if (key == "book") {
        settings.bookFileName = value;
        EngineLog << "INI: Book file: (" << value << ")\n";
    } else if (key == "hash") {
        EngineLog << "INI: Hash size: (" << value << ")\n";
        settings.hashMegabytes = numberOf(value);
    } else if (key == "bkwidth") {
        EngineLog << "INI: Book width: (" << value << ")\n";
        settings.bkwidth = numberOf(value);
    } else if (key == "bklearn") {
        EngineLog << "INI: Book learning: (" << value << ")\n";
        settings.bklearn = numberOf(value);
    } else if (key == "bookvariety") {
        EngineLog << "INI: Book variety: (" << value << ")\n";
        settings.bookVariety = numberOf(value);
    } else if (key == "smilieval") {
        EngineLog << "INI: Smilieval is: (" << value << ")\n";
        if (value == "off") settings.smilieval = 0;
    } else if (key == "flavor") {
        EngineLog << "INI: Flavor set to: (" << value << ")\n";
        if (value == "old" || value == "modern") settings.flavor = flavourNamed(value);
    } else if (key == "threads") {
        EngineLog << "INI: Threads: (" << value << ")\n";
        settings.threads = numberOf(value);
    } else if (key == "style") {
        EngineLog << "INI: Style set to: (" << value << ")\n";
        if (value == "modern") settings.style = STYLE_MODERN;
        if (value == "classic") settings.style = STYLE_CLASSIC;
    } else {
        EngineLog << "INI: Unrecognized command: " << key << " with parameter (if any): (" << value << ")\n";
    }
}

}  // namespace

int readConfiguration(const char* path) {
    // A folder opens as a file on Linux and reads as an empty one.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return 1;
    std::ifstream file(path);
    if (!file) return 1;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.starts_with("//")) continue;
        applySetting(nthWord(line, 1), nthWord(line, 2));
    }
    return 0;
}

const char* flavourName(int32_t flavour) {
    return flavour == FLAVOUR_OLD ? "old" : flavour == FLAVOUR_MODERN ? "modern" : "default";
}

int32_t flavourNamed(std::string_view name) {
    if (name == "old") return FLAVOUR_OLD;
    if (name == "modern") return FLAVOUR_MODERN;
    return FLAVOUR_DEFAULT;
}
