// Helpers for the evaluation tests: one calling form for both flavours, the
// search's calling contract, and colour-mirrored FEN positions.
#pragma once

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>

#include "eval/evaluate.h"
#include "eval/evaluate_old.h"
#include "helpers.h"

// An evaluation as the tests call it: the position, the game ply, the root side.
using EvalFunction = int32_t (*)(const Position&, int32_t, Side);

// The old flavour in the same form; it reads no game ply.
inline int32_t EvaluateOldAtPly(const Position& p, int32_t, Side rootSide) { return EvaluateOld(p, rootSide); }

// The score with White positive: the search's own calling contract (White
// to move, the root side White).
inline int32_t whiteScore(EvalFunction evaluate, const std::string& fen, int32_t ply) {
    Position p;
    setupFromFen(p, fen);
    p.sideToMove = WHITE;
    return evaluate(p, ply, WHITE);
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
