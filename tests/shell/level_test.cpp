#include "shell/level.h"

#include <gtest/gtest.h>

#include "helpers.h"
#include "search/strength.h"
#include "search/threads.h"
#include "search/tt.h"

// A level plays with its own style, evaluation, table and one thread,
// whatever the user set; a full-strength search gets the user's back.
TEST(LevelSettings, LevelsPlayAlikeWhateverTheSettings) {
    SettingsGuard guard;
    TableGuard table(hashEntriesFor(2));
    mutableSettings().style = STYLE_CLASSIC;
    mutableSettings().flavor = FLAVOUR_OLD;
    mutableSettings().hashMegabytes = 2;
    mutableSettings().threads = 2;
    setThreadCount(2);
    StrengthLevel level = strengthLevel(1800);
    {
        LevelSettings playing(1800);
        EXPECT_EQ(settings.style, level.style);
        EXPECT_EQ(settings.flavor, level.flavour);
        EXPECT_EQ(hashTableSize, hashEntriesFor(level.hashMegabytes));
        EXPECT_EQ(threadCount(), level.threads);
    }
    EXPECT_EQ(settings.style, STYLE_CLASSIC);
    EXPECT_EQ(settings.flavor, FLAVOUR_OLD);
    {
        LevelSettings playing(0);
        EXPECT_EQ(settings.style, STYLE_CLASSIC);
        EXPECT_EQ(hashTableSize, hashEntriesFor(2));
        EXPECT_EQ(threadCount(), 2);
    }
    // A setting changed during a level's search (xboard's "option") keeps
    // its new value.
    {
        LevelSettings playing(1800);
        mutableSettings().flavor = FLAVOUR_FITTED;
    }
    EXPECT_EQ(settings.style, STYLE_CLASSIC);
    EXPECT_EQ(settings.flavor, FLAVOUR_FITTED);
    setThreadCount(1);
}
