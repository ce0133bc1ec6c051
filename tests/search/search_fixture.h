// A clean search environment: a small table, empty killers, no input
// reading, a game record with no history.
#pragma once

#include <gtest/gtest.h>

#include "board/position.h"
#include "search/control.h"
#include "search/ordering.h"
#include "search/tt.h"
#include "util/log.h"
#include "util/settings.h"
#include "shell/protocol.h"

struct SearchTest : ::testing::Test {
    void SetUp() override {
        hashInit(hashEntriesFor(1));
        for (auto& pair : killers) pair[0] = pair[1] = NO_MOVE;
        hashMove = NO_MOVE;
        inputPollingEnabled = false;
        gamePly = lastCaptureIndex = 0;
        itcount = 0;
        searchRunning = 1;
        thinkBudget = 0;
        rootSide = WHITE;
        analyzeMode = infiniteSearch = 0;
    }
    void TearDown() override {
        hashRelease();
        inputPollingEnabled = true;
        searchRunning = 0;
        gamePly = lastCaptureIndex = 0;
        itcount = 0;
    }
};
