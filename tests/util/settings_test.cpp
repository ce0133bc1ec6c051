#include "util/settings.h"

#include <gtest/gtest.h>

#include <sstream>

#include "helpers.h"
#include "util/log.h"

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
        EngineLog.close();
        log = readFile(dir / "quib.log");
    }
    ~ConfigRun() { settings = Settings{}; }
};

}  // namespace

TEST(Settings, DigitRule) {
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

TEST(Settings, NthWord) {
    EXPECT_EQ(nthWord("hash 64", 1), "hash");
    EXPECT_EQ(nthWord("hash 64", 2), "64");
    EXPECT_EQ(nthWord("bkwidth", 2), "bkwidth");
    EXPECT_EQ(nthWord("a  b", 2), "");
    EXPECT_EQ(nthWord("a b c", 5), "c");
}

TEST(Settings, KeysAndLogLines) {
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
    EXPECT_EQ(settings.bookFileName, "quib.bk");
    EXPECT_EQ(settings.hashMegabytes, 24);
    EXPECT_EQ(settings.bkwidth, 102);
    EXPECT_EQ(settings.bklearn, 12);
    EXPECT_EQ(settings.smilieval, 1);
    EXPECT_EQ(settings.flavor, FLAVOUR_DEFAULT);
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

TEST(Settings, RepeatedKeysLastWinsAndExactValuesAct) {
    ConfigRun run("hash 16\r\nhash 1\r\nsmilieval off\nflavor old\nbkwidth\n");
    EXPECT_EQ(settings.hashMegabytes, 1);
    EXPECT_EQ(settings.smilieval, 0);
    EXPECT_EQ(settings.flavor, FLAVOUR_OLD);
    EXPECT_EQ(settings.bkwidth, numberOf("bkwidth"));
    EXPECT_EQ(run.log,
              "INI: Hash size: (16)\nINI: Hash size: (1)\nINI: Smilieval is: (off)\n"
              "INI: Flavor set to: (old)\nINI: Book width: (bkwidth)\n");
}

TEST(Settings, EmptyAndMissingFiles) {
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

TEST(Settings, LongLinesAreReadWhole) {
    std::string name(500, 'b');
    ConfigRun run("book " + name);
    EXPECT_EQ(settings.bookFileName, name);
}
