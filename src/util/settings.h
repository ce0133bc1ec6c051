// The engine's settings, and the text rules quib.ini is read by.
//
// Every layer reads the settings through `settings`; only the shell writes
// them (mutableSettings), from quib.ini at start-up and from the
// interfaces' options between searches. Which setting each option and ini
// key names, its range and what a change sets off, is the option table's
// business (shell/options.h).
//
// quib.ini's numbers follow the digit rule of numberOf, which rejects
// nothing; its lines are split into words by nthWord.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The evaluation flavours "flavor" chooses between.
constexpr int32_t FLAVOUR_DEFAULT = 1;
constexpr int32_t FLAVOUR_OLD = 2;
constexpr int32_t FLAVOUR_FITTED = 3;  // tapered terms with weights fitted to game results
constexpr int32_t FLAVOUR_NNUE = 4;    // the evaluation network (eval/nnue.h)

// The styles "style" chooses between: classic plays, times and searches as
// the engine always has; modern uses the time manager for every clock.
constexpr int32_t STYLE_CLASSIC = 0;
constexpr int32_t STYLE_MODERN = 1;

// The time kept back for a move's way to the interface, unless an option
// says otherwise.
constexpr int32_t DEFAULT_MOVE_OVERHEAD = 50;

// The largest values the interfaces' options accept.
constexpr int32_t MAX_MOVE_OVERHEAD = 5000;  // milliseconds
constexpr int32_t MAX_PV_LINES = 64;

struct Settings {
    std::string bookFileName;   // empty: no book
    int32_t hashMegabytes = 0;  // the "hash" value; below 1 (or no line) the default size
    int32_t bkwidth = 30;
    int32_t bklearn = 30;
    int32_t bookVariety = 100;  // Polyglot books: 0 always the heaviest move, 100 in proportion to the weights
    int32_t smilieval = 1;
    int32_t flavor = FLAVOUR_DEFAULT;  // one of the four FLAVOUR_ values above
    std::string evalFileName;          // the network file; empty: the one built in
    int32_t style = STYLE_CLASSIC;
    int32_t threads = 1;  // search threads: the main one and threads - 1 helpers

    int32_t multiPV = 1;                           // best root lines an analysis (or UCI search) reports
    int32_t moveOverhead = DEFAULT_MOVE_OVERHEAD;  // milliseconds a move takes to reach the interface
    bool ownBook = false;                          // UCI: play from the book (interfaces bring their own)
    bool ponder = false;                           // UCI: the interface may send "go ponder"
    bool chess960 = false;                         // UCI: positions castle by the Chess960 rules

    // Syzygy endgame tables: the folders (separated by ':'; empty: no
    // tables), the least depth a search node probes at, the most men probed,
    // and whether a win beyond the fifty-move rule counts as a draw.
    std::string syzygyPath;
    int32_t syzygyProbeDepth = 1;
    int32_t syzygyProbeLimit = 7;
    bool syzygy50MoveRule = true;

    // A chosen playing strength (search/strength.h holds the range), and
    // UCI's win/draw/loss chances on every scored info line.
    bool limitStrength = false;
    int32_t elo = 1350;
    bool showWdl = false;

    std::string logFileName = "quib.log";  // the log file; empty: no log
};

// The table size a UCI session starts with, as the shipped play/quib.ini asks.
constexpr int32_t UCI_HASH_MB = 64;

// The settings a UCI session (and the command line, which speaks UCI)
// starts from before quib.ini is read: the strongest the engine ships (the
// modern style, the network, a 64 MB table) and no log file, since an
// interface may start the engine in any folder and expects nothing to be
// written there. An xboard session starts from the Settings defaults above,
// the engine's classic ones.
Settings uciSettings();

extern const Settings& settings;

// The settings for writing: the shell's alone (and the tests').
Settings& mutableSettings();

// The n-th word (from 1) of a text whose words are separated by single
// spaces; the last word when there are fewer than n.
std::string nthWord(std::string_view text, int n);

// The digit rule: value = value * 10 + (character code - 48) for every
// character; an empty text gives 0. A value beyond the 32-bit range is held
// at its end (2147483648 reads as 2147483647), never wrapped round.
int32_t numberOf(std::string_view text);
