// Everything the engine needs from the operating system: the clock, the
// calendar, the memory size, memory on large pages, standard input without
// blocking, signals and standard output.
//
// Standard input is read only through this module's own buffer over file
// descriptor 0, word by word (xboard) or line by line (UCI). A command "is
// waiting" when that buffer holds a complete line with a word on it, or when
// poll() finds more to read (the bytes are then taken into the buffer at
// once, so nothing already read is ever missed). End of input counts as
// waiting input, so that the reader runs and sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Calendar seconds * 1000 + milliseconds of the current second, wrapping in
// 32 bits; only differences of two readings mean anything.
int32_t nowMillis();

// Milliseconds since an earlier nowMillis() reading (wrap-safe).
inline int32_t elapsedMillis(int32_t since) {
    return static_cast<int32_t>(static_cast<uint32_t>(nowMillis()) - static_cast<uint32_t>(since));
}

// The machine's physical memory in bytes (0 when the system does not say).
uint64_t physicalMemoryBytes();

// Memory for a large table, aligned to and backed by 2 MB pages where the
// system allows (fewer address-translation misses on random probes); null
// when the memory is not there. Released only with releaseLarge.
void* allocateLarge(size_t bytes);
void releaseLarge(void* memory);

// The calendar time in whole seconds.
int64_t calendarSeconds();

// Reads the next word from standard input, skipping white space; blocks
// until one arrives. Returns false at the end of the input.
bool readWord(std::string& word);

// Reads the next word only when it stands on the line being read (for an
// optional argument); false, reading nothing, when the line ends first.
bool readWordOnLine(std::string& word);

// The next word, as readWord would read it, left unread; blocks until one
// arrives. Returns false at the end of the input.
bool peekWord(std::string& word);

// Reads the rest of the current line, up to its line end (which is consumed;
// a carriage return before it is dropped); blocks until the line is complete
// or the input ends. Returns false at the end of the input with nothing read.
bool readLine(std::string& line);

// Non-zero when a command can be read from standard input without blocking.
unsigned inputWaiting();

// True once standard input has reached its end and the buffer is empty.
bool inputExhausted();

// Reads input from another descriptor (tests feed the engine through a pipe).
void setInputDescriptor(int fd);

// Waits for the user to press Enter at a console; returns at once when
// standard input is not a terminal.
void waitForKeyPress();

// Start-up: unbuffered standard output; the interrupt signal that xboard
// sends to engines is ignored.
void prepareProcess();
