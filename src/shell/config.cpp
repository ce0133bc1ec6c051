/*
 * Turns lines of text into the global settings the rest of the engine reads, logging each one on
 * the way. readConfiguration cuts a line into key and value with nthWord, and applySetting matches
 * the key and converts numbers through numberOf. A setting the file does not name keeps its
 * initial value. The log has to be open before the settings are read, or their INI lines are lost,
 * and the banner shows the file's values only when printed after that.
 */
#include "shell/config.h"

#include <algorithm>
#include <climits>
#include <filesystem>

std::string bookFileName;
uint64_t hashEntryCount = 0;
int32_t bkwidth = 30;
int32_t bklearn = 30;
int32_t smilieval = 1;
int32_t flavor = 1;

std::ofstream EngineLog;

void openEngineLog(const char* path) {
    // Opening a stream that is already open fails, so the old file is closed first.
    if (EngineLog.is_open()) EngineLog.close();
    EngineLog.clear();
    EngineLog.open(path, std::ios::out | std::ios::trunc);
}

void endLine(std::ostream& stream) {
    stream << '\n';
    // Without the flush a reader at the other end of a pipe could wait for a line still in the
    // buffer.
    stream.flush();
}

std::string nthWord(std::string_view text, int n) {
    size_t start = 0;
    for (int word = 1; word < n; ++word) {
        size_t space = text.find(' ', start);
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    // With no further space the count becomes huge and substr cuts it at the end of the text. For
    // "hash 64" and n = 2, start is 5 and the result "64"; two spaces in a row give an empty word.
    return std::string(text.substr(start, text.find(' ', start) - start));
}

int32_t numberOf(std::string_view text) {
    // Far outside 32 bits: from here on every character only moves the value
    // further out, so the rest of the text cannot bring it back.
    constexpr int64_t FAR_OUT = int64_t{1} << 40;
    int64_t value = 0;
    for (char ch : text) {
        // A minus sign is no sign here but counts as 45 - 48 = -3, so "-5" gives -3 * 10 + 5 =
        // -25.
        value = value * 10 + (static_cast<unsigned char>(ch) - 48);
        if (value > FAR_OUT || value < -FAR_OUT) break;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

uint64_t hashEntriesFor(int64_t megabytes) {
    // Sizes below 1 are sorted out before the cast, which would turn a negative one into a huge
    // count. 64 gives 64000000 / 24 = 2666666 entries.
    return megabytes < 1 ? 0 : static_cast<uint64_t>(megabytes) * 1000000 / HASH_ENTRY_BYTES;
}

namespace {

void applySetting(const std::string& key, const std::string& value) {
    if (key == "book") {
        bookFileName = value;
        EngineLog << "INI: Book file: (" << value << ")\n";
    } else if (key == "hash") {
        EngineLog << "INI: Hash size: (" << value << ")\n";
        // Only the count is set here; no table is allocated.
        hashEntryCount = hashEntriesFor(numberOf(value));
    } else if (key == "bkwidth") {
        EngineLog << "INI: Book width: (" << value << ")\n";
        bkwidth = numberOf(value);
    } else if (key == "bklearn") {
        EngineLog << "INI: Book learning: (" << value << ")\n";
        bklearn = numberOf(value);
    } else if (key == "smilieval") {
        EngineLog << "INI: Smilieval is: (" << value << ")\n";
        // Any other value leaves the switch as it stands.
        if (value == "off") smilieval = 0;
    } else if (key == "flavor") {
        EngineLog << "INI: Flavor set to: (" << value << ")\n";
        if (value == "old") flavor = 2;
    } else {
        EngineLog << "INI: Unrecognized command: " << key << " with parameter (if any): (" << value << ")\n";
    }
}

}  // namespace

int readConfiguration(const char* path) {
    // A folder opens as a file on Linux and reads as an empty one.
    std::error_code error;
    // With the error code passed in, a missing path does not throw; it counts as no folder and
    // fails at the open below.
    if (std::filesystem::is_directory(path, error)) return 1;
    std::ifstream file(path);
    if (!file) return 1;
    std::string line;
    while (std::getline(file, line)) {
        // A file with Windows line ends leaves a carriage return on each line; kept, it would make
        // "off" fail its comparison and a blank line look filled.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.starts_with("//")) continue;
        applySetting(nthWord(line, 1), nthWord(line, 2));
    }
    return 0;
}

void printBanner(std::ostream& out) {
    out << "\n-----------------------------------\n" << "Quib v2.3" << " wishes you a joyful life!";
    out << "\n--------\n" << "--------\n";
    out << "Hash size: " << hashEntryCount * HASH_ENTRY_BYTES / 1000000 + 1 << " Mb\n";
    out << "Opening book: " << (bookFileName.empty() ? std::string("none") : bookFileName);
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
