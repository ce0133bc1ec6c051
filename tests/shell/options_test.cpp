/*
 * Drives the engine's settings from both sides, the text of quib.ini through readConfiguration and
 * protocol options through setOption, and checks what each input leaves in the global `settings`.
 * Most tests also compare the exact text given back: log lines for the ini, or an answer in the
 * UCI or xboard form. declareOptions is checked against the same settings, since it prints their
 * current values. Because `settings` is shared by the whole program, a test has to look at it
 * while its ConfigRun is still alive, and the rows of some tables build on the value left by the
 * row before.
 */
#include "shell/options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "eval/nnue.h"
#include "helpers.h"
#include "search/strength.h"
#include "search/tt.h"
#include "util/log.h"
#include "util/settings.h"

namespace {

// Runs the configuration reader on a text, with the log in a scratch file;
// restores the defaults afterwards.
struct ConfigRun {
    TempDir dir;
    std::string log;
    int result;

    // The log is opened before the reading, so that the reader's lines land in it, and closed
    // before it is read back. The path is given here directly, so `log` is filled whatever a
    // "logfile" key in the text says.
    explicit ConfigRun(const std::string& ini) {
        writeFile(dir / "quib.ini", ini);
        openEngineLog((dir / "quib.log").c_str());
        result = readConfiguration((dir / "quib.ini").c_str());
        closeEngineLog();
        log = readFile(dir / "quib.log");
    }
    // Puts back the built-in defaults, not the values from before the run: a setting changed by
    // hand before a ConfigRun is lost when it ends.
    ~ConfigRun() { mutableSettings() = Settings{}; }
};

}  // namespace

TEST(Configuration, KeysAndLogLines) {
    // Ten lines give eight log lines, as the comment and the blank line leave none. In " hash 5"
    // the leading space ends an empty key, so "hash" is taken as the parameter and the size stays
    // 24. The last line has no newline and is still read.
    ConfigRun run(
        "book quib.bk\n"
        "hash 24\n"
        "bkwidth 3x\n"
        "bklearn 12\n"
        "smilieval Off\n"
        "flavor OLD\n"
        "// hash 99\n"
        "\n"
        " hash 5\n"
        "colour blue");
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(settings.bookFileName, "quib.bk");
    EXPECT_EQ(settings.hashMegabytes, 24);
    // Characters are taken as digits without a check: "3x" gives 3 * 10 + ('x' - '0') = 30 + 72 =
    // 102.
    EXPECT_EQ(settings.bkwidth, 102);
    EXPECT_EQ(settings.bklearn, 12);
    // "Off" and "OLD" are logged but change nothing, because the ini values are matched with their
    // case; the next test has the lower-case forms that act.
    EXPECT_EQ(settings.smilieval, 1);
    EXPECT_EQ(settings.flavor, FLAVOUR_DEFAULT);
    EXPECT_EQ(run.log,
              "INI: Book file: (quib.bk)\n"
              "INI: Hash size: (24)\n"
              "INI: Book width: (3x)\n"
              "INI: Book learning: (12)\n"
              "INI: Smilieval is: (Off)\n"
              "INI: Flavor set to: (OLD)\n"
              "INI: Unrecognized command:  with parameter (if any): (hash)\n"
              "INI: Unrecognized command: colour with parameter (if any): (blue)\n");
}

TEST(Configuration, RepeatedKeysLastWinsAndExactValuesAct) {
    // The first two lines end in \r\n, and the log expected below shows no \r inside the
    // parentheses.
    ConfigRun run("hash 16\r\nhash 1\r\nsmilieval off\nflavor old\nbkwidth\n");
    EXPECT_EQ(settings.hashMegabytes, 1);
    EXPECT_EQ(settings.smilieval, 0);
    EXPECT_EQ(settings.flavor, FLAVOUR_OLD);
    // A key without a parameter gets the key word itself as its parameter, which is why the log
    // shows (bkwidth) and the value is the number made from those letters.
    EXPECT_EQ(settings.bkwidth, numberOf("bkwidth"));
    EXPECT_EQ(run.log,
              "INI: Hash size: (16)\nINI: Hash size: (1)\nINI: Smilieval is: (off)\n"
              "INI: Flavor set to: (old)\nINI: Book width: (bkwidth)\n");
}

