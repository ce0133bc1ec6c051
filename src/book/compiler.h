// The book compiler: PBK text to a book file.
//
// A PBK line is a run of 5-character tokens played from the start position,
// ended by a line break (CR LF counts as one). A move token is a move in
// coordinates ("e2e4", castling as the king's move) and an annotation
// character ("!" good, "?" bad, the promotion letter, or a space); a token
// whose third character is ":" repeats the move at the same place of the
// previous line. Each move becomes one record keyed by the position it is
// played in; a (position, move, annotation) already written is counted as a
// transposition instead.
//
// Every move is checked: a token that is not a legal move, or a repeat the
// previous line does not back, ends that line's contribution with a
// report. Lines are held to MAX_LINE_MOVES moves. A token cut short by a
// line break (trailing spaces stripped by an editor) still counts, with a
// space for its annotation.
#pragma once

#include <iostream>
#include <ostream>
#include <string>

#include "board/position.h"

// The moves of one line a book can hold: the board keeps MAX_PLY positions.
constexpr int MAX_LINE_MOVES = MAX_PLY - 1;

// Compiles the PBK file into the book file, reporting on `out`. Refuses
// without touching any file when the PBK file cannot be read, when the book
// file cannot be created, or when the book file is the PBK file or the book
// the engine has loaded. The book is written under a temporary name and
// takes its own only when whole: a write that fails (a full disk) leaves
// the book file as it was and no temporary file. True when the book was
// written. The messages of a refusal or a failure go to `errors`.
bool CompileBook(const std::string& pbkName, const std::string& bookName, std::ostream& out, std::ostream& errors);
inline bool CompileBook(const std::string& pbkName, const std::string& bookName, std::ostream& out = std::cout) {
    return CompileBook(pbkName, bookName, out, out);
}
