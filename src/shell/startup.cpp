#include "shell/startup.h"

#include <iostream>

#include "board/position.h"
#include "board/tables.h"
#include "shell/config.h"
#include "shell/fen.h"
#include "shell/platform.h"

int engineMain() {
    openEngineLog();
    prepareProcess();
    std::cout << "feature done=0\n";
    if (readConfiguration() == 1)
        std::cout << "tellusererror (Quib) Could not read ini file! Move it to the right place :)\n";
    if (hashEntryCount == 0) hashEntryCount = hashEntriesFor(DEFAULT_HASH_MB);
    EngineLog << "MAIN: Finished loading book.\n";
    initTables();
    initHashKeys();
    setupFromFen(STARTUP_FEN);
    printBanner(std::cout);
    pos.material = 2;
    return 0;
}
