#include "eval/evaluate.h"
#include "eval/evaluate_old.h"
#include "board/position.h"
#include "search/control.h"
#include "shell/protocol.h"
int32_t Evaluate() {
    pollInput();
    clockTick();
    int32_t score = pos.materialsc;
    if (rootSide == -1) score = -score;
    if (pos.sideToMove != rootSide) score = -score;
    return score;
}
int32_t EvaluateOld() { return Evaluate(); }
