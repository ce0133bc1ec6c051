// Helpers for the evaluation tests: the globals the evaluations read, set
// and restored around a test, and colour-mirrored FEN positions.
#pragma once

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>

#include "helpers.h"
#include "search/control.h"
#include "shell/protocol.h"

using EvalFunction = int32_t (*)();

// Keeps a test from reading standard input and puts gamePly and rootSide
// back as it found them.
struct EvalGlobals {
    int32_t savedGamePly = gamePly;
    int32_t savedRootSide = rootSide;
    bool savedPolling = inputPollingEnabled;

    EvalGlobals() {
        inputPollingEnabled = false;
        rootSide = WHITE;
    }
    ~EvalGlobals() {
        gamePly = savedGamePly;
        rootSide = savedRootSide;
        inputPollingEnabled = savedPolling;
    }
};

// The score with White positive: the search's own calling contract (White
// to move, the root side White).
inline int32_t whiteScore(EvalFunction evaluate, const std::string& fen, int32_t ply) {
    setup(fen.c_str());
    gamePly = ply;
    rootSide = WHITE;
    pos.sideToMove = WHITE;
    return evaluate();
}

// The same position with the colours swapped: ranks reversed, White and
// Black exchanged, castling rights and the side to move with them.
inline std::string mirrorFen(const std::string& fen) {
    std::istringstream in(fen);
    std::string placement, side, castling;
    in >> placement >> side >> castling;
    std::string mirrored;
    for (size_t end = placement.size(); end != std::string::npos;) {
        size_t slash = placement.rfind('/', end - 1);
        size_t start = slash == std::string::npos ? 0 : slash + 1;
        if (!mirrored.empty()) mirrored += '/';
        mirrored += placement.substr(start, end - start);
        end = slash;
    }
    auto swapCase = [](char c) {
        return static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
    };
    std::transform(mirrored.begin(), mirrored.end(), mirrored.begin(), swapCase);
    std::string rights;
    for (char c : std::string("KQkq"))
        if (castling.find(swapCase(c)) != std::string::npos) rights += c;
    return mirrored + (side == "w" ? " b " : " w ") + (rights.empty() ? "-" : rights) + " - 0 1";
}
