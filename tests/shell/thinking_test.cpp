/*
 * Checks the texts that show a search to the user: the smiley for a score, and the lines that
 * reportXboard and reportUci write. The same SearchReport goes to both writers under one capture,
 * so the expected text also fixes which of them stays silent for an event.
 */
#include "shell/thinking.h"

#include <gtest/gtest.h>

#include "board/fen.h"
#include "board/notation.h"
#include "helpers.h"

// The scores sit on both sides of each limit. A positive limit belongs to the milder face, a
// negative one to the gloomier: 300 is still "=)", but -50 is already ":-/".
TEST(Smiley, ByScore) {
    struct {
        int32_t score;
        const char* smiley;
    } cases[] = {{32501, ";-)"}, {32500, "8-D"}, {501, "8-D"},  {500, "=D"},   {301, "=D"},   {300, "=)"},
                 {101, "=)"},    {100, ":-)"},   {1, ":-)"},    {0, ":-|"},    {-49, ":-|"},  {-50, ":-/"},
                 {-99, ":-/"},   {-100, ":-("},  {-199, ":-("}, {-200, "X-/"}, {-499, "X-/"}, {-500, "X-("}};
    for (const auto& c : cases) EXPECT_STREQ(smileyFor(c.score), c.smiley) << c.score;
}

// One report, written by each protocol: xboard's thinking line shows the
// whole line in SAN, UCI's info line cuts it where the line meets a draw.
TEST(Thinking, EachProtocolWritesTheSameReport) {
    GameRecord game;
    SearchState st;
    st.game = &game;
    setupFromFen(st.pos, "4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    SearchReport r;
    r.event = ReportEvent::NewBest;
    r.depth = 3;
    r.selDepth = 5;
    r.score = 480;
    r.bound = ScoreBound::Lower;
    r.nodes = 1234;
    r.millis = 250;
    r.hashfull = 7;
    const char* moves[] = {"a1a7", "e8d8", "e1d2"};
    // The position is not advanced between moves; that works because each man still stands on its
    // starting square when its move is converted.
    for (const char* m : moves) r.pv[r.pvLength++] = coordinatesToMove(st.pos, m);
    r.pvBeforeDraw = 2;
    CapturedOutput out;
    reportXboard(st, r);
    reportUci(st, r);
    r.event = ReportEvent::IterationStart;
    r.searchNodes = 1000;
    r.quiesceNodes = 234;
    reportXboard(st, r);
    reportUci(st, r);
    // The 250 milliseconds become 25 hundredths for xboard, and 1234 * 1000 / 250 = 4936 nodes a
    // second for UCI. The iteration's start is written by xboard alone.
    EXPECT_EQ(out.text.str(),
              "3 480  25 1234 =D Ra7 Kd8 Kd2 \n"
              "info depth 3 seldepth 5 multipv 1 score cp 480 lowerbound nodes 1234 nps 4936 time 250 hashfull 7 pv "
              "a1a7 e8d8\n"
              "----------------------------------- (3ply) | 0s | 1000/234 nodes\n");
}

// With UCI_ShowWDL the chances follow the score's bound; the root move being
// searched is a short UCI line, and nothing in xboard.
TEST(Thinking, WinDrawLossAndCurrentMove) {
    GameRecord game;
    SearchState st;
    st.game = &game;
    setupFromFen(st.pos, "4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    SettingsGuard settingsGuard;
    mutableSettings().showWdl = true;
    SearchReport r;
    r.depth = 4;
    r.selDepth = 4;
    r.score = 480;
    r.bound = ScoreBound::Lower;
    r.wdl = {912, 80, 8};
    r.nodes = 10;
    // No time has passed yet, so the rate must avoid a division by zero; 10 nodes then show as nps
    // 10.
    r.millis = 0;
    r.pv[r.pvLength++] = coordinatesToMove(st.pos, "a1a7");
    r.pvBeforeDraw = 1;
    CapturedOutput out;
    reportUci(st, r);
    r.event = ReportEvent::CurrentMove;
    r.currentMove = coordinatesToMove(st.pos, "e1d2");
    // The index counts from zero and the printed number from one, hence 7.
    r.moveIndex = 6;
    reportXboard(st, r);
    reportUci(st, r);
    EXPECT_EQ(out.text.str(),
              "info depth 4 seldepth 4 multipv 1 score cp 480 lowerbound wdl 912 80 8 nodes 10 nps 10 time 0 "
              "hashfull 0 pv a1a7\n"
              "info depth 4 currmove e1d2 currmovenumber 7\n");
}
