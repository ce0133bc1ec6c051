/*
 * Passes messages to the installed writer, or to the xboard form while the pointer is null.
 */
#include "util/messages.h"

#include <iostream>

#include "util/log.h"

namespace {

MessageWriter installedWriter = nullptr;

}  // namespace

void writeXboardMessage(MessageKind kind, std::string_view text) {
    std::cout << (kind == MessageKind::Error ? "tellusererror (Quib) " : "telluser (Quib) ") << text;
    // Flushed at once, so the interface sees the message without waiting for more output.
    endLine(std::cout);
}

void tellUser(MessageKind kind, std::string_view text) {
    (installedWriter ? installedWriter : writeXboardMessage)(kind, text);
}

void setMessageWriter(MessageWriter writer) { installedWriter = writer; }
