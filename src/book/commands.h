// The book's console commands: the hint that lists the book moves of the
// working position ("bk"), and clear-learning, which makes every record of
// a book file fresh again while keeping the file's length and order.
#pragma once

#include <iostream>
#include <ostream>
#include <string>

#include "board/state.h"

// The hint text for st.pos: the book's name and one line per book move in
// file order, "\t<SAN> <annotation> <NN>p\n", NN the learned value as a
// percentage of 128 ("99p" at 128 and above). For a Polyglot book the lines
// are "\t<SAN> <N>%\n", N the move's share of the weight of the legal moves.
std::string BookHint(SearchState& st);

// Resets gamesPlayed to 0 and learnedValue to 64 in every record of the
// named book file; refuses (with a message on `out`) a file that does not
// begin with the magic, and says so in one line for a Polyglot book.
void ClearLearning(const std::string& fileName, std::ostream& out = std::cout);
