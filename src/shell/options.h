// The engine's options: one table that is the single source of every
// setting the interfaces and quib.ini can change.
//
// Each entry names its setting for UCI, for xboard's engine dialog and for
// quib.ini (an absent name: not offered there), gives its type, its range
// or choices, and says what a change sets off (a new table size, a book
// loaded, threads made). The UCI "option" lines, xboard's "feature option="
// lines, "setoption", xboard's "option" command and the configuration
// reader all walk it. An entry's default is its setting's value when the
// interface asks: what quib.ini said, or the Settings default.
//
// From an interface, a value is checked before it is set: a number that is
// not one or is out of range, a choice not on the list, or an unknown name
// is refused with a message in the protocol's own form, and the setting
// stays as it was. A level of playing strength out of range is the one
// exception: it is held to the range, with a note that says so. A choice
// also reads by its earlier name (quib.ini files and interfaces keep them). quib.ini keeps its own, more forgiving
// rules: each line is logged ("INI: <label>: (<value>)"), numbers follow the digit rule, a value that is no choice
// leaves the setting alone, an unknown key is logged as unrecognised, and nothing is set off (start-up acts on the
// settings once the file is read).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

enum class Protocol : uint8_t { Uci, Xboard };

// Writes the option declarations of the protocol: "option name ..." lines
// for UCI, "feature option=..." lines for xboard.
void declareOptions(Protocol protocol, std::ostream& out);

// Sets an option from the interface (UCI names are matched whatever their
// case, xboard's exactly) and sets off what its change needs. A refused
// value or name is answered on standard output in the protocol's form
// (UCI "info string ...", xboard "Error (...): ...") and changes nothing.
// Returns true when the option was set.
bool setOption(Protocol protocol, std::string_view name, std::string_view value);

// Sets the Syzygy tables' folders (xboard's "egtpath syzygy PATH", and
// quib.ini's at start-up) and loads them; "<empty>" or nothing: no tables.
// A folder that is missing or holds no tables is named once a session.
void setTablebasePath(std::string_view paths);

// Reads the configuration file into the settings; returns 1 when the file
// cannot be opened (or is a folder), else 0.
int readConfiguration(const char* path = "quib.ini");
