#include "search/control.h"

#include "util/log.h"
#include "util/platform.h"

int32_t searchRunning = 0;
int32_t thinkStart = 0;
int32_t thinkBudget = 0;
int32_t rootSide = 1;
int32_t infiniteSearch = 0;
int32_t clockTickCount = 0;

void clockTick() {
    if (++clockTickCount < CLOCK_TEST_INTERVAL) return;
    if (thinkBudget != 0 && elapsedMillis(thinkStart) > thinkBudget) {
        EngineLog << "EV: Running late: " << elapsedMillis(thinkStart);
        endLine(EngineLog);
        searchRunning = 0;
    }
    clockTickCount = 0;
}
