// The diagnostic log and the line ending shared by the log and the protocol.
//
// EngineLog is the engine's log file (quib.log unless the settings name
// another, or none). Every line begins with an upper-case tag naming the
// component ("MAIN:", "INI:", "WB:", ...). Start-up holds the lines in
// memory until the settings say where the log goes, then opens that file
// (emptied) with the held lines first, or drops them. When the log is
// neither open nor held, whatever is written to it is discarded. The file
// is written in append mode, each line flushed whole: engines started in
// one folder share one log, the last start emptying it, and their lines
// interleave without overwriting one another.
#pragma once

#include <ostream>

extern std::ostream EngineLog;

// From now on the log's lines are kept in memory, for openEngineLog.
void holdEngineLog();

// Opens (and empties) the log file; the lines held so far go in first.
// False when the file cannot be written: the log then discards.
bool openEngineLog(const char* path = "quib.log");

// Closes the log file and drops any held lines: nothing more is kept.
void closeEngineLog();

// Writes a line end and flushes.
void endLine(std::ostream& stream);

// Writes the parts to the log as one line, ended and flushed.
template <typename... Parts> void logLine(const Parts&... parts) {
    (EngineLog << ... << parts);
    endLine(EngineLog);
}