TEST(Configuration, EmptyAndMissingFiles) {
    {
        ConfigRun run("");
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.log, "");
    }
    // A bare TempDir, because ConfigRun would write the file that has to be missing here.
    TempDir dir;
    EXPECT_EQ(readConfiguration((dir / "quib.ini").c_str()), 1);
    // A failed reading must not leave a new, empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "quib.ini"));
    // On Linux a folder can be opened for reading like a file, so a successful open alone does not
    // prove there is a configuration.
    std::filesystem::create_directory(dir / "quib.ini");  // a folder is no configuration
    EXPECT_EQ(readConfiguration((dir / "quib.ini").c_str()), 1);
}

TEST(Configuration, LongLinesAreReadWhole) {
    std::string name(500, 'b');
    ConfigRun run("book " + name);
    EXPECT_EQ(settings.bookFileName, name);
}

TEST(Configuration, NewerKeysAreHeldToTheirRange) {
    ConfigRun run("multipv 500\nmoveoverhead -3\nownbook true\nstyle modern\nflavor nonsense\n");
    EXPECT_EQ(settings.multiPV, MAX_PV_LINES);
    EXPECT_EQ(settings.moveOverhead, 0);
    EXPECT_TRUE(settings.ownBook);
    EXPECT_EQ(settings.style, STYLE_MODERN);
    EXPECT_EQ(settings.flavor, FLAVOUR_DEFAULT);
    // The log repeats the values as written, 500 and -3, not the ones they were held to.
    EXPECT_EQ(run.log,
              "INI: MultiPV: (500)\nINI: Move overhead: (-3)\nINI: Own book: (true)\n"
              "INI: Style set to: (modern)\nINI: Flavor set to: (nonsense)\n");
}

// One table serves both protocols: the same setting is declared in each
// protocol's form, and a refused value leaves it as it was.
TEST(Options, DeclaredInEachProtocolsForm) {
    SettingsGuard guard;
    // Values other than the defaults, so that the lines below prove the current setting is
    // declared: "default 40" for UCI, and for xboard "-spin 40" and the star before modern.
    mutableSettings().bkwidth = 40;
    mutableSettings().style = STYLE_MODERN;
    std::ostringstream uci, xboard;
    declareOptions(Protocol::Uci, uci);
    declareOptions(Protocol::Xboard, xboard);
    for (const char* line : {"option name Book Width type spin default 40 min 1 max 32767\n",
                             "option name Style type combo default modern var classic var modern\n",
                             "option name BookFile type string default <empty>\n",
                             "option name Book Learning type spin default 30 min 0 max 1000\n",
                             "option name Clear Hash type button\n", "option name OwnBook type check default false\n"})
        EXPECT_NE(uci.str().find(line), std::string::npos) << line;
    for (const char* line :
         {"feature option=\"Book Width -spin 40 1 32767\"\n", "feature option=\"Style -combo classic /// *modern\"\n",
          "feature option=\"Book File -file <empty>\"\n"})
        EXPECT_NE(xboard.str().find(line), std::string::npos) << line;
    EXPECT_EQ(xboard.str().find("Hash"), std::string::npos);  // xboard sizes the table with "memory"
}

