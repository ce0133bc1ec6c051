/*
 * Checks how configuration text becomes engine settings, log lines and a startup banner. Tests
 * that read text go through a helper that writes a scratch quib.ini, runs the reader and keeps its
 * return code and log. The settings are globals, so they are inspected while the helper lives and
 * reset when it goes.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "helpers.h"
#include "shell/config.h"

namespace {

// Runs the configuration reader on a text, with the log in a scratch file;
// restores the defaults afterwards.
struct ConfigRun {
    TempDir dir;
    std::string log;
    int result;

    explicit ConfigRun(const std::string& ini) {
        writeFile(dir / "quib.ini", ini);
        openEngineLog((dir / "quib.log").c_str());
        result = readConfiguration((dir / "quib.ini").c_str());
        // Closing flushes the log, so the read below sees every line written.
        EngineLog.close();
        log = readFile(dir / "quib.log");
    }
    ~ConfigRun() {
        // The settings outlive a test: without this reset the next one would start from the values
        // of this text.
        bookFileName.clear();
        hashEntryCount = 0;
        bkwidth = bklearn = 30;
        smilieval = flavor = 1;
    }
};

}  // namespace

// Each character adds its code minus 48 to ten times the value so far, with no check that it is a
// digit. So '-' (45) counts -3, and "-5" gives -25.
TEST(Config, DigitRule) {
    struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"16", 16},
        {"", 0},
        {"3x", 102},  // 3 * 10 + ('x' - 48)
        {"-5", -3 * 10 + 5},
        {"2147483647", INT32_MAX},
        // Beyond 32 bits a value is held at the end of the range, never wrapped.
        {"2147483648", INT32_MAX},
        {"4294967296", INT32_MAX},
        {"99999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},  // '-' counts -3: far below the range
        {"9999999999999999999999999999999999", INT32_MAX},
        {"~~~~~~~~~~~~~~~~~~~~~~~~~~~~", INT32_MAX},
        {"\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01", INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(numberOf(c.text), c.value) << c.text;
}

// One space ends a word, so two in a row enclose an empty one, and an index past the end gives the
// last word.
TEST(Config, NthWord) {
    EXPECT_EQ(nthWord("hash 64", 1), "hash");
    EXPECT_EQ(nthWord("hash 64", 2), "64");
    EXPECT_EQ(nthWord("bkwidth", 2), "bkwidth");
    EXPECT_EQ(nthWord("a  b", 2), "");
    EXPECT_EQ(nthWord("a b c", 5), "c");
}

TEST(Config, KeysAndLogLines) {
    // The comment and the blank line leave no log entry. The leading space of " hash 5" makes the
    // first word empty, so the key is unknown and "hash" becomes its parameter. The final line has
    // no line end and is still read.
    ConfigRun run(
        "book quib.bk\n"
        "hash 24\n"
        "bkwidth 3x\n"
        "bklearn 12\n"
        "smilieval Off\n"
        "flavor OLD\n"
        "// hash 99\n"
        "\n"
        " hash 5\n"
        "colour blue");
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(bookFileName, "quib.bk");
    EXPECT_EQ(hashEntryCount, 1000000u);
    EXPECT_EQ(bkwidth, 102);
    EXPECT_EQ(bklearn, 12);
    // Off and OLD are logged but, differing in case from off and old, leave both settings at 1.
    EXPECT_EQ(smilieval, 1);
    EXPECT_EQ(flavor, 1);
    EXPECT_EQ(run.log,
              "INI: Book file: (quib.bk)\n"
              "INI: Hash size: (24)\n"
              "INI: Book width: (3x)\n"
              "INI: Book learning: (12)\n"
              "INI: Smilieval is: (Off)\n"
              "INI: Flavor set to: (OLD)\n"
              "INI: Unrecognized command:  with parameter (if any): (hash)\n"
              "INI: Unrecognized command: colour with parameter (if any): (blue)\n");
}

TEST(Config, RepeatedKeysLastWinsAndExactValuesAct) {
    // The \r must not reach the number: "1\r" would count as 10 + (13 - 48) = -25 and give no
    // entries.
    ConfigRun run("hash 16\r\nhash 1\r\nsmilieval off\nflavor old\nbkwidth\n");
    EXPECT_EQ(hashEntryCount, 41666u);
    EXPECT_EQ(smilieval, 0);
    EXPECT_EQ(flavor, 2);
    EXPECT_EQ(bkwidth, numberOf("bkwidth"));
    EXPECT_EQ(run.log,
              "INI: Hash size: (16)\nINI: Hash size: (1)\nINI: Smilieval is: (off)\n"
              "INI: Flavor set to: (old)\nINI: Book width: (bkwidth)\n");
}

// Megabytes times 1000000 over 24, rounded down: 16 gives 16000000 / 24 = 666666.
TEST(Config, HashSizes) {
    EXPECT_EQ(hashEntriesFor(16), 666666u);
    EXPECT_EQ(hashEntriesFor(1), 41666u);
    EXPECT_EQ(hashEntriesFor(0), 0u);
    EXPECT_EQ(hashEntriesFor(-3), 0u);
    EXPECT_EQ(hashEntriesFor(5000), 5000000000ull / 24);  // no 32-bit wrap
}

TEST(Config, EmptyAndMissingFiles) {
    {
        ConfigRun run("");
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.log, "");
    }
    TempDir dir;
    EXPECT_EQ(readConfiguration((dir / "quib.ini").c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "quib.ini"));
    std::filesystem::create_directory(dir / "quib.ini");  // a folder is no configuration
    EXPECT_EQ(readConfiguration((dir / "quib.ini").c_str()), 1);
}

TEST(Config, LongLinesAreReadWhole) {
    std::string name(500, 'b');
    ConfigRun run("book " + name);
    EXPECT_EQ(bookFileName, name);
}

TEST(Config, BannerShowsSizeAndBook) {
    std::ostringstream out;
    hashEntryCount = hashEntriesFor(24);
    bookFileName = "main.bk";
    printBanner(out);
    EXPECT_NE(out.str().find("Hash size: 25 Mb\nOpening book: main.bk\n"), std::string::npos);
    EXPECT_EQ(out.str().rfind("\n-----------------------------------\nQuib v2.3 wishes you a joyful life!\n--------\n", 0), 0u);
    hashEntryCount = hashEntriesFor(16);
    bookFileName.clear();
    out.str("");
    printBanner(out);
    EXPECT_NE(out.str().find("Hash size: 16 Mb\nOpening book: none\n"), std::string::npos);
    // No ConfigRun cleans up here, so the count is reset by hand.
    hashEntryCount = 0;
}
