#include "util/log.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::filebuf logFile;
std::stringbuf heldLines;

}  // namespace

// No place yet: a stream without a buffer discards what it is given.
std::ostream EngineLog(nullptr);

void holdEngineLog() {
    closeEngineLog();
    EngineLog.rdbuf(&heldLines);
}

bool openEngineLog(const char* path) {
    std::string held = EngineLog.rdbuf() == &heldLines ? heldLines.str() : std::string();
    closeEngineLog();
    // Emptied, then written only at its end: a second engine started in the
    // same folder empties it again, and from then on each line of both lands
    // at the end, never over the other's lines nor past a gap of NULs at the
    // offset the first had reached.
    if (!std::ofstream(path, std::ios::out | std::ios::trunc)) return false;
    if (!logFile.open(path, std::ios::out | std::ios::app)) return false;
    EngineLog.rdbuf(&logFile);
    EngineLog << held;
    EngineLog.flush();
    return true;
}

void closeEngineLog() {
    EngineLog.flush();
    EngineLog.rdbuf(nullptr);
    if (logFile.is_open()) logFile.close();
    heldLines.str("");
}

void endLine(std::ostream& stream) {
    stream << '\n';
    stream.flush();
}
