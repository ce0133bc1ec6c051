#include "util/log.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helpers.h"
#include "util/messages.h"

// Start-up holds the log's lines until the settings say where they go: they
// open the file (emptied) first, or are dropped with all that follows.
TEST(EngineLog, HeldLinesGoFirstIntoTheFileOrNowhere) {
    TempDir dir;
    std::string first = (dir / "first.log").string(), second = (dir / "second.log").string();
    writeFile(first, "the last run's log\n");
    holdEngineLog();
    logLine("INI: Hash size: (1)");
    ASSERT_TRUE(openEngineLog(first.c_str()));
    logLine("MAIN: Finished loading book.");
    EXPECT_EQ(readFile(first), "INI: Hash size: (1)\nMAIN: Finished loading book.\n");

    holdEngineLog();  // closes the first file
    logLine("INI: dropped");
    closeEngineLog();
    logLine("MAIN: discarded");
    ASSERT_TRUE(openEngineLog(second.c_str()));
    logLine("UCI: kept");
    EXPECT_EQ(readFile(second), "UCI: kept\n");
    EXPECT_EQ(readFile(first), "INI: Hash size: (1)\nMAIN: Finished loading book.\n");

    // A file that cannot be written leaves a log that discards.
    EXPECT_FALSE(openEngineLog((dir / "no-such-folder" / "third.log").c_str()));
    logLine("MAIN: discarded too");
    closeEngineLog();
    EXPECT_EQ(readFile(second), "UCI: kept\n");
}

namespace {

std::vector<std::pair<MessageKind, std::string>> written;

void collect(MessageKind kind, std::string_view text) { written.emplace_back(kind, text); }

}  // namespace

// Held messages keep their order and kind, and go out through the writer
// installed when they are released; after that they go out at once.
TEST(Messages, HeldUntilReleased) {
    written.clear();
    holdMessages();
    tellUser(MessageKind::Note, "no quib.ini here");
    tellUser(MessageKind::Error, "Syzygy folder not found: /x");
    setMessageWriter(collect);
    EXPECT_TRUE(written.empty());
    releaseMessages();
    tellUser(MessageKind::Note, "after");
    setMessageWriter(nullptr);
    decltype(written) expected = {{MessageKind::Note, "no quib.ini here"},
                                  {MessageKind::Error, "Syzygy folder not found: /x"},
                                  {MessageKind::Note, "after"}};
    EXPECT_EQ(written, expected);
}