TEST(Options, RefusedValuesLeaveTheSetting) {
    SettingsGuard guard;
    // The rows run in order on one set of settings: the first sets the width to 12, which the
    // refusals after it report as kept. UCI matches names and choices in any case ("book width",
    // "MODERN"), while xboard needs them exact, so "style" is unknown and "Old" is refused.
    struct {
        Protocol protocol;
        const char* name;
        const char* value;
        bool set;
        const char* said;
    } cases[] = {
        {Protocol::Uci, "book width", "12", true, ""},
        {Protocol::Uci, "Book Width", "0", false,
         "info string Book Width: 0 is out of range 1 to 32767; it stays 12\n"},
        {Protocol::Uci, "Book Width", "12x", false, "info string Book Width: 12x is not a number; it stays 12\n"},
        {Protocol::Uci, "Book Width", "", false, "info string Book Width: no value is not a number; it stays 12\n"},
        {Protocol::Uci, "Style", "MODERN", true, ""},
        {Protocol::Uci, "Style", "fancy", false,
         "info string Style: fancy is not one of classic, modern; it stays modern\n"},
        {Protocol::Uci, "OwnBook", "yes", false, "info string OwnBook: yes is not true or false; it stays false\n"},
        {Protocol::Uci, "Nonsense", "1", false, "info string unknown option Nonsense\n"},
        {Protocol::Xboard, "Book Width", "99999", false, "Error (out of range 1 to 32767): Book Width=99999\n"},
        {Protocol::Xboard, "Style", "modern", true, ""},
        {Protocol::Xboard, "style", "classic", false, "Error (unknown option): style\n"},
        {Protocol::Xboard, "Evaluation", "Old", false,
         "Error (not one of classic, older, fitted, nnue): Evaluation=Old\n"},
        {Protocol::Xboard, "Hash", "64", false, "Error (unknown option): Hash\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        // A new capture for each row, so that `said` is compared with the whole answer; an
        // accepted value must print nothing.
        CapturedOutput out;
        EXPECT_EQ(setOption(c.protocol, c.name, c.value), c.set);
        EXPECT_EQ(out.text.str(), c.said);
    }
    EXPECT_EQ(settings.bkwidth, 12);
    EXPECT_EQ(settings.style, STYLE_MODERN);
    EXPECT_FALSE(settings.ownBook);
}

// The evaluations' choices are no words of UCI's "option" line, and their
// earlier names still read, from the interfaces and from quib.ini.
TEST(Options, ChoiceNamesAndTheirFormerNames) {
    SettingsGuard guard;
    std::ostringstream uci;
    declareOptions(Protocol::Uci, uci);
    EXPECT_NE(uci.str().find("option name Evaluation type combo default classic var classic var older var fitted "
                             "var nnue\n"),
              std::string::npos);
    std::istringstream lines(uci.str());
    for (std::string line; std::getline(lines, line);) {
        // Steps on by one character only, since the space that ends one choice also begins the
        // next " var ".
        for (size_t at = line.find(" var "); at != std::string::npos; at = line.find(" var ", at + 1)) {
            // The choice starts 5 characters on, after " var ", and runs to the next space. For
            // the last one find gives npos, and the huge length that results is cut by substr at
            // the end of the line.
            std::string choice = line.substr(at + 5, line.find(' ', at + 5) - at - 5);
            // An interface splitting the line at these words would misread a choice of the same
            // name, which is why "default" is accepted below but not declared.
            for (const char* keyword : {"name", "type", "default", "min", "max", "var"})
                EXPECT_NE(choice, keyword) << line;
        }
    }
    struct {
        Protocol protocol;
        const char* value;
        int32_t flavour;
    } cases[] = {
        {Protocol::Uci, "older", FLAVOUR_OLD},     {Protocol::Uci, "Fitted", FLAVOUR_FITTED},
        {Protocol::Xboard, "nnue", FLAVOUR_NNUE},  {Protocol::Xboard, "classic", FLAVOUR_DEFAULT},
        {Protocol::Uci, "modern", FLAVOUR_FITTED}, {Protocol::Uci, "default", FLAVOUR_DEFAULT},
        {Protocol::Xboard, "old", FLAVOUR_OLD},
    };
    // Neighbouring rows expect different flavours, so a value that was accepted but not stored
    // would show.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_TRUE(setOption(c.protocol, "Evaluation", c.value));
        EXPECT_EQ(settings.flavor, c.flavour);
    }
    // The first pair fixes the element type, and the bare braces after it rely on that.
    for (const auto& [line, flavour] : {std::pair{"flavor fitted\n", FLAVOUR_FITTED},
                                        {"flavor modern\n", FLAVOUR_FITTED},
                                        {"flavor older\n", FLAVOUR_OLD},
                                        {"flavor nnue\n", FLAVOUR_NNUE}}) {
        ConfigRun run(line);
        EXPECT_EQ(settings.flavor, flavour) << line;
    }
}

