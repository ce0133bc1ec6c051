#include "util/settings.h"

#include <algorithm>
#include <climits>

namespace {

Settings store;

}  // namespace

const Settings& settings = store;

Settings& mutableSettings() { return store; }

Settings uciSettings() {
    Settings uci;
    uci.style = STYLE_MODERN;
    uci.flavor = FLAVOUR_NNUE;
    uci.hashMegabytes = UCI_HASH_MB;
    uci.logFileName.clear();
    return uci;
}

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
