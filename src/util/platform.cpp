/*
 * Wraps the clock, large allocations, signals and standard streams, with most of the code serving
 * buffered input. The readers share one buffer and one read position: they consume bytes from
 * there and call fill when these run out. Once fill meets the end of input or a read error,
 * endOfInput stays set until setInputDescriptor, while bytes already buffered can still be read.
 */
#include "util/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

int inputFd = 0;
std::string buffer;  // bytes read from the descriptor and not yet consumed
size_t readPos = 0;
bool endOfInput = false;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads whatever the descriptor has (blocking when nothing is buffered and
// `block` is set). Returns false when nothing more will ever come.
bool fill(bool block) {
    if (endOfInput) return false;
    if (!block) {
        pollfd pfd{inputFd, POLLIN, 0};
        // Nothing to read yet also returns true, since more may come; false is kept for the end of
        // input.
        if (poll(&pfd, 1, 0) <= 0) return true;
    }
    // Dropping the consumed bytes moves the rest to index 0, so positions a caller held across
    // this call are stale.
    if (readPos > 0) {
        buffer.erase(0, readPos);
        readPos = 0;
    }
    char chunk[4096];
    ssize_t n;
    do {
        n = read(inputFd, chunk, sizeof chunk);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        endOfInput = true;
        return false;
    }
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
}

// A word followed by a line end is in the buffer.
bool bufferedCommand() {
    bool sawWord = false;
    for (size_t i = readPos; i < buffer.size(); ++i) {
        // Blank lines before the word do not count: "\n\ngo\n" holds a command, "\n\ngo" does not
        // yet.
        if (buffer[i] == '\n' && sawWord) return true;
        if (!isSpace(buffer[i])) sawWord = true;
    }
    return false;
}

}  // namespace

int32_t nowMillis() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    // Unsigned arithmetic wraps modulo 2^32 where signed would overflow, so the difference of two
    // readings stays right across the wrap.
    uint32_t millis = static_cast<uint32_t>(tv.tv_sec) * 1000u + static_cast<uint32_t>(tv.tv_usec / 1000);
    return static_cast<int32_t>(millis);
}

uint64_t physicalMemoryBytes() {
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

void* allocateLarge(size_t bytes) {
    constexpr size_t LARGE_PAGE = size_t{2} << 20;
    // Rounded up because aligned_alloc wants a multiple of the alignment: 3 MB becomes 4 MB, 4 MB
    // stays.
    size_t rounded = (bytes + LARGE_PAGE - 1) / LARGE_PAGE * LARGE_PAGE;
    void* memory = std::aligned_alloc(LARGE_PAGE, rounded);
#ifdef MADV_HUGEPAGE
    if (memory) madvise(memory, rounded, MADV_HUGEPAGE);  // a hint: without it, small pages
#endif
    return memory;
}

void releaseLarge(void* memory) { std::free(memory); }

int64_t calendarSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

bool readWord(std::string& word) {
    word.clear();
    for (;;) {
        while (readPos < buffer.size() && isSpace(buffer[readPos])) ++readPos;
        if (readPos < buffer.size()) break;
        if (!fill(true)) return false;
    }
    for (;;) {
        while (readPos < buffer.size() && !isSpace(buffer[readPos])) word += buffer[readPos++];
        // The white space that ends the word stays unread, which lets readWordOnLine see a line
        // end after it. A word cut short by the end of input still counts.
        if (readPos < buffer.size() || !fill(true)) return true;
    }
}

bool readWordOnLine(std::string& word) {
    word.clear();
    for (;;) {
        while (readPos < buffer.size() && (buffer[readPos] == ' ' || buffer[readPos] == '\t')) ++readPos;
        if (readPos < buffer.size()) break;
        if (!fill(true)) return false;
    }
    // The line end is left in place for the next reader.
    if (isSpace(buffer[readPos])) return false;
    return readWord(word);
}

bool peekWord(std::string& word) {
    for (;;) {
        while (readPos < buffer.size() && isSpace(buffer[readPos])) ++readPos;
        if (readPos < buffer.size()) break;
        if (!fill(true)) return false;
    }
    // The word may still be arriving: wait for the character that ends it.
    size_t end = readPos;
    for (;;) {
        while (end < buffer.size() && !isSpace(buffer[end])) ++end;
        if (end < buffer.size()) break;
        // For a word starting at 10 and scanned up to 12 the offset is 2; once fill has moved it
        // to 0, the scan resumes at 2.
        size_t offset = end - readPos;
        if (!fill(true)) break;
        end = readPos + offset;  // fill may have moved the unread bytes to the front
    }
    word.assign(buffer, readPos, end - readPos);
    return true;
}

bool readLine(std::string& line) {
    line.clear();
    for (;;) {
        size_t end = buffer.find('\n', readPos);
        if (end != std::string::npos) {
            line.assign(buffer, readPos, end - readPos);
            readPos = end + 1;
            break;
        }
        if (!fill(true)) {
            // A last line without a line end is still returned; only an empty rest gives false.
            if (readPos >= buffer.size()) return false;
            line.assign(buffer, readPos, buffer.size() - readPos);
            readPos = buffer.size();
            break;
        }
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

unsigned inputWaiting() {
    if (bufferedCommand()) return 1;
    fill(false);
    return bufferedCommand() || endOfInput ? 1 : 0;
}

bool inputExhausted() { return endOfInput && readPos >= buffer.size(); }

void setInputDescriptor(int fd) {
    inputFd = fd;
    // Unread bytes from the earlier descriptor are dropped.
    buffer.clear();
    readPos = 0;
    endOfInput = false;
}

void waitForKeyPress() {
    if (!isatty(inputFd)) return;
    for (;;) {
        while (readPos < buffer.size())
            if (buffer[readPos++] == '\n') return;
        if (!fill(true)) return;
    }
}

void prepareProcess() {
    // setvbuf has to come before any other operation on stdout.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    signal(SIGINT, SIG_IGN);
}
