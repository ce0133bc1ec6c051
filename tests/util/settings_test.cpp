#include "util/settings.h"

#include <gtest/gtest.h>

#include <climits>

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
