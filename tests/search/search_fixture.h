// A clean search environment: a fresh working state on a game record of its
// own with no history, a small table, a search allowed to run, no clock.
#pragma once

#include <gtest/gtest.h>

#include "board/state.h"
#include "helpers.h"
#include "search/control.h"
#include "search/search.h"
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
        searchControl.infiniteSearch = 0;
        prepareSearch(st, false);  // the classic search, whatever ran before
        hashNewSearch(false);
    }
    void TearDown() override { hashRelease(); }
};

// For the behaviour both styles must share (mates, stalemate, repetition):
// the same test once in each style, the modern one with the evaluation it
// is shipped with.
struct StyledSearchTest : SearchTest, ::testing::WithParamInterface<int32_t> {
    SettingsGuard settingsGuard;

    void SetUp() override {
        SearchTest::SetUp();
        mutableSettings().style = GetParam();
        if (settings.style == STYLE_MODERN) mutableSettings().flavor = FLAVOUR_FITTED;
        prepareSearch(st, settings.style == STYLE_MODERN);
        hashNewSearch(settings.style == STYLE_MODERN);
    }
};

inline std::string styleName(const ::testing::TestParamInfo<int32_t>& info) {
    return info.param == STYLE_MODERN ? "Modern" : "Classic";
}
