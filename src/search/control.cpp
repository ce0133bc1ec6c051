/*
 * Holds the control record shared by the searches and clears its searchRunning flag when time or
 * nodes run out; the main search polls that flag and unwinds.
 */
#include "search/control.h"

#include "util/log.h"
#include "util/platform.h"

SearchControl searchControl;
std::atomic<bool> helperStop{false};

void clockTick() {
    SearchControl& c = searchControl;
    if (++c.clockTickCount < c.clockTestInterval) return;
    if (c.thinkBudget != 0 && elapsedMillis(c.thinkStart) > c.thinkBudget) {
        logLine("EV: Running late: ", elapsedMillis(c.thinkStart));
        c.searchRunning = 0;
    }
    c.clockTickCount = 0;
}

void watchDuties() {
    if (searchControl.inputDuty) searchControl.inputDuty();
    clockTick();
}

void runDuties(const SearchState& st) {
    SearchControl& c = searchControl;
    watchDuties();
    // Tested on every call, not at clock intervals, and counts only the nodes of st.
    if (c.nodeLimit > 0 && st.nodeCount + st.quiesceNodeCount >= c.nodeLimit) c.searchRunning = 0;
}