// A level beyond the range is held to it with a note, from an interface or
// from quib.ini, never refused or taken silently.
TEST(Options, LevelsBeyondTheRangeAreHeldToIt) {
    SettingsGuard guard;
    // The upper end follows MAX_PLAYING_ELO, while 1350 is written out and must be changed here if
    // MIN_PLAYING_ELO moves.
    std::string top = std::to_string(MAX_PLAYING_ELO), range = "1350 to " + top;
    // Only numbers are held to the range; "high" is refused and keeps the 1500 of the row before
    // it.
    struct {
        Protocol protocol;
        const char* name;
        const char* value;
        int32_t elo;
        std::string said;
    } cases[] = {
        {Protocol::Uci, "UCI_Elo", "9999", MAX_PLAYING_ELO,
         "info string UCI_Elo: 9999 is out of range " + range + "; it is set to " + top + "\n"},
        {Protocol::Xboard, "Elo", "1000", MIN_PLAYING_ELO,
         "telluser (Quib) Elo: 1000 is out of range " + range + "; it is set to 1350\n"},
        {Protocol::Uci, "UCI_Elo", "1500", 1500, ""},
        {Protocol::Uci, "UCI_Elo", "high", 1500, "info string UCI_Elo: high is not a number; it stays 1500\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CapturedOutput out;
        setOption(c.protocol, c.name, c.value);
        EXPECT_EQ(settings.elo, c.elo);
        EXPECT_EQ(out.str(), c.said);
    }
    // Must stand before the ConfigRun, whose constructor already prints the note. A note from the
    // ini takes the telluser form and names the key as the file spells it.
    CapturedOutput out;
    ConfigRun run("elo 9999\n");
    EXPECT_EQ(settings.elo, MAX_PLAYING_ELO);
    EXPECT_EQ(out.str(), "telluser (Quib) elo: 9999 is out of range " + range + "; it is set to " + top + "\n");
}

// The log file: the ini names one, or "<empty>" for none.
TEST(Configuration, LogFile) {
    EXPECT_EQ(Settings{}.logFileName, "quib.log");
    // The settings for UCI start without a log file, unlike the plain defaults.
    EXPECT_EQ(uciSettings().logFileName, "");
    {
        ConfigRun run("logfile other.log\n");
        EXPECT_EQ(settings.logFileName, "other.log");
    }
    ConfigRun run("logfile <empty>\n");
    EXPECT_EQ(settings.logFileName, "");
    EXPECT_EQ(run.log, "INI: Log file: (<empty>)\n");
}

TEST(Options, ChangesSetOffTheirAction) {
    SettingsGuard guard;
    // The table starts at the size for 1, so the size for 2 below can only come from the option.
    TableGuard table(hashEntriesFor(1));
    CapturedOutput out;
    EXPECT_TRUE(setOption(Protocol::Uci, "Hash", "2"));
    EXPECT_EQ(hashTableSize, hashEntriesFor(2));
    // A book that cannot be opened is reported, yet the option counts as set and keeps the name.
    EXPECT_TRUE(setOption(Protocol::Uci, "BookFile", "no-such-book.bk"));
    EXPECT_EQ(settings.bookFileName, "no-such-book.bk");
    EXPECT_NE(out.text.str().find("OK, I can't open that opening book file: no-such-book.bk"), std::string::npos);
    EXPECT_TRUE(setOption(Protocol::Xboard, "Book File", "<none>"));  // the empty name of xboard's older dialog
    EXPECT_EQ(settings.bookFileName, "");
}

// A network file that is refused is answered in the protocol's form; the
// network in use stays, and so does the file the option names.
TEST(Options, RefusedNetworkFileKeepsTheNetworkInUse) {
    SettingsGuard guard;
    TempDir dir;
    // The test files are made from the network in use, so the whole copy is sure to fit this build
    // and the other fails only for its two missing bytes.
    std::vector<uint8_t> bytes = nnue::serializeNetwork(nnue::activeNetwork());
    writeFile(dir / "good.nnue", std::string(bytes.begin(), bytes.end()));
    writeFile(dir / "short.nnue", std::string(bytes.begin(), bytes.end() - 2));
    std::string good = (dir / "good.nnue").string(), bad = (dir / "short.nnue").string();
    EXPECT_TRUE(setOption(Protocol::Uci, "EvalFile", good));
    EXPECT_EQ(settings.evalFileName, good);
    {
        CapturedOutput out;
        setOption(Protocol::Xboard, "EvalFile", bad);
        // rfind from position 0 can match only at the very start, so this checks the beginning of
        // the message and leaves its ending free.
        EXPECT_EQ(out.str().rfind("tellusererror (Quib) the network file " + bad + " is refused: wrong length", 0), 0u)
            << out.str();
    }
    EXPECT_EQ(settings.evalFileName, good);
    // Comes last, because the refusal above needs a file name that it can be seen to keep.
    EXPECT_TRUE(setOption(Protocol::Uci, "EvalFile", "<empty>"));
    EXPECT_EQ(settings.evalFileName, "");
}
