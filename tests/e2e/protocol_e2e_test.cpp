#include <gtest/gtest.h>

#include "e2e/engine_session.h"

TEST(EngineStartup, WithoutIniFile) {
    EngineSession engine;
    engine.run("quit\n", nullptr);
    EXPECT_EQ(engine.output.rfind(
                  "feature done=0\ntellusererror (Quib) Could not read ini file! Move it to the right place :)\n", 0),
              0u);
    EXPECT_FALSE(std::filesystem::exists(engine.dir / "quib.ini"));
    EXPECT_TRUE(engine.said("Hash size: 16 Mb\nOpening book: none\n"));
    EXPECT_EQ(engine.exitCode, 0);
}

// Folders where the settings or the book should be are files that cannot be opened.
TEST(EngineStartup, FoldersInPlaceOfFiles) {
    EngineSession engine;
    std::filesystem::create_directory(engine.dir / "quib.ini");
    engine.run("quit\n", nullptr);
    EXPECT_TRUE(engine.said("tellusererror (Quib) Could not read ini file! Move it to the right place :)\n"));

    std::filesystem::remove(engine.dir / "quib.ini");
    std::filesystem::create_directory(engine.dir / "books");
    engine.run("quit\n", "hash 1\nbook books\n");
    EXPECT_TRUE(engine.said("tellusererror (Quib) OK, I can't open that opening book file: books. "));
    EXPECT_FALSE(engine.said("file format of the opening book is wrong"));
}

