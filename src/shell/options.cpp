#include "shell/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <vector>

#include "book/book.h"
#include "book/polyglot.h"
#include "eval/nnue.h"
#include "search/strength.h"
#include "search/tablebase.h"
#include "search/threads.h"
#include "search/tt.h"
#include "search/tunable.h"
#include "util/log.h"
#include "util/messages.h"
#include "util/settings.h"

namespace {

enum class OptionType : uint8_t { Spin, Check, Combo, String, Button };

struct Choice {
    const char* name;
    int32_t value;
};

// One setting as the interfaces and quib.ini name it. A number setting
// (spin, combo) lives in `number`, a check in `flag`, a text in `text`.
struct Option {
    const char* uciName = nullptr;     // null: not a UCI option
    const char* xboardName = nullptr;  // null: not in xboard's engine dialog
    const char* iniKey = nullptr;      // null: quib.ini does not set it
    const char* iniLabel = nullptr;    // the log's name for the ini line
    OptionType type = OptionType::Spin;
    int32_t min = 0, max = 0;
    std::span<const Choice> choices = {};
    std::span<const Choice> formerNames = {};  // choices' earlier names, still read
    int32_t Settings::*number = nullptr;
    int32_t* tunable = nullptr;  // a spin that sets a tunable search constant (the tuning build's) instead
    bool Settings::*flag = nullptr;
    std::string Settings::*text = nullptr;
    // The keys quib.ini has always had take any number the digit rule
    // gives, unchecked (their readers hold it to what they can use); newer
    // keys are held to the option's range.
    bool iniUnchecked = false;
    bool fileName = false;        // a text that names a file
    bool iniTakesEffect = false;  // the ini's value sets off onChange at once (the others are read at start-up)
    bool iniEmptyText = false;    // the ini's "<empty>" means no text, as the interfaces' does
    // A number out of range is held to it, with a note that says so, rather
    // than refused: the nearest value is what the user asked for.
    bool heldToRange = false;
    void (*onChange)() = nullptr;
};

constexpr int32_t MAX_HASH_MB = 65536;
constexpr int32_t MAX_LEARNING = 1000;  // the learning amount's largest value as an option
constexpr int32_t MAX_TB_PROBE_DEPTH = 100;
constexpr int32_t MAX_TB_MEN = 7;  // the largest Syzygy tables there are
constexpr const char* EMPTY_TEXT = "<empty>";
constexpr const char* OLD_EMPTY_TEXT = "<none>";  // what xboard's dialog once showed for no file

// The evaluations' names are no words of UCI's "option" line (an interface
// reads "default" there as the start of the default). quib.ini files and
// interfaces keep the earlier names, which still read.
constexpr Choice FlavourChoices[] = {
    {"classic", FLAVOUR_DEFAULT}, {"older", FLAVOUR_OLD}, {"fitted", FLAVOUR_FITTED}, {"nnue", FLAVOUR_NNUE}};
constexpr Choice FormerFlavourNames[] = {
    {"default", FLAVOUR_DEFAULT}, {"old", FLAVOUR_OLD}, {"modern", FLAVOUR_FITTED}};
constexpr Choice StyleChoices[] = {{"classic", STYLE_CLASSIC}, {"modern", STYLE_MODERN}};
constexpr Choice SmilievalChoices[] = {{"off", 0}};  // any other value leaves it alone

void resizeTable() { hashInit(hashEntriesFor(settings.hashMegabytes)); }
void makeThreads() { setThreadCount(settings.threads); }
void loadBook() { LoadBook(settings.bookFileName); }
// A session names each faulty table folder once, however often the
// interface sends it (xboard sends its folder at every game).
TablebaseReports tablebaseReports;
void loadTables() { loadTablebases(settings.syzygyPath, tablebaseReports); }

// A log file that cannot be written is said, and the option shows none.
void reopenLog() {
    if (settings.logFileName.empty()) return closeEngineLog();
    if (openEngineLog(settings.logFileName.c_str())) return;
    tellUser(MessageKind::Error, "Could not write the log file " + settings.logFileName);
    mutableSettings().logFileName.clear();
}

// A refused network file leaves the network in use, and the option shows
// the file that network came from.
void loadNetwork() {
    static std::string inUse;  // empty: the built-in network
    if (nnue::loadNetworkFile(settings.evalFileName)) inUse = settings.evalFileName;
    else mutableSettings().evalFileName = inUse;
}

// In the order the interfaces list them; the tuning build's tunable
// constants follow (options()).
const Option FixedOptions[] = {
    {.uciName = "Hash",
     .iniKey = "hash",
     .iniLabel = "Hash size",
     .min = 1,
     .max = MAX_HASH_MB,
     .number = &Settings::hashMegabytes,
     .iniUnchecked = true,
     .onChange = resizeTable},
    {.uciName = "Threads",
     .iniKey = "threads",
     .iniLabel = "Threads",
     .min = 1,
     .max = MAX_SEARCH_THREADS,
     .number = &Settings::threads,
     .iniUnchecked = true,
     .onChange = makeThreads},
    {.uciName = "Clear Hash", .type = OptionType::Button, .onChange = hashClear},
    {.uciName = "Ponder", .type = OptionType::Check, .flag = &Settings::ponder},
    {.uciName = "OwnBook",
     .iniKey = "ownbook",
     .iniLabel = "Own book",
     .type = OptionType::Check,
     .flag = &Settings::ownBook},
    {.uciName = "BookFile",
     .xboardName = "Book File",
     .iniKey = "book",
     .iniLabel = "Book file",
     .type = OptionType::String,
     .text = &Settings::bookFileName,
     .fileName = true,
     .onChange = loadBook},
    {.uciName = "Book Width",
     .xboardName = "Book Width",
     .iniKey = "bkwidth",
     .iniLabel = "Book width",
     .min = 1,
     .max = MAX_BOOK_RANDOM,
     .number = &Settings::bkwidth,
     .iniUnchecked = true},
    {.uciName = "Book Variety",
     .xboardName = "Book Variety",
     .iniKey = "bookvariety",
     .iniLabel = "Book variety",
     .min = 0,
     .max = MAX_BOOK_VARIETY,
     .number = &Settings::bookVariety,
     .iniUnchecked = true},
    {.uciName = "Book Learning",
     .xboardName = "Book Learning",
     .iniKey = "bklearn",
     .iniLabel = "Book learning",
     .min = 0,
     .max = MAX_LEARNING,
     .number = &Settings::bklearn,
     .iniUnchecked = true},
    {.uciName = "Evaluation",
     .xboardName = "Evaluation",
     .iniKey = "flavor",
     .iniLabel = "Flavor set to",
     .type = OptionType::Combo,
     .choices = FlavourChoices,
     .formerNames = FormerFlavourNames,
     .number = &Settings::flavor},
    {.uciName = "EvalFile",
     .xboardName = "EvalFile",
     .iniKey = "evalfile",
     .iniLabel = "Network file",
     .type = OptionType::String,
     .text = &Settings::evalFileName,
     .fileName = true,
     .iniTakesEffect = true,
     .onChange = loadNetwork},
    {.uciName = "Style",
     .xboardName = "Style",
     .iniKey = "style",
     .iniLabel = "Style set to",
     .type = OptionType::Combo,
     .choices = StyleChoices,
     .number = &Settings::style},
    {.uciName = "Move Overhead",
     .xboardName = "Move Overhead",
     .iniKey = "moveoverhead",
     .iniLabel = "Move overhead",
     .min = 0,
     .max = MAX_MOVE_OVERHEAD,
     .number = &Settings::moveOverhead},
    {.uciName = "MultiPV",
     .xboardName = "MultiPV",
     .iniKey = "multipv",
     .iniLabel = "MultiPV",
     .min = 1,
     .max = MAX_PV_LINES,
     .number = &Settings::multiPV},
    {.uciName = "UCI_Chess960", .type = OptionType::Check, .flag = &Settings::chess960},
    {.uciName = "SyzygyPath",
     .iniKey = "syzygypath",
     .iniLabel = "Syzygy path",
     .type = OptionType::String,
     .text = &Settings::syzygyPath,
     .onChange = loadTables},
    {.uciName = "SyzygyProbeDepth", .min = 1, .max = MAX_TB_PROBE_DEPTH, .number = &Settings::syzygyProbeDepth},
    {.uciName = "SyzygyProbeLimit",
     .min = 0,
     .max = MAX_TB_MEN,
     .number = &Settings::syzygyProbeLimit,
     .onChange = limitTablebaseMen},
    {.uciName = "Syzygy50MoveRule", .type = OptionType::Check, .flag = &Settings::syzygy50MoveRule},
    {.uciName = "UCI_LimitStrength",
     .xboardName = "Limit Strength",
     .iniKey = "limitstrength",
     .iniLabel = "Limit strength",
     .type = OptionType::Check,
     .flag = &Settings::limitStrength},
    {.uciName = "UCI_Elo",
     .xboardName = "Elo",
     .iniKey = "elo",
     .iniLabel = "Elo",
     .min = MIN_PLAYING_ELO,
     .max = MAX_PLAYING_ELO,
     .number = &Settings::elo,
     .heldToRange = true},
    {.uciName = "UCI_ShowWDL",
     .iniKey = "showwdl",
     .iniLabel = "Show WDL",
     .type = OptionType::Check,
     .flag = &Settings::showWdl},
    {.uciName = "Debug Log File",
     .xboardName = "Log File",
     .iniKey = "logfile",
     .iniLabel = "Log file",
     .type = OptionType::String,
     .text = &Settings::logFileName,
     .fileName = true,
     .iniEmptyText = true,
     .onChange = reopenLog},
    {.iniKey = "smilieval",
     .iniLabel = "Smilieval is",
     .type = OptionType::Combo,
     .choices = SmilievalChoices,
     .number = &Settings::smilieval},
};

// Every option: the fixed ones, then in the tuning build a spin for each
// tunable constant, by its name and range (UCI only).
const std::vector<Option>& options() {
    static const std::vector<Option> all = [] {
        std::vector<Option> list(std::begin(FixedOptions), std::end(FixedOptions));
        for (const tunable::Tunable& t : tunable::Tunables)
            if (t.current)
                list.push_back(Option{.uciName = t.name,
                                      .min = t.min,
                                      .max = t.max,
                                      .tunable = t.current,
                                      .onChange = tunable::tunablesChanged});
        return list;
    }();
    return all;
}

// The number a spin or combo option holds.
int32_t& numberIn(const Option& o) { return o.tunable ? *o.tunable : mutableSettings().*o.number; }

const char* nameIn(const Option& o, Protocol protocol) { return protocol == Protocol::Uci ? o.uciName : o.xboardName; }

bool sameText(std::string_view a, std::string_view b, bool anyCase) {
    if (!anyCase) return a == b;
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

const Choice* choiceNamed(const Option& o, std::string_view name, bool anyCase) {
    for (std::span<const Choice> names : {o.choices, o.formerNames})
        for (const Choice& c : names)
            if (sameText(c.name, name, anyCase)) return &c;
    return nullptr;
}

// The note for a number held to the option's range.
std::string heldToRangeNote(std::string_view name, int64_t asked, const Option& o, int32_t set) {
    return std::string(name) + ": " + std::to_string(asked) + " is out of range " + std::to_string(o.min) + " to " +
           std::to_string(o.max) + "; it is set to " + std::to_string(set);
}

// The option's value as the interfaces show it: a number held to the
// option's range, the current choice's name, a text or "<empty>".
std::string shownValue(const Option& o, Protocol protocol) {
    const Settings& s = settings;
    switch (o.type) {
        case OptionType::Spin: return std::to_string(std::clamp(numberIn(o), o.min, o.max));
        case OptionType::Check:
            return protocol == Protocol::Uci ? (s.*o.flag ? "true" : "false") : (s.*o.flag ? "1" : "0");
        case OptionType::Combo:
            for (const Choice& c : o.choices)
                if (c.value == s.*o.number) return c.name;
            return o.choices.front().name;
        case OptionType::String: return (s.*o.text).empty() ? EMPTY_TEXT : s.*o.text;
        case OptionType::Button: break;
    }
    return "";
}

void declareUci(const Option& o, std::ostream& out) {
    static constexpr const char* TypeNames[] = {"spin", "check", "combo", "string", "button"};
    out << "option name " << o.uciName << " type " << TypeNames[static_cast<int>(o.type)];
    if (o.type != OptionType::Button) out << " default " << shownValue(o, Protocol::Uci);
    if (o.type == OptionType::Spin) out << " min " << o.min << " max " << o.max;
    for (const Choice& c : o.choices) out << " var " << c.name;
    out << "\n";
}

// xboard's combo: the choices separated by " /// ", the current one starred.
void declareXboard(const Option& o, std::ostream& out) {
    static constexpr const char* TypeNames[] = {"-spin", "-check", "-combo", "-string", "-button"};
    out << "feature option=\"" << o.xboardName << " " << (o.fileName ? "-file" : TypeNames[static_cast<int>(o.type)]);
    std::string current = shownValue(o, Protocol::Xboard);
    if (o.type == OptionType::Combo) {
        for (size_t i = 0; i < o.choices.size(); ++i)
            out << (i > 0 ? " /// " : " ") << (current == o.choices[i].name ? "*" : "") << o.choices[i].name;
    } else if (o.type != OptionType::Button) {
        out << " " << current;
    }
    if (o.type == OptionType::Spin) out << " " << o.min << " " << o.max;
    out << "\"\n";
}

// A whole decimal number (an optional sign, then digits and nothing else).
bool parseNumber(std::string_view text, int64_t& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

// Why a value was refused, for the protocol's message; empty when it was
// set. `setValue` sets it when it is good.
std::string refusalOrSet(const Option& o, Protocol protocol, std::string_view value) {
    Settings& s = mutableSettings();
    bool uci = protocol == Protocol::Uci;
    switch (o.type) {
        case OptionType::Spin: {
            int64_t number;
            if (!parseNumber(value, number)) return "not a number";
            bool inRange = number >= o.min && number <= o.max;
            if (!inRange && !o.heldToRange)
                return "out of range " + std::to_string(o.min) + " to " + std::to_string(o.max);
            numberIn(o) = static_cast<int32_t>(std::clamp<int64_t>(number, o.min, o.max));
            if (inRange) return "";
            std::string note = heldToRangeNote(nameIn(o, protocol), number, o, numberIn(o));
            if (uci) {
                std::cout << "info string " << note;
                endLine(std::cout);
            } else {
                writeXboardMessage(MessageKind::Note, note);
            }
            return "";
        }
        case OptionType::Check: {
            const char* on = uci ? "true" : "1";
            const char* off = uci ? "false" : "0";
            if (!sameText(value, on, uci) && !sameText(value, off, uci)) return std::string("not ") + on + " or " + off;
            s.*o.flag = sameText(value, on, uci);
            return "";
        }
        case OptionType::Combo: {
            const Choice* choice = choiceNamed(o, value, uci);
            if (!choice) {
                std::string names;
                for (const Choice& c : o.choices) names += (names.empty() ? "" : ", ") + std::string(c.name);
                return "not one of " + names;
            }
            s.*o.number = choice->value;
            return "";
        }
        case OptionType::String:
            s.*o.text = value == EMPTY_TEXT || value == OLD_EMPTY_TEXT ? "" : std::string(value);
            return "";
        case OptionType::Button: return "";
    }
    return "";
}

void sayRefusal(Protocol protocol, std::string_view name, std::string_view value, const std::string& reason,
                const std::string& current) {
    if (protocol == Protocol::Uci) {
        std::cout << "info string " << name << ": " << (value.empty() ? "no value" : value) << " is " << reason
                  << "; it stays " << current;
    } else {
        std::cout << "Error (" << reason << "): " << name << "=" << value;
    }
    endLine(std::cout);
}

// The ini's value for an option: numbers by the digit rule, a choice only
// by its exact name, a check by true/false (or on/off, 1/0), a text as it
// stands. A value that is none of these leaves the setting alone.
void setFromIni(const Option& o, const std::string& value) {
    Settings& s = mutableSettings();
    switch (o.type) {
        case OptionType::Spin: {
            int32_t number = numberOf(value);
            numberIn(o) = o.iniUnchecked ? number : std::clamp(number, o.min, o.max);
            if (o.heldToRange && numberIn(o) != number)
                tellUser(MessageKind::Note, heldToRangeNote(o.iniKey, number, o, numberIn(o)));
            break;
        }
        case OptionType::Check:
            if (value == "true" || value == "on" || value == "1") s.*o.flag = true;
            if (value == "false" || value == "off" || value == "0") s.*o.flag = false;
            break;
        case OptionType::Combo:
            if (const Choice* choice = choiceNamed(o, value, false)) s.*o.number = choice->value;
            break;
        case OptionType::String: s.*o.text = o.iniEmptyText && value == EMPTY_TEXT ? "" : value; break;
        case OptionType::Button: break;
    }
}

void applyIniLine(const std::string& key, const std::string& value) {
    for (const Option& o : options()) {
        if (!o.iniKey || key != o.iniKey) continue;
        EngineLog << "INI: " << o.iniLabel << ": (" << value << ")\n";
        setFromIni(o, value);
        if (o.iniTakesEffect && o.onChange) o.onChange();
        return;
    }
    EngineLog << "INI: Unrecognized command: " << key << " with parameter (if any): (" << value << ")\n";
}

}  // namespace

void declareOptions(Protocol protocol, std::ostream& out) {
    for (const Option& o : options()) {
        if (!nameIn(o, protocol)) continue;
        if (protocol == Protocol::Uci) declareUci(o, out);
        else declareXboard(o, out);
    }
}

bool setOption(Protocol protocol, std::string_view name, std::string_view value) {
    bool uci = protocol == Protocol::Uci;
    for (const Option& o : options()) {
        const char* own = nameIn(o, protocol);
        if (!own || !sameText(own, name, uci)) continue;
        std::string current = shownValue(o, protocol);
        std::string reason = refusalOrSet(o, protocol, value);
        if (!reason.empty()) {
            sayRefusal(protocol, own, value, reason, current);
            return false;
        }
        if (o.onChange) o.onChange();
        return true;
    }
    if (uci) std::cout << "info string unknown option " << name;
    else std::cout << "Error (unknown option): " << name;
    endLine(std::cout);
    return false;
}

void setTablebasePath(std::string_view paths) {
    mutableSettings().syzygyPath = paths == EMPTY_TEXT ? "" : std::string(paths);
    loadTables();
}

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
        applyIniLine(nthWord(line, 1), nthWord(line, 2));
    }
    return 0;
}
