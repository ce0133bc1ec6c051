#include "shell/startup.h"

#include <iostream>

#include "board/position.h"
#include "board/tables.h"
#include "book/book.h"
#include "search/tt.h"
#include "shell/config.h"
#include "shell/driver.h"
#include "shell/fen.h"
#include "shell/platform.h"

int engineMain() {
    openEngineLog();
    prepareProcess();
    std::cout << "feature done=0\n";
    if (readConfiguration() == 1)
        std::cout << "tellusererror (Quib) Could not read ini file! Move it to the right place :)\n";
    LoadBook(bookFileName);
    EngineLog << "MAIN: Finished loading book.\n";
    initTables();
    initHashKeys();
    if (hashEntryCount == 0) hashEntryCount = hashEntriesFor(DEFAULT_HASH_MB);
    hashInit(hashEntryCount);
    hashEntryCount = hashTableSize;
    setupFromFen(STARTUP_FEN);
    // Until "new" or "setboard", the start-up position is the game position.
    gamePosition = pos;
    printBanner(std::cout);
    pos.material = 2;
    runGame();
    hashRelease();
    EngineLog.close();
    return 0;
}
