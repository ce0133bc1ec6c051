/*
 * Sends each message to the installed writer or, while holding, into a queue that releaseMessages
 * replays through tellUser.
 */
#include "util/messages.h"

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "util/log.h"

namespace {

MessageWriter installedWriter = nullptr;
bool holding = false;
// Owned copies: a caller's view may dangle before the release.
std::vector<std::pair<MessageKind, std::string>> held;

}  // namespace

void writeXboardMessage(MessageKind kind, std::string_view text) {
    std::cout << (kind == MessageKind::Error ? "tellusererror (Quib) " : "telluser (Quib) ") << text;
    endLine(std::cout);
}

void tellUser(MessageKind kind, std::string_view text) {
    if (holding) held.emplace_back(kind, text);
    else (installedWriter ? installedWriter : writeXboardMessage)(kind, text);
}

void setMessageWriter(MessageWriter writer) { installedWriter = writer; }

void holdMessages() { holding = true; }

void releaseMessages() {
    // Cleared first, or tellUser would append to the vector being walked instead of writing.
    holding = false;
    for (const auto& [kind, text] : held) tellUser(kind, text);
    held.clear();
}
