// A stream of protocol commands through the real command loop and game
// driver, from the start-up position, with the shipped book compiled afresh
// (so that "result" learns) and every search held to a few plies. Commands
// that run for long by design (perft, bench), take the machine's memory or
// processors (memory, cores: the threads have tests of their own) or read
// and write files named in the input (epd, compilemb, clearlearning) are
// left out; the file commands have a harness of their own, and a fuzzer
// must not write over files outside its folder.
#include <cassert>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "board/fen.h"
#include "book/book.h"
#include "book/compiler.h"
#include "fuzz_support.h"
#include "shell/driver.h"
#include "shell/protocol.h"
#include "shell/startup.h"
#include "util/platform.h"

namespace {

constexpr int32_t FUZZ_DEPTH_LIMIT = 3;
constexpr const char* LEFT_OUT[] = {"perft", "bench", "epd", "compilemb", "clearlearning", "memory", "cores"};

void prepareGame() {
    static bool bookLoaded = [] {
        std::string book = fuzz::scratchFile("book.bin");
        std::ostringstream report;
        CompileBook(QUIB_PLAY_DIR "/book.pbk", book, report);
        LoadBook(book);
        return true;
    }();
    (void)bookLoaded;
    fuzz::resetSearch();
    searchControl.inputDuty = pollInput;
    protocol = ProtocolState{};
    protocol.depthLimit = FUZZ_DEPTH_LIMIT;
    mainState = SearchState{};
    mainState.game = &game;
    setupFromFen(mainState.pos, STARTUP_FEN);
    resetGame(game, mainState.pos);
    mainState.pos.material = 2;  // as start-up leaves it
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::prepareEngine();
    std::string_view text = fuzz::textOf(data, size);
    for (const char* word : LEFT_OUT)
        if (text.find(word) != std::string_view::npos) return 0;
    prepareGame();
    int fd = open(fuzz::writeInput("commands.txt", data, size).c_str(), O_RDONLY);
    assert(fd >= 0);
    setInputDescriptor(fd);
    runGame();  // the end of the input ends the game as "quit" does
    close(fd);
    assert(positionIsOk(game.gamePosition, false));
    return 0;
}
