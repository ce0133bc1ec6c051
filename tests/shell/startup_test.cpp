/*
 * Checks the banner's opening lines, its table size and its book name, with and without a book.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <sstream>

#include "search/tt.h"
#include "util/settings.h"

TEST(Startup, BannerShowsSizeAndBook) {
    std::ostringstream out;
    mutableSettings().bookFileName = "main.bk";
    printBanner(out, hashEntriesFor(24));
    // The size is worked out from the number of entries, not from the request: 24 shows as 25, 16
    // as 16.
    EXPECT_NE(out.str().find("Hash size: 25 Mb\nOpening book: main.bk\n"), std::string::npos);
    EXPECT_EQ(
        out.str().rfind("\n-----------------------------------\nQuib v2.3 wishes you a joyful life!\n--------\n", 0),
        0u);
    mutableSettings().bookFileName.clear();
    out.str("");
    printBanner(out, hashEntriesFor(16));
    EXPECT_NE(out.str().find("Hash size: 16 Mb\nOpening book: none\n"), std::string::npos);
}
