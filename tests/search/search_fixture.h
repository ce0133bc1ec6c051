// A clean search environment: a fresh working state on a game record of its
// own with no history, a small table, a search allowed to run, no clock.
#pragma once

#include <gtest/gtest.h>

#include "board/state.h"
#include "search/control.h"
#include "search/tt.h"

struct SearchTest : ::testing::Test {
    GameRecord record;
    SearchState st;
    SearchControlGuard control;

    void SetUp() override {
        st.game = &record;
        hashInit(hashEntriesFor(1));
        searchControl.searchRunning = 1;
        searchControl.thinkBudget = 0;
        searchControl.rootSide = WHITE;
        searchControl.infiniteSearch = 0;
    }
    void TearDown() override { hashRelease(); }
};
