// A UCI session: the input after the "uci" that chose the protocol, through
// the real UCI loop. A search ends at the latest when its input does (the
// input duty reads the end as "quit"). Table sizes and thread counts (any
// input with "hash" or "threads" in it) are left out: they take the
// machine's memory and processors.
#include <algorithm>
#include <cassert>
#include <cctype>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "board/fen.h"
#include "fuzz_support.h"
#include "shell/protocol.h"
#include "shell/uci.h"
#include "util/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::prepareEngine();
    std::string text(fuzz::textOf(data, size));
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    if (text.find("hash") != std::string::npos || text.find("threads") != std::string::npos) return 0;
    fuzz::resetSearch();
    mutableSettings() = Settings{};
    mainState = SearchState{};
    mainState.game = &game;
    int fd = open(fuzz::writeInput("uci.txt", data, size).c_str(), O_RDONLY);
    assert(fd >= 0);
    setInputDescriptor(fd);
    runUci();
    close(fd);
    assert(positionIsOk(game.gamePosition, false));
    return 0;
}
