// The settings a search plays with: the user's, or at a chosen strength
// the level's own (search/strength.h), so that a level plays alike
// whatever the folder's quib.ini or the interface has set.
//
// While a LevelSettings made for a level lives, the style and the
// evaluation the search reads are the level's; the table has the level's
// size and one thread searches. One made for a full-strength search gives
// the table and the threads the user's values back. The table and the
// threads change only when they differ (a new table starts empty), so a
// game at one level, or at full strength, keeps its table from move to move.
#pragma once

#include <cstdint>

struct LevelSettings {
    // `elo` 0: a full-strength search; else the level's.
    explicit LevelSettings(int32_t elo);
    ~LevelSettings();
    LevelSettings(const LevelSettings&) = delete;
    LevelSettings& operator=(const LevelSettings&) = delete;

    bool atLevel;
    int32_t userStyle = 0, userFlavour = 0;    // put back when the search ends
    int32_t levelStyle = 0, levelFlavour = 0;  // what the level set
};
