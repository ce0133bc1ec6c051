#include "shell/startup.h"

#include <iostream>
#include <sstream>

#include "board/fen.h"
#include "board/tables.h"
#include "book/book.h"
#include "book/compiler.h"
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

// The command line's commands in order, up to the first that fails: the
// ones after it would work on what it did not set up. No greeting: its
// readers are scripts and test tools, which read the last lines.
CommandOutcome runCommandLine(const std::vector<std::string>& commands) {
    startUci();
    refuseUnreadableGo(true);
    // Most of the command line speaks UCI, whose game starts from the
    // initial position.
    setupFromFen(game.gamePosition, INITIAL_FEN);
    setRoot(mainState, game.gamePosition);
    for (const std::string& command : commands) {
        CommandOutcome outcome = runCommandLineCommand(command);
        if (outcome != CommandOutcome::Done) return outcome;
    }
    return CommandOutcome::Done;
}

// A count on the command line: an optional sign and digits that fit in 32
// bits, nothing else (the prompt's reading takes any text as some number).
bool commandLineNumber(const std::string& text, int32_t& value) {
    size_t digits = text.starts_with('-') ? 1 : 0;
    if (text.size() == digits || text.size() > digits + 10 ||
        text.find_first_not_of("0123456789", digits) != std::string::npos)
        return false;
    int64_t number = std::stoll(text);
    if (number < INT32_MIN || number > INT32_MAX) return false;
    value = static_cast<int32_t>(number);
    return true;
}

// The text a command wrote on its error stream, as one line.
std::string oneLine(const std::string& text) {
    std::string line;
    for (char c : text) line += c == '\n' ? ' ' : c;
    size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? "" : line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// Carries out the console commands of the command line, setting `ok` and
// writing why a command failed on `failure`. False when the words are no
// console command.
bool runConsoleCommand(const std::vector<std::string>& words, std::ostream& failure, bool& ok) {
    const std::string& word = words[0];
    size_t arguments = words.size() - 1;
    int32_t number = 0;
    auto numberAt = [&](size_t i) {
        if (commandLineNumber(words[i], number)) return true;
        failure << word << ": bad number " << words[i];
        return false;
    };
    if (word == "bench") {
        if (arguments > 1) failure << "bench takes at most a depth";
        ok = arguments <= 1 && (arguments == 0 || numberAt(1)) && runBenchCommand(number, failure);
    } else if (word == "perft") {
        if (arguments != 1) failure << "perft needs a depth";
        ok = arguments == 1 && numberAt(1) && runPerftCommand(number, failure);
    } else if (word == "eval") {
        ok = arguments == 0;
        if (ok) runEvalCommand();
        else failure << "eval takes no arguments";
    } else if (word == "epd") {
        if (arguments != 2) failure << "epd needs a file and the seconds for each position";
        ok = arguments == 2 && numberAt(2);
        if (ok && number < 1) failure << "epd: the seconds for each position must be 1 or more";
        int loaded = ok && number >= 1 ? runEpdCommand(words[1], number, failure) : -1;
        if (loaded == 0) failure << "no test positions in " << words[1];
        ok = loaded > 0;
    } else if (word == "compilemb") {
        if (arguments != 2) failure << "compilemb needs the PBK file and the book file";
        ok = arguments == 2 && CompileBook(words[1], words[2], std::cout, failure);
    } else {
        return false;
    }
    return true;
}

}  // namespace

CommandOutcome runCommandLineCommand(const std::string& command, std::ostream& errors) {
    logLine("MAIN: command line: (", command, ")");
    std::vector<std::string> words = wordsOf(command);
    if (!words.empty() && words[0] == "quit") return CommandOutcome::Quit;
    std::ostringstream failure;
    bool ok = true;
    if (words.empty() || !runConsoleCommand(words, failure, ok)) {
        std::string refusal = handleUciLine(command);
        ok = refusal.empty();
        failure << refusal;
    }
    if (ok) return CommandOutcome::Done;
    std::cout.flush();
    errors << "quib: " << oneLine(failure.str()) << std::endl;
    return CommandOutcome::Failed;
}

int engineMain(const std::vector<std::string>& commands) {
    prepareProcess();
    // Until the settings say where the log goes, its lines wait.
    holdEngineLog();
    // The first command of a session chooses its protocol.
    std::string first;
    CommandOutcome outcome = CommandOutcome::Done;
    if (!commands.empty()) outcome = runCommandLine(commands);
    else if (peekWord(first) && first == "uci") runUciSession();
    else runXboardSession();
    setThreadCount(1);
    hashRelease();
    closeEngineLog();
    // A command line whose output could not be written has failed too.
    std::cout.flush();
    if (!commands.empty() && outcome != CommandOutcome::Failed && !std::cout) {
        std::cerr << "quib: cannot write the output" << std::endl;
        outcome = CommandOutcome::Failed;
    }
    return outcome == CommandOutcome::Failed ? EXIT_COMMAND_FAILED : 0;
}
