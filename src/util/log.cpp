/*
 * Holds the process-wide log stream and a line end that flushes at once.
 */
#include "util/log.h"

std::ofstream EngineLog;

void openEngineLog(const char* path) {
    if (EngineLog.is_open()) EngineLog.close();
    EngineLog.clear();
    EngineLog.open(path, std::ios::out | std::ios::trunc);
}

void endLine(std::ostream& stream) {
    stream << '\n';
    stream.flush();
}
