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
    if (!logFile.open(path, std::ios::out | std::ios::trunc)) return false;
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
