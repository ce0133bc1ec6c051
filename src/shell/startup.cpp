#include "shell/startup.h"

#include <iostream>
#include <sstream>

#include "board/fen.h"
#include "board/tables.h"
#include "book/book.h"
#include "search/control.h"
#include "search/tablebase.h"
#include "search/threads.h"
#include "search/tt.h"
#include "shell/console.h"
#include "shell/driver.h"
#include "shell/options.h"
#include "shell/protocol.h"
#include "shell/thinking.h"
#include "shell/uci.h"
#include "util/log.h"
#include "util/platform.h"
#include "util/settings.h"

void printBanner(std::ostream& out, uint64_t tableEntries) {
    out << "\n-----------------------------------\n" << ENGINE_NAME << " wishes you a joyful life!";
    out << "\n--------\n"
        << "--------\n";
    out << "Hash size: " << tableEntries * HASH_ENTRY_BYTES / 1000000 + 1 << " Mb\n";
    out << "Opening book: " << (settings.bookFileName.empty() ? std::string("none") : settings.bookFileName);
    endLine(out);
    out << "--------\n";
    out << "If you are some kind of graphical interface you will start talking to me soon "
        << "I hope. If you are not you might be wondering how to play chess against this "
        << "thing? Well the friendliest way by far would be to download and install Winboard "
        << "by Tim Mann and the XBoard developers at: https://www.gnu.org/software/xboard/. Still, you "
        << "might be here to build a book \"compilemb\" or run an epd test \"epd\". Cheers and "
        << "have a nice day!\n";
    out << "--------\n";
}

namespace {

constexpr int32_t STARTUP_MATERIAL = 2;

// The session on standard input, as the engine has always run: the
// greeting, then the protocol the first command chooses.
void runSession() {
    setupFromFen(mainState.pos, STARTUP_FEN);
    // Until "new" or "setboard", the start-up position is the game position.
    game.gamePosition = mainState.pos;
    printBanner(std::cout, hashTableSize);
    // The working position starts with a material count of two pieces, so
    // that the driver's first look at it finds no draw by material; its first
    // pass then takes the game position.
    mainState.pos.material = STARTUP_MATERIAL;
    // The first command chooses the protocol for the whole session.
    std::string first;
    if (peekWord(first) && first == "uci") {
        runUci();
    } else {
        searchControl.inputDuty = pollInput;
        searchControl.reporter = reportXboard;
        runGame();
    }
}

// The command line's commands in order. No greeting: its readers are
// scripts and test tools, which read the last lines.
void runCommandLine(const std::vector<std::string>& commands) {
    // Most of the command line speaks UCI, whose game starts from the
    // initial position.
    setupFromFen(game.gamePosition, INITIAL_FEN);
    setRoot(mainState, game.gamePosition);
    for (const std::string& command : commands)
        if (!runCommandLineCommand(command)) break;
}

}  // namespace

bool runCommandLineCommand(const std::string& command) {
    logLine("MAIN: command line: (", command, ")");
    std::istringstream words(command);
    std::string word, first, second;
    words >> word >> first >> second;
    if (word == "quit") return false;
    // The console commands read their numbers as they do at the prompt.
    if (word == "bench") runBenchCommand(numberOf(first));
    else if (word == "perft") runPerftCommand(numberOf(first));
    else if (word == "eval") runEvalCommand();
    else if (word == "epd") runEpdCommand(first, numberOf(second));
    else handleUciLine(command);
    return true;
}

int engineMain(const std::vector<std::string>& commands) {
    bool commandLine = !commands.empty();
    openEngineLog();
    prepareProcess();
    if (!commandLine) std::cout << "feature done=0\n";
    else speakUci();  // the command line's reports and messages are UCI's
    if (readConfiguration() == 1) {
        if (commandLine) std::cout << "info string no quib.ini here: the settings are the defaults\n";
        else std::cout << "tellusererror (Quib) Could not read ini file! Move it to the right place :)\n";
    }
    LoadBook(settings.bookFileName);
    EngineLog << "MAIN: Finished loading book.\n";
    initTables();
    initHashKeys();
    // Without a usable "hash" line the table gets the default size, which
    // the options then show.
    if (hashEntriesFor(settings.hashMegabytes) == 0) mutableSettings().hashMegabytes = DEFAULT_HASH_MB;
    hashInit(hashEntriesFor(settings.hashMegabytes));
    setThreadCount(settings.threads);
    if (!settings.syzygyPath.empty()) loadTablebases(settings.syzygyPath);
    if (commandLine) runCommandLine(commands);
    else runSession();
    setThreadCount(1);
    hashRelease();
    EngineLog.close();
    return 0;
}
