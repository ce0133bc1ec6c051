#include <gtest/gtest.h>

#include "board/tables.h"

// The Syzygy probing library (Debian's Fathom of 2019) keeps memory of
// tables it has opened that it cannot give back when the tests open other
// folders; the leak checker of the sanitizer build is not to count it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfathom.so\n"; }

int main(int argc, char** argv) {
    initTables();
    initHashKeys();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
