// Settings from quib.ini, the diagnostic log and the greeting banner.
//
// quib.ini is read once at start-up, line by line: a line is a key and a
// value separated by a single space ("hash 64"); a line with one word takes
// that word as its value too; empty lines and lines starting with "//" are
// skipped; a key given twice is acted on twice, the last one winning.
// Numbers follow the digit rule of numberOf, which rejects nothing. A file
// that cannot be opened, or a folder of that name, counts as missing.
//
// EngineLog is quib.log, emptied at each start. Every line begins with an
// upper-case tag naming the component ("MAIN:", "INI:", "WB:", ...). When
// the log is not open, whatever is written to it is discarded.
#pragma once

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>

extern std::string bookFileName;  // empty: no book
extern uint64_t hashEntryCount;   // 0 until a valid "hash" line sets it
extern int32_t bkwidth;
extern int32_t bklearn;
extern int32_t smilieval;
extern int32_t flavor;            // 1: Evaluate, any other value: EvaluateOld

constexpr uint64_t HASH_ENTRY_BYTES = 24;
constexpr uint64_t DEFAULT_HASH_MB = 16;

extern std::ofstream EngineLog;

// Opens (and empties) the log file.
void openEngineLog(const char* path = "quib.log");

// Writes a line end and flushes.
void endLine(std::ostream& stream);

// Reads the configuration file and sets the settings; returns 1 when the
// file cannot be opened, else 0.
int readConfiguration(const char* path = "quib.ini");

// Table entries for a size in megabytes of 1,000,000 bytes; 0 for a size below 1.
uint64_t hashEntriesFor(int64_t megabytes);

// The n-th word (from 1) of a text whose words are separated by single
// spaces; the last word when there are fewer than n.
std::string nthWord(std::string_view text, int n);

// The digit rule: value = value * 10 + (character code - 48) for every
// character; an empty text gives 0. A value beyond the 32-bit range is held
// at its end (2147483648 reads as 2147483647), never wrapped round.
int32_t numberOf(std::string_view text);

void printBanner(std::ostream& out);
