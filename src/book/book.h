// The opening book in play: loading, probing and the book's random generator.
//
// A book is a Quib book (its file starts with the magic "QB03") or, when
// its size is a whole number of 16-byte entries, a Polyglot book
// (polyglot.h), read whole at loading. The rest of this comment is about
// Quib books.
//
// A Quib book whose size is not the magic and whole records was cut short:
// loading refuses it with a message, and the engine plays without a book.
//
// Only the position keys of the book's records stay in memory (keyTable, in
// file order); every operation opens the book file afresh, reads the records
// whose key matches, and closes it again. A book that failed to load stays
// failed for the whole run: the probe finds nothing, learning does nothing
// and the hint says that no book is loaded.
//
// The book file must keep its length while the engine runs. If it does not,
// a record that can no longer be read is treated as absent.
//
// The probe draws from its own linear congruential generator (the one the
// hash keys are built with, with a separate state): "new" seeds it from the
// clock, and every probe reseeds it from the calendar second, so probes
// within one second choose alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/state.h"
#include "book/format.h"
#include "book/polyglot.h"
#include "util/random.h"

enum class BookKind : uint8_t { Quib, Polyglot };

struct OpeningBook {
    bool failed = true;
    BookKind kind = BookKind::Quib;
    std::vector<uint64_t> keyTable;       // a Quib book's keys, in file order
    std::vector<PolyglotEntry> polyglot;  // a Polyglot book's entries, sorted by key
    std::string fileName;
};

extern OpeningBook openingBook;

// A move annotated good or bad gains or loses this much in the probe's choice.
constexpr int32_t ANNOTATION_BONUS = 70;
constexpr int32_t MAX_BOOK_RANDOM = RANDOM_MAX;  // largest generator value, and largest width

void LoadBook(const std::string& fileName);

// A book move for st.pos, or the empty move (always in a Chess960
// position). In a Quib book the choice
// weighs each legal book move by learned value, annotation and a random part
// of up to bkwidth; the top score wins. In a Polyglot book it draws among the
// legal moves by weight, as bookvariety says (chooseByWeight).
Move ProbeBook(SearchState& st);

// A Polyglot book's legal moves of st.pos with their weights, in file order;
// unreadable and illegal entries are left out.
std::vector<std::pair<Move, uint16_t>> PolyglotBookMoves(SearchState& st);

// The records of the position with this key, in file order.
std::vector<BookRecord> ReadBookRecords(uint64_t key);

// The number of the first record of the book file that is the same record
// as `record`; -1 when there is none.
int64_t FindBookRecord(const BookRecord& record);

// Key-table entries equal to `key`.
int64_t countBookKeys(uint64_t key);

// The book's generator: values 0..32767.
void seedBookRandom(uint32_t seed);
int32_t bookRandom();

// The "new" command's seeding, from the calendar time in seconds.
void seedBookRandomFromClock();

// True when the record's move can be played in st.pos: a book of illegal
// moves is damaged, and its moves are never made.
bool bookMoveIsLegal(SearchState& st, const BookRecord& record);
