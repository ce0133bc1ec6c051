#include "shell/startup.h"

#include <iostream>
#include <sstream>

#include "board/fen.h"
#include "board/tables.h"
#include "book/book.h"
#include "search/control.h"
#include "search/threads.h"
#include "search/tt.h"
#include "shell/console.h"
#include "shell/driver.h"
#include "shell/options.h"
#include "shell/protocol.h"
#include "shell/thinking.h"
#include "shell/uci.h"
#include "util/log.h"
#include "util/messages.h"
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
constexpr const char* NO_INI_NOTE = "no quib.ini here: the settings are the defaults";

// Start-up once the settings are read, in its fixed order: the log, the
// book, the tables and keys, the transposition table (the protocol's
// default size when no setting gives a usable one), the threads and the
// endgame tables.
void startEngine(int32_t defaultHashMegabytes) {
    // The log's lines so far (the ini's) go to the file the settings name.
    if (settings.logFileName.empty()) closeEngineLog();
    else openEngineLog(settings.logFileName.c_str());
    LoadBook(settings.bookFileName);
    EngineLog << "MAIN: Finished loading book.\n";
    initTables();
    initHashKeys();
    // Without a usable "hash" line the table gets the default size, which
    // the options then show.
    if (hashEntriesFor(settings.hashMegabytes) == 0) mutableSettings().hashMegabytes = defaultHashMegabytes;
    hashInit(hashEntriesFor(settings.hashMegabytes));
    setThreadCount(settings.threads);
    if (!settings.syzygyPath.empty()) setTablebasePath(settings.syzygyPath);
}

// The xboard session, as the engine has always run: the interface's
// greeting, the settings, start-up and the banner, then the game driver.
// Nothing of it is printed before the first command has come.
void runXboardSession() {
    std::cout << "feature done=0\n";
    if (readConfiguration() == 1)
        std::cout << "tellusererror (Quib) Could not read ini file! Move it to the right place :)\n";
    startEngine(DEFAULT_HASH_MB);
    setupFromFen(mainState.pos, STARTUP_FEN);
    // Until "new" or "setboard", the start-up position is the game position.
    game.gamePosition = mainState.pos;
    printBanner(std::cout, hashTableSize);
    // The working position starts with a material count of two pieces, so
    // that the driver's first look at it finds no draw by material; its first
    // pass then takes the game position.
    mainState.pos.material = STARTUP_MATERIAL;
    searchControl.inputDuty = pollInput;
    searchControl.reporter = reportXboard;
    runGame();
}

// UCI's start: its own settings, quib.ini's over them, then start-up, with
// the reports and messages in UCI's form.
void startUci() {
    mutableSettings() = uciSettings();
    speakUci();
    if (readConfiguration() == 1) tellUser(MessageKind::Note, NO_INI_NOTE);
    startEngine(UCI_HASH_MB);
}

// The UCI session: only UCI lines reach the interface, so what start-up
// has to say waits until after "uciok".
void runUciSession() {
    holdMessages();
    startUci();
    runUci();
}

// The command line's commands in order. No greeting: its readers are
// scripts and test tools, which read the last lines.
void runCommandLine(const std::vector<std::string>& commands) {
    startUci();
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
    prepareProcess();
    // Until the settings say where the log goes, its lines wait.
    holdEngineLog();
    // The first command of a session chooses its protocol.
    std::string first;
    if (!commands.empty()) runCommandLine(commands);
    else if (peekWord(first) && first == "uci") runUciSession();
    else runXboardSession();
    setThreadCount(1);
    hashRelease();
    closeEngineLog();
    return 0;
}
