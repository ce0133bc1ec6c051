// Messages for the people at the interface, from any part of the engine.
//
// Code below the shell says what it has to say (a book that cannot be
// read, a table smaller than asked for) through tellUser; the protocol in
// force has installed the function that writes it in its own form:
// "tellusererror (Quib) TEXT" or "telluser (Quib) TEXT" under xboard,
// "info string TEXT" under UCI. Until a protocol is chosen the xboard form
// is used, as start-up has always spoken it. A UCI session holds what
// start-up has to say until the interface has had its "uciok".
#pragma once

#include <string_view>

enum class MessageKind : unsigned char { Error, Note };

using MessageWriter = void (*)(MessageKind kind, std::string_view text);

// Writes a message through the installed writer (the xboard form when none
// is installed).
void tellUser(MessageKind kind, std::string_view text);

// Installs the protocol's writer; nullptr puts back the xboard form.
void setMessageWriter(MessageWriter writer);

// From now on messages wait, in order, until releaseMessages writes them
// through the writer installed then.
void holdMessages();
void releaseMessages();

// The xboard form: "tellusererror (Quib) TEXT" for an error, "telluser
// (Quib) TEXT" for a note, each on a line of its own.
void writeXboardMessage(MessageKind kind, std::string_view text);
