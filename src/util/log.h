// The diagnostic log and the line ending shared by the log and the protocol.
//
// EngineLog is quib.log, emptied at each start. Every line begins with an
// upper-case tag naming the component ("MAIN:", "INI:", "WB:", ...). When
// the log is not open, whatever is written to it is discarded.
#pragma once

#include <fstream>
#include <ostream>

extern std::ofstream EngineLog;

// Opens (and empties) the log file.
void openEngineLog(const char* path = "quib.log");

// Writes a line end and flushes.
void endLine(std::ostream& stream);

// Writes the parts to the log as one line, ended and flushed.
template <typename... Parts> void logLine(const Parts&... parts) {
    (EngineLog << ... << parts);
    endLine(EngineLog);
}
