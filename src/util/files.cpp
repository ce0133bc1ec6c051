/*
 * Replaces a file by writing a temporary one beside it and renaming that over the target once all
 * bytes are written. A caller begins, writes to the stream, then finishes or abandons; replaceFile
 * does the whole round for bytes in memory. The FileReplacement carries the paths, the stream and
 * the open flag between these calls. An empty temporary path marks a target that is written
 * directly.
 */
#include "util/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// The stream's failure as a reason: the system's when it set one.
std::string failureReason(int savedErrno) {
    return savedErrno != 0 ? std::string(std::strerror(savedErrno)) : std::string("the write failed");
}

}  // namespace

// Call it straight after the failure, before another call changes errno.
std::string systemReason() { return failureReason(errno); }

bool beginReplacement(FileReplacement& file, const std::string& target, std::string& why, bool readBack) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path path = target;
    // A rename over a link would replace the link itself, so the file it leads to becomes the
    // target. A link that leads nowhere is an error.
    if (fs::is_symlink(fs::symlink_status(target, error))) {
        path = fs::canonical(target, error);
        if (error) {
            why = error.message();
            return false;
        }
    }
    fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) {
        why = "it is a folder";
        return false;
    }
    // Something like a device cannot be replaced by a rename, so it is opened itself.
    bool special = fs::exists(status) && !fs::is_regular_file(status);
    file.target = path.string();
    file.temporary = special ? std::string() : file.target + REPLACEMENT_SUFFIX;
    std::ios::openmode mode = std::ios::out | std::ios::binary | std::ios::trunc;
    if (readBack) mode |= std::ios::in;
    // Cleared so that an old error is not reported as the reason for this one.
    errno = 0;
    file.stream.open(special ? file.target : file.temporary, mode);
    if (!file.stream.is_open()) {
        why = failureReason(errno);
        return false;
    }
    file.open = true;
    return true;
}

bool finishReplacement(FileReplacement& file, std::string& why) {
    if (!file.open) {
        why = "the file was never opened";
        return false;
    }
    // A write that failed before now left its reason in errno.
    bool earlier = !file.stream;
    int savedErrno = earlier ? errno : 0;
    errno = 0;
    bool written = static_cast<bool>(file.stream.flush()) && !earlier;
    if (!earlier) savedErrno = errno;
    // Closing can still fail on buffered data, so the stream is checked again before the rename.
    file.stream.close();
    if (written && file.stream.fail()) written = false, savedErrno = errno;
    file.open = false;
    std::error_code error;
    if (file.temporary.empty()) {
        if (!written) why = failureReason(savedErrno);
        return written;
    }
    // The file keeps the permissions it had.
    auto status = std::filesystem::status(file.target, error);
    if (written && std::filesystem::exists(status))
        std::filesystem::permissions(file.temporary, status.permissions(), error);
    error.clear();
    if (written) std::filesystem::rename(file.temporary, file.target, error);
    if (written && !error) return true;
    why = written ? error.message() : failureReason(savedErrno);
    // The target still has its old contents here; only the temporary file goes.
    std::filesystem::remove(file.temporary, error);
    return false;
}

// Bytes already sent to a directly written target stay there.
void abandonReplacement(FileReplacement& file) {
    if (file.stream.is_open()) file.stream.close();
    file.open = false;
    std::error_code error;
    if (!file.temporary.empty()) std::filesystem::remove(file.temporary, error);
}

bool replaceFile(const std::string& target, std::string_view bytes, std::string& why) {
    FileReplacement file;
    if (!beginReplacement(file, target, why)) return false;
    // A failed write shows in the stream's state, which finishReplacement checks.
    file.stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return finishReplacement(file, why);
}
