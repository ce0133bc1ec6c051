/*
 * Fits the hash table, thread count and, at a level, the style and flavour to one search: the
 * constructor applies them, and the destructor restores only style and flavour.
 */
#include "shell/level.h"

#include "search/strength.h"
#include "search/threads.h"
#include "search/tt.h"
#include "util/platform.h"
#include "util/settings.h"

namespace {

void sizeTable(int32_t megabytes) {
    uint64_t entries = hashEntriesFor(megabytes);
    // Compares with the count limited by physical memory, since a capped table would never match
    // the raw request and would be rebuilt, losing its entries, at each search.
    if (hashTableSize != hashEntriesWithin(entries, physicalMemoryBytes())) hashInit(entries);
}

}  // namespace

LevelSettings::LevelSettings(int32_t elo) : atLevel(elo > 0) {
    if (!atLevel) {
        sizeTable(settings.hashMegabytes);
        if (threadCount() != settings.threads) setThreadCount(settings.threads);
        return;
    }
    StrengthLevel level = strengthLevel(elo);
    sizeTable(level.hashMegabytes);
    if (threadCount() != level.threads) setThreadCount(level.threads);
    // Must be read before the two assignments below overwrite the settings.
    userStyle = settings.style;
    userFlavour = settings.flavor;
    levelStyle = mutableSettings().style = level.style;
    levelFlavour = mutableSettings().flavor = level.flavour;
}

LevelSettings::~LevelSettings() {
    if (!atLevel) return;
    // A setting the interface changed during the search (xboard's "option")
    // keeps its new value.
    if (settings.style == levelStyle) mutableSettings().style = userStyle;
    if (settings.flavor == levelFlavour) mutableSettings().flavor = userFlavour;
}