// A network file that cannot be one (a folder, an endless device) is named
// in the protocol's message and the network in use stays: named in
// quib.ini the engine starts with the built-in network, and an interface's
// option leaves the one in use; the engine then searches on.
TEST(EngineStartup, ABadNetworkFileIsReportedAndTheEngineGoesOn) {
    struct {
        const char* name;
        const char* ini;
        std::string input;
        std::vector<std::string> said;
    } cases[] = {
        {"xboard: quib.ini",
         "hash 1\nevalfile .\n",
         "xboard\nprotover 2\nnew\nusermove e2e4\n",
         {"tellusererror (Quib) the network file . is refused: it is a folder; the network in use stays\n", "\nmove "}},
        {"xboard: the option",
         "hash 1\n",
         "xboard\nprotover 2\noption EvalFile=/dev/zero\noption EvalFile=.\nnew\nusermove e2e4\n",
         {"tellusererror (Quib) the network file /dev/zero is refused: it is longer than any network",
          "tellusererror (Quib) the network file . is refused: it is a folder", "\nmove "}},
        {"UCI: quib.ini",
         "hash 1\nevalfile /dev/zero\n",
         "uci\nposition startpos\ngo depth 2\n",
         {"\nuciok\ninfo string the network file /dev/zero is refused: it is longer than any network", "\nbestmove "}},
        {"UCI: the option",
         "hash 1\n",
         "uci\nsetoption name EvalFile value .\nsetoption name EvalFile value /dev/zero\nposition startpos\ngo "
         "depth 2\n",
         {"\ninfo string the network file . is refused: it is a folder; the network in use stays\n",
          "\ninfo string the network file /dev/zero is refused: it is longer than any network", "\nbestmove "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineSession engine;
        engine.run(c.input + "quit\n", c.ini);
        for (const std::string& line : c.said) EXPECT_TRUE(engine.said(line)) << line << "\n" << engine.output;
        EXPECT_EQ(engine.exitCode, 0);
    }
}

TEST(EngineStartup, SettingsBannerAndLog) {
    EngineSession engine;
    engine.run("ping 1\n", "hash 24\nbook missing.bk\nflavor old\n");
    EXPECT_TRUE(engine.said("Hash size: 25 Mb\nOpening book: missing.bk\n"));
    EXPECT_TRUE(
        engine.said("tellusererror (Quib) OK, I can't open that opening book file: missing.bk. Consult the "
                    "Quib.txt file, it will tell you what to do, cos this can't go on!\n"));
    EXPECT_EQ(engine.log.rfind("INI: Hash size: (24)\nINI: Book file: (missing.bk)\nINI: Flavor set to: (old)\n"
                               "BOOK: Loading book: missing.bk\nMAIN: Finished loading book.\n"
                               "MC: Master Control taking over.\n",
                               0),
              0u);
    EXPECT_TRUE(engine.logged("WB: command from wb: (ping)\n"));

    // The next start empties the log.
    writeFile(engine.dir / "quib.ini", "hash 1\n");
    engine.run("quit\n", nullptr);
    EXPECT_FALSE(engine.logged("(ping)"));
}

// Two engines started in one folder share quib.log: the second's start
// empties it, and from then on every line of both lands whole at its end,
// none over another and no gap of NUL bytes where the first engine's
// offset had been.
TEST(EngineStartup, TwoEnginesInOneFolderShareTheLog) {
    constexpr int ROUNDS = 50;
    const std::string fens[2] = {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1"};
    EngineSession first, second;
    second.shareFolderOf(first);
    first.start();
    first.send("xboard\nprotover 2\nping 1\n");
    ASSERT_TRUE(first.waitFor("^pong 1$"));
    second.start();
    second.send("xboard\nprotover 2\nping 1\n");
    ASSERT_TRUE(second.waitFor("^pong 1$"));
    for (int round = 0; round < ROUNDS; ++round) {
        first.send("setboard " + fens[0] + "\n");
        second.send("setboard " + fens[1] + "\n");
    }
    first.send("ping 2\n");
    second.send("ping 2\n");
    ASSERT_TRUE(first.waitFor("^pong 2$"));
    ASSERT_TRUE(second.waitFor("^pong 2$"));
    first.send("quit\n");
    second.send("quit\n");
    first.finish();
    second.finish();
    std::string log = readFile(first.dir / "quib.log");
    EXPECT_EQ(log.find('\0'), std::string::npos);
    for (const std::string& fen : fens)
        EXPECT_EQ(occurrences(log, "\nWB: Set board to: (" + fen + ")\n"), size_t{ROUNDS});
    EXPECT_EQ(occurrences(log, "WB: command from wb: (quit)\n"), 2u) << log;
}

TEST(Protocol, FeaturesPingAndUnknownWords) {
    EngineSession engine;
    engine.run("xboard\nprotover 2\nping 7\nfoo bar\ne2e4\naccepted usermove\nrejected colors\nquit\n");
    // The features, the options, and done=1 last.
    EXPECT_TRUE(engine.said(
        "\nfeature myname=\"Quib v2.3\" playother=1 usermove=1 colors=0 setboard=1 ping=1 "
        "sigint=0 sigterm=0 reuse=1 analyze=1 memory=1 smp=1 variants=\"normal,fischerandom\" egt=\"syzygy\"\n"
        "feature exclude=1\n"
        "feature option=\"Book File -file <empty>\"\n"
        "feature option=\"Book Width -spin 30 1 32767\"\n"
        "feature option=\"Book Variety -spin 100 0 100\"\n"
        "feature option=\"Book Learning -spin 30 0 1000\"\n"
        "feature option=\"Evaluation -combo *classic /// older /// fitted /// nnue\"\n"
        "feature option=\"EvalFile -file <empty>\"\n"
        "feature option=\"Style -combo *classic /// modern\"\n"
        "feature option=\"Move Overhead -spin 50 0 5000\"\n"
        "feature option=\"MultiPV -spin 1 1 64\"\n"
        "feature option=\"Limit Strength -check 0\"\n"
        "feature option=\"Elo -spin 1350 1350 2200\"\n"
        "feature option=\"Log File -file quib.log\"\n"
        "feature done=1\n"));
    EXPECT_TRUE(engine.said("\npong 7\n"));
    for (const char* word : {"foo", "bar", "e2e4"})
        EXPECT_EQ(engine.count(std::string("Illegal move: ") + word + "\n"), 1u) << word;
    EXPECT_FALSE(engine.said("Illegal move: usermove"));
    EXPECT_TRUE(
        engine.said("tellusererror (Quib) Winboard rejects my feature: colors and life is not worth living "
                    "without it! (maybe)\n"));
    EXPECT_TRUE(engine.logged("WB: Protocol version: 2\n"));
    EXPECT_TRUE(engine.logged("WB: Unrecognized command: foo\n"));
}

// "?" ends the search at once: the move goes out and the engine reads on.
TEST(Protocol, LevelTimeBudgetAndMoveNow) {
    EngineSession engine;
    engine.run("new\nlevel 40 5 0\ntime 30000\nusermove e2e4\n?\nping 1\n");
    EXPECT_TRUE(engine.logged("MC: Devoted: 7290 ms to this search!\n"));
    size_t move = engine.output.find("\nmove ");
    ASSERT_NE(move, std::string::npos);
    EXPECT_LT(move, engine.output.find("pong 1"));
    EXPECT_TRUE(engine.logged("GCMOVE: This move generated: "));
    EXPECT_TRUE(engine.logged("Making GameMove: "));
}

TEST(Protocol, UsermoveUndoSetboard) {
    EngineSession engine;
    engine.run(
        "new\nforce\nusermove e2e4\nusermove e7e5\nundo\nperft 1\n"  // back to Black to move after 1. e4
        "usermove e2e5\n"                                            // not legal there
        "setboard 8/8/8/8/8/8/8/K6k w - - 0 1\nperft 1\nquit\n");
    EXPECT_TRUE(engine.logged("WB: Usermove: e2e4\nWB: Read as: e4\n"));
    EXPECT_TRUE(engine.logged("WB: Unmaking Move\n"));
    EXPECT_TRUE(engine.said("Nodes searched: 20\n"));
    EXPECT_TRUE(engine.said("Illegal move: e2e5\n"));
    EXPECT_TRUE(engine.logged("WB: Usermove: e2e5\nWB: Read as: . \n"));
    EXPECT_TRUE(engine.logged("WB: Set board to: (8/8/8/8/8/8/8/K6k w - - 0 1)\n"));
    EXPECT_TRUE(engine.said("Nodes searched: 3\n"));
    EXPECT_FALSE(engine.said("\nmove "));
}

TEST(Protocol, NewDuringASearchSendsNoMove) {
    EngineSession engine;
    engine.run("new\nlevel 40 5 0\ntime 30000\nusermove e2e4\nnew\nping 3\n");
    EXPECT_TRUE(engine.said("pong 3\n"));
    EXPECT_FALSE(engine.said("\nmove "));
    EXPECT_EQ(engine.count("tellics kib Quib v2.0 (beta) wishes you the best of luck!\n"), 2u);
}

TEST(Protocol, QuitDuringASearchPlaysTheMoveAndEnds) {
    EngineSession engine;
    engine.run("new\ntime 30000\nusermove e2e4\nquit\nping 9\n");
    EXPECT_TRUE(engine.said("\nmove "));
    EXPECT_FALSE(engine.said("pong 9"));
    EXPECT_EQ(engine.exitCode, 0);
}

TEST(Protocol, ResultLearnsOnlyFromDecisiveOrDrawnGames) {
    EngineSession engine;
    writeFile(engine.dir / "lines.pbk", "e2e4 e7e5 \n");
    engine.run("compilemb\nlines.pbk\nlines.bk\nquit\n");
    ASSERT_TRUE(std::filesystem::exists(engine.dir / "lines.bk"));

    engine.run("new\nforce\nusermove e2e4\nusermove e7e5\nresult 0-1 {Black wins}\n", "hash 1\nbook lines.bk\n");
    EXPECT_TRUE(engine.said("I found: 1 bookmoves!\n"));
    EXPECT_TRUE(engine.logged("WB: Game over: 0-1\n"));
    EXPECT_TRUE(engine.logged("WB: Comment: {Black wins} \n"));
    EXPECT_TRUE(engine.logged("LEARN: "));

    engine.run("new\nforce\nusermove e2e4\nresult * {Aborted game}\n", "hash 1\nbook lines.bk\n");
    EXPECT_FALSE(engine.said("I found: "));
    EXPECT_TRUE(engine.logged("WB: Comment: {Aborted game} \n"));

    // The comment ends with its line: a result sent without one, or with
    // one never closed, leaves the commands after it alone.
    engine.run("new\nresult 1-0\nping 1\nresult 0-1 {never closed\nping 2\nresult *\n", "hash 1\n");
    EXPECT_TRUE(engine.said("pong 1\npong 2\n")) << engine.output;
}

TEST(GameEnd, EngineMatesAndAnnouncesIt) {
    EngineSession engine;
    engine.run("new\nforce\nsetboard 6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1\ntime 1000\ngo\nping 1\n");
    size_t move = engine.output.find("move a1a8\n");
    size_t mate = engine.output.find("1-0 {White Mates}\n");
    ASSERT_NE(move, std::string::npos);
    ASSERT_NE(mate, std::string::npos);
    EXPECT_LT(move, mate);
    EXPECT_LT(mate, engine.output.find("pong 1"));
    EXPECT_TRUE(engine.logged("MC: Black mated\n"));
}

TEST(GameEnd, StalemateWithTheEngineToMove) {
    EngineSession engine;
    engine.run("new\nforce\nsetboard 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo\nping 1\n");
    EXPECT_TRUE(engine.said("1/2-1/2 {Stalemate}\n"));
    EXPECT_FALSE(engine.said("\nmove "));
    EXPECT_TRUE(engine.said("pong 1"));
}

TEST(GameEnd, InsufficientMaterialAfterSixteenPlies) {
    // King and bishop against king; the kings walk without repeating.
    const char* walk[] = {"a1a2", "h8g8", "a2a3", "g8f8", "a3a4", "f8e8", "a4a5", "e8d8", "a5a6",
                          "d8d7", "a6a7", "d7d6", "a7a8", "d6d5", "a8b8", "d5d4", "b8c8"};
    std::string input = "new\nforce\nsetboard 7k/8/8/8/8/8/8/K1B5 w - - 0 1\n";
    std::string early = input;
    for (int i = 0; i < 17; ++i) {
        input += std::string("usermove ") + walk[i] + "\n";
        if (i < 16) early += std::string("usermove ") + walk[i] + "\n";
    }
    EngineSession engine;
    engine.run(early + "ping 1\n");
    EXPECT_FALSE(engine.said("Draw by insufficient material"));
    engine.run(input + "ping 1\n");
    EXPECT_TRUE(engine.said("1/2-1/2 {Draw by insufficient material}\n"));
    EXPECT_TRUE(engine.logged("MC: Draw by material\nMC: Material: 1\n"));
}

TEST(GameEnd, ThreefoldRepetition) {
    EngineSession engine;
    // The first game's capture at ply 2 must not hide the second game's repetitions.
    engine.run(
        "new\nforce\nusermove e2e4\nusermove d7d5\nusermove e4d5\n"
        "new\nforce\nusermove g1f3\nusermove g8f6\nusermove f3g1\nusermove f6g8\n"
        "usermove g1f3\nusermove g8f6\nusermove f3g1\nusermove f6g8\nping 1\n");
    EXPECT_TRUE(engine.said("1/2-1/2 {Draw by repetition}\n"));
    EXPECT_TRUE(engine.logged("MC: Draw by repetition\nMC: We are at move: 6\n6) "));
}

// The same men with other castling rights are another position: the third
// Ng1 is the first without rights. Two more rounds repeat it for real.
TEST(GameEnd, RepetitionNeedsTheSameRights) {
    std::string moves = "new\nforce\n";
    for (const char* m :
         {"e2e4", "e7e5", "g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "e1e2", "e8e7", "e2e1", "e7e8", "f3g1"})
        moves += std::string("usermove ") + m + "\n";
    EngineSession engine;
    engine.run(moves + "ping 1\n");
    EXPECT_FALSE(engine.said("Draw by repetition"));
    engine.run(moves +
               "usermove f6g8\nusermove g1f3\nusermove g8f6\nusermove f3g1\n"
               "usermove f6g8\nusermove g1f3\nusermove g8f6\nusermove f3g1\nping 1\n");
    EXPECT_TRUE(engine.said("1/2-1/2 {Draw by repetition}\n"));
}

// A move searched for a position that a command replaced is not played.
TEST(Protocol, SetboardDuringTheEnginesSearchDropsItsMove) {
    EngineSession engine;
    engine.run(
        "new\nforce\nsetboard 4k3/8/8/8/8/8/8/R3K3 w - - 0 1\ntime 30000\ngo\n"
        "setboard 4k3/8/8/8/8/8/8/4K2R b - - 0 1\nping 1\n");
    EXPECT_TRUE(engine.said("pong 1\n"));
    EXPECT_FALSE(engine.said("\nmove "));
}

TEST(Console, PerftAndBenchOnTheGamePosition) {
    EngineSession engine;
    engine.run("new\nperft 2\nperft x\nbench 2\neval\nusermove e2e4\nquit\n");
    EXPECT_TRUE(engine.said("\nNodes searched: 400\n"));
    EXPECT_TRUE(engine.said("\ng1f3: 20\n"));
    EXPECT_TRUE(engine.said("Error (perft depth 1 to 50): 72\n"));  // "x" reads as 72
    EXPECT_TRUE(engine.said("\nEvaluation: 0\n"));
    EXPECT_TRUE(engine.logged("WB: Read as: e4\n"));  // the game was left as it was
}

// "epd" asks for the file and the time and runs the suite; an unrecognised
// best move does not wait for a key when the input is a pipe, and the game
// is left as it was.
TEST(Console, EpdSuiteFromTheCommandLoop) {
    EngineSession engine;
    writeFile(engine.dir / "suite.epd",
              "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - bm Ra8#; id \"mate\";\n"
              "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - bm a1a8; id \"coordinates\";\n");
    ASSERT_TRUE(engine.play({Step::send("new\nforce\nusermove e2e4\nepd\nsuite.epd\n1\n"), Step::line("^Test Complete"),
                             Step::send("epd\nmissing.epd\n1\nusermove e7e5\nquit\n")}));
    EXPECT_TRUE(
        engine.said("\nPreparing to run test suite! State path and filename of the EPD file.\n"
                    "\nSure, now tell me how long I'm supposed to test each position.\n"
                    "\nLoading suite.\nOpened file: suite.epd\nNew line --- "));
    EXPECT_TRUE(engine.said("\nUNRECOGNIZED MOVE: (a1a8) id \"coordinates\";"));
    EXPECT_TRUE(engine.said("\n           Solved:   1\n               of:   2\n"));
    EXPECT_TRUE(engine.said("\nLoading suite.\nCould not open EPD file: missing.epd"));
    EXPECT_EQ(engine.count("Test Complete"), 1u);
    EXPECT_TRUE(engine.logged("WB: Read as: e5\n"));
    EXPECT_EQ(engine.exitCode, 0);
}

TEST(Console, QuitDuringASuiteEndsItWithoutTheReport) {
    EngineSession engine;
    std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4;\n";
    writeFile(engine.dir / "suite.epd", start + start);
    ASSERT_TRUE(engine.play({Step::send("epd\nsuite.epd\n5\n"), Step::line("___ POSITION 0/2 ___"),
                             Step::logEntry("^SEARCH: "), Step::send("quit\n")}));
    EXPECT_TRUE(engine.said("___ POSITION 0/2 ___"));
    EXPECT_FALSE(engine.said("___ POSITION 1/2 ___"));
    EXPECT_FALSE(engine.said("Test Complete"));
    EXPECT_EQ(engine.exitCode, 0);
}

// With "hard" the engine thinks on the opponent's time; the opponent's move
// ends that search and the engine replies from the new position.
TEST(Protocol, PonderingUntilTheOpponentMoves) {
    EngineSession engine;
    // With no clock the reply goes out at once; the opponent's move waits
    // until the engine is thinking on the opponent's time.
    ASSERT_TRUE(engine.play({Step::send("new\nhard\nusermove e2e4\n"), Step::logEntry("^Making GameMove: "),
                             Step::logEntry("^SEARCH: "), Step::send("usermove g1f3\n"), Step::line("^move "),
                             Step::line("^move "), Step::send("quit\n")}));
    EXPECT_EQ(engine.count("\nmove "), 2u);
    size_t reply = engine.log.find("Making GameMove: ");
    size_t opponent = engine.log.find("WB: Usermove: g1f3\nWB: Read as: Nf3\n");
    ASSERT_NE(reply, std::string::npos);
    ASSERT_NE(opponent, std::string::npos);
    EXPECT_NE(engine.log.substr(reply, opponent - reply).find("\nSEARCH: "), std::string::npos);  // pondered
    EXPECT_EQ(engine.exitCode, 0);
}

// A position no game can reach is refused and the game stays as it was
// (two kings a side, a pawn on the last rank, no kings, nine files, a side
// to move of x, the side not to move in check); castling rights without
// their king and rook are dropped.
TEST(Protocol, SetboardRefusesIllegalPositionsAndUnbackedRights) {
    EngineSession engine;
    engine.run(
        "new\nforce\n"
        "setboard 4k3/8/8/8/8/8/8/K3K3 w - - 0 1\n"
        "setboard 4k3/8/8/8/8/8/8/4K2p b - - 0 1\n"
        "setboard 8/8/8/8/8/8/8/8 w - - 0 1\n"
        "setboard 4k4/8/8/8/8/8/8/4K3 w - - 0 1\n"
        "setboard 4k3/8/8/8/8/8/8/4K3 x - - 0 1\n"
        "setboard 4k3/8/8/8/8/8/8/4K2r b - - 0 1\n"
        "perft 1\n"
        "setboard 4k3/8/8/8/8/8/8/4K3 w K - 0 1\nusermove e1g1\n"
        "setboard 4k3/8/8/8/8/8/8/4K2N w KQkq - 0 1\nusermove e1g1\nusermove h1g3\nperft 1\nquit\n");
    EXPECT_EQ(engine.count("tellusererror Illegal position\n"), 6u);
    EXPECT_TRUE(engine.said("\nNodes searched: 20\n"));  // the initial position is still the game
    EXPECT_EQ(engine.count("Illegal move: e1g1\n"), 2u);
    EXPECT_TRUE(engine.logged("WB: Read as: Ng3\n"));
    EXPECT_TRUE(engine.said("\nNodes searched: 5\n"));
    EXPECT_EQ(engine.exitCode, 0);
}

// A clock with too little left to spread over the moves means "move at once",
// not "no limit".
TEST(Protocol, AnEmptyClockMovesAtOnce) {
    for (const char* clock : {"120", "0"}) {
        SCOPED_TRACE(clock);
        EngineSession engine;
        // The input stays open until the move is out, so that only the clock
        // can end the search.
        ASSERT_TRUE(engine.play({Step::send(std::string("new\nlevel 40 5 0\ntime ") + clock + "\nusermove e2e4\n"),
                                 Step::line("^move "), Step::send("quit\n")}));
        EXPECT_TRUE(engine.logged("MC: Devoted: 1 ms to this search!\n"));
        EXPECT_TRUE(engine.logged("EV: Running late: "));  // the clock ended the search, not the input
        EXPECT_TRUE(engine.said("\nmove "));
    }
}

// Numbers at the ends of what the digit rule can produce are held to a
// range the engine can count with (the sanitizer build stops on any overflow).
TEST(Protocol, ExtremeNumbers) {
    EngineSession engine;
    engine.run(
        "new\nbench 99999999999\nperft -2147483648\n"
        "level 2147483648 0 0\ntime 99999999999\nusermove e2e4\n?\n"
        "level -2147483648 0 0\ntime -2147483648\nusermove d2d4\nping 1\ntime");
    EXPECT_EQ(engine.count("\nmove "), 2u);
    EXPECT_TRUE(engine.logged("MC: Devoted: 2147260 ms to this search!\n"));  // 10000 moves to go
    EXPECT_TRUE(engine.logged("MC: Devoted: 1 ms to this search!\n"));
    EXPECT_TRUE(engine.said("Error (bench depth 1 to 51): 2147483647\n"));
    EXPECT_TRUE(engine.said("Error (perft depth 1 to 50): -2147483648\n"));
    EXPECT_TRUE(engine.said("pong 1\n"));
    EXPECT_EQ(engine.exitCode, 0);
}

// Analyze mode thinks on the game position until "exit"; "." asks for a
// status line (the engine has none) and the search goes on.
TEST(Protocol, AnalyzeUntilExit) {
    EngineSession engine;
    ASSERT_TRUE(engine.play({Step::send("new\nforce\nusermove e2e4\nanalyze\n"), Step::line(R"(^-+ \(3ply\))"),
                             Step::send(".\n"), Step::logEntry(R"(command from wb: \(\.\))"),
                             Step::send("exit\nping 1\n"), Step::line("^pong 1$"), Step::send("quit\n")}));
    EXPECT_TRUE(engine.said("----------------------------------- (3ply)"));
    EXPECT_TRUE(engine.logged("WB: command from wb: (.)\n"));
    size_t exit = engine.log.find("WB: command from wb: (exit)");
    ASSERT_NE(exit, std::string::npos);
    EXPECT_EQ(engine.log.find("SEARCH: ", exit), std::string::npos);  // no search after "exit"
    EXPECT_TRUE(engine.said("pong 1\n"));
    EXPECT_FALSE(engine.said("\nmove "));
    EXPECT_EQ(engine.exitCode, 0);
}

// The console utilities wait until no search is running.
TEST(Protocol, BusyWhileSearching) {
    EngineSession engine;
    ASSERT_TRUE(engine.play({Step::send("new\nanalyze\n"), Step::line(XBOARD_SEARCHING),
                             Step::send("perft 2\nbench\nepd\ncompilemb\nclearlearning\n"),
                             Step::line(R"(^Error \(busy\): clearlearning$)"), Step::send("exit\nquit\n")}));
    for (const char* word : {"perft", "bench", "epd", "compilemb", "clearlearning"})
        EXPECT_EQ(engine.count(std::string("Error (busy): ") + word + "\n"), 1u) << word;
    EXPECT_FALSE(engine.said("Nodes searched"));
    EXPECT_EQ(engine.exitCode, 0);
}

// With a book line for the position, the engine plays the book move without
// searching.
TEST(Protocol, PlaysABookMove) {
    EngineSession engine;
    writeFile(engine.dir / "lines.pbk", "d2d4 d7d5 \n");
    engine.run("compilemb\nlines.pbk\nlines.bk\nquit\n");
    engine.run("new\ngo\nping 1\n", "hash 1\nbook lines.bk\n");
    EXPECT_TRUE(engine.said("\nmove d2d4\n"));
    EXPECT_FALSE(engine.logged("GCMOVE: "));
    EXPECT_TRUE(engine.logged("Making GameMove: d4\n"));
}

// A Polyglot book serves both protocols; learning leaves its file as it was.
TEST(Protocol, PlaysFromAPolyglotBook) {
    EngineSession engine;
    std::filesystem::copy_file(std::string(QUIB_TEST_DATA) + "/polyglot/book.bin", engine.dir / "pg.bin");
    std::string before = readFile(engine.dir / "pg.bin");
    const char* ini = "hash 1\nbook pg.bin\nbookvariety 0\n";  // always the heaviest move
    engine.run("new\nbk\nusermove e2e4\nping 1\nresult 1-0 {White wins}\nping 2\n", ini);
    EXPECT_TRUE(engine.said("Opening book: pg.bin\n"));
    EXPECT_TRUE(engine.said("\nmove c7c5\n"));
    EXPECT_TRUE(engine.said(" moves in this position:\n\te4 83%\n\td4 17%\n"));
    EXPECT_TRUE(engine.said("pong 2\n"));
    engine.run("uci\nsetoption name OwnBook value true\nposition startpos\ngo wtime 1000 btime 1000\nquit\n", ini);
    EXPECT_TRUE(engine.said("\ninfo string book move e2e4\nbestmove e2e4\n"));
    EXPECT_EQ(readFile(engine.dir / "pg.bin"), before);
}

// The commands tournament tools send: a time per move, a depth limit, the
// table size, options; and "level" with a real base and increment, which
// the time manager spreads in the modern style.
TEST(Protocol, ToolCommands) {
    struct {
        const char* name;
        std::string input;
        const char* ini;
        std::vector<std::string> logged, said, notLogged;
    } cases[] = {
        {"st: a second a move, less the overhead and a sixteenth",
         "new\nst 1\nusermove e2e4\n?\nquit\n",
         "hash 1\n",
         {"MC: Devoted: 888 ms to this search!\n"},
         {"\nmove "},
         {}},
        {"st with a fraction",
         "new\nst 0.5\nusermove e2e4\n?\nquit\n",
         "hash 1\n",
         {"MC: Devoted: 419 ms to this search!\n"},
         {"\nmove "},
         {}},
        {"sd: no iteration beyond the depth",
         "new\nsd 2\nusermove e2e4\nping 1\n",
         "hash 1\n",
         {"SEARCH: 2."},
         {"\nmove ", "pong 1"},
         {"SEARCH: 3."}},
        {"level in the classic style: the old budget",
         "new\nlevel 0 0:10 0.1\ntime 1000\nusermove e2e4\n?\nquit\n",
         "hash 1\n",
         {"MC: Devoted: 210 ms to this search!\n"},
         {"\nmove "},
         {}},
        {"level in the modern style: base and increment",
         "new\nlevel 0 0:10 0.1\ntime 1000\nusermove e2e4\n?\nquit\n",
         "hash 1\nstyle modern\n",
         {"INI: Style set to: (modern)\n", "MC: Devoted: 1624 ms to this search!\n"},
         {"\nmove "},
         {}},
        {"level with moves, minutes and whole seconds",
         "new\nlevel 40 5 2\ntime 30000\nusermove e2e4\n?\nquit\n",
         "hash 1\nstyle modern\n",
         {"MC: Devoted: 35992 ms to this search!\n"},
         {"\nmove "},
         {}},
        {"level with moves in the modern style: the moves played before the engine's first count",
         "new\nlevel 40 5 0\nforce\nusermove e2e4\nusermove e7e5\nusermove g1f3\nusermove b8c6\nusermove f1b5\n"
         "usermove a7a6\nusermove b5a4\nusermove g8f6\ntime 30000\ngo\n?\nquit\n",
         "hash 1\nstyle modern\n",
         {"MC: Devoted: 33324 ms to this search!\n"},  // 36 moves to go, not 40
         {"\nmove "},
         {}},
        {"memory and options",
         "memory 2\noption Book Width=5\noption MultiPV=2\noption Evaluation=old\noption Nonsense=3\nping 2\n",
         "hash 1\n",
         {},
         {"Error (unknown option): Nonsense\n", "pong 2\n"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineSession engine;
        engine.run(c.input, c.ini);
        for (const std::string& text : c.logged) EXPECT_TRUE(engine.logged(text)) << text;
        for (const std::string& text : c.said) EXPECT_TRUE(engine.said(text)) << text;
        for (const std::string& text : c.notLogged) EXPECT_FALSE(engine.logged(text)) << text;
        EXPECT_FALSE(engine.said("Illegal move"));
        EXPECT_EQ(engine.exitCode, 0);
    }
}

// MultiPV in xboard analysis: as many thinking lines per iteration.
TEST(Protocol, AnalysisWithSeveralLines) {
    EngineSession engine;
    // The next iteration's header closes the one of two plies.
    ASSERT_TRUE(engine.play({Step::send("option MultiPV=3\nnew\nforce\nanalyze\n"), Step::line(R"(^-+ \(3ply\))"),
                             Step::send("exit\nquit\n")}));
    size_t header = engine.output.find("----------------------------------- (2ply)");
    ASSERT_NE(header, std::string::npos);
    size_t next = engine.output.find("-----------------------------------", header + 1);
    std::string iteration = engine.output.substr(header, next - header);
    EXPECT_EQ(occurrences(iteration, "\n3 "), 3u) << iteration;  // the header names the depth below the root
}

// "variant fischerandom" until "new": positions castle by the Chess960
// rules, castling comes in as O-O or as the king taking its rook and goes
// out as O-O; other variants are refused.
TEST(Protocol, FischerRandom) {
    EngineSession engine;
    engine.run(
        "xboard\nprotover 2\nnew\nvariant crazyhouse\nvariant fischerandom\n"
        "setboard rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1\nforce\nusermove O-O\nusermove b8a8\nperft 1\n"
        "new\nsetboard rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1\nusermove O-O\n"
        "new\nvariant fischerandom\nsetboard 3k1r2/8/8/8/8/7p/r6P/6KR w K - 0 1\ngo\nping 1\n");
    EXPECT_TRUE(engine.said("Error (unsupported variant): crazyhouse\n"));
    EXPECT_TRUE(engine.logged("WB: Usermove: O-O\nWB: Read as: O-O\n"));
    EXPECT_TRUE(engine.logged("WB: Usermove: b8a8\nWB: Read as: O-O-O\n"));
    EXPECT_TRUE(engine.said("\nNodes searched: 24\n"));
    // After "new" the game is standard chess again: the file letters give no rights.
    EXPECT_EQ(engine.count("Illegal move: O-O\n"), 1u);
    EXPECT_TRUE(engine.said("\nmove O-O\n"));
    EXPECT_TRUE(engine.said("pong 1\n"));
}

// "exclude" and "include" in analysis: the analysis starts again on the
// moves left, never shows an excluded one, and the game's next move (or
// "exit") brings them all back. Outside analysis, or with a move that is not
// legal, they are refused.
TEST(Protocol, AnalysisExcludesAndIncludesMoves) {
    EngineSession engine;
    ASSERT_TRUE(engine.play(
        {Step::send("xboard\nprotover 2\nnew\nforce\npost\nexclude e2e4\nanalyze\n"), Step::logEntry("^SEARCH: "),
         Step::send("exclude all\ninclude g1f3\n"), Step::logEntry(R"(command from wb: \(include\))"),
         Step::logEntry("^SEARCH: "), Step::send("exclude e2e5\ninclude all\n"),
         Step::logEntry(R"(command from wb: \(include\))"), Step::logEntry("^SEARCH: "), Step::send("exit\nquit\n")}));
    EXPECT_TRUE(engine.said("\nError (not analysing): exclude\n"));
    EXPECT_TRUE(engine.said("\nError (illegal move): exclude e2e5\n"));
    // Between "include g1f3" and the next command only Nf3 is analysed.
    size_t from = engine.log.find("WB: command from wb: (include)");
    size_t to = engine.log.find("WB: command from wb: (exclude)", from);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    std::string only = engine.log.substr(from, to - from);
    EXPECT_NE(only.find("SEARCH: "), std::string::npos) << only;
    for (size_t at = only.find("SEARCH: "); at != std::string::npos; at = only.find("SEARCH: ", at + 1))
        EXPECT_EQ(only.substr(only.find('\n', at) - 3, 3), "Nf3") << only.substr(at, 60);
    // After "include all" the analysis goes back to every move.
    EXPECT_NE(engine.log.find("ROOT: No moves!"), std::string::npos);
    EXPECT_EQ(engine.exitCode, 0);
}

// A chosen strength under xboard: the engine plays its moves on the clock.
TEST(Protocol, PlaysAtAChosenStrength) {
    EngineSession engine;
    ASSERT_TRUE(
        engine.play({Step::send("xboard\nprotover 2\noption Limit Strength=1\noption Elo=1500\nnew\nlevel 0 1 0\n"
                                "usermove e2e4\n"),
                     Step::line("^move "), Step::send("usermove d2d4\n"), Step::line("^move "), Step::send("quit\n")}));
    EXPECT_EQ(engine.count("\nmove "), 2u) << engine.output;
    EXPECT_EQ(occurrences(engine.log, "STRENGTH: 1500 chose line "), 2u) << engine.log;
    EXPECT_FALSE(engine.said("Illegal move"));
}
