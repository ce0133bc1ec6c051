// Files written whole, never left half-written under their own name.
//
// A replacement writes its bytes to a temporary file beside the target (the
// target's name with REPLACEMENT_SUFFIX), and only when every write, the
// flush and the close have succeeded is the temporary file renamed over
// the target, in one step. On any failure (a full disk, a folder that
// cannot be written, a target that is a folder) the temporary file is
// removed and the target is as it was, whole or absent; the caller gets a
// one-line reason ("No space left on device"). A target that is a link is
// replaced where the link points, keeping the link; one that is no regular
// file (a device, a pipe) is written straight, since a rename would put a
// file in its place.
#pragma once

#include <fstream>
#include <string>
#include <string_view>

constexpr const char* REPLACEMENT_SUFFIX = ".part";

struct FileReplacement {
    std::string target;
    std::string temporary;
    std::fstream stream;  // open for writing, and for reading back when asked
    bool open = false;
};

// Opens the temporary file (truncated); false, with the reason in `why`,
// when it cannot be created. readBack opens it for reading as well.
bool beginReplacement(FileReplacement& file, const std::string& target, std::string& why, bool readBack = false);

// Flushes and closes the temporary file and renames it over the target.
// False, with the reason in `why`, when any write so far, the flush, the
// close or the rename failed; the temporary file is then removed.
bool finishReplacement(FileReplacement& file, std::string& why);

// Gives the replacement up: closes and removes the temporary file.
void abandonReplacement(FileReplacement& file);

// The whole file from `bytes` as one replacement.
bool replaceFile(const std::string& target, std::string_view bytes, std::string& why);

// The reason for the last failed system call, as a short text.
std::string systemReason();
