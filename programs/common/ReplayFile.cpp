#include "common/ReplayFile.h"

#include "bv/core/Log.h"
#include "bv/storage/BoundedRead.h"

namespace bv {

ReplayFile readReplayFile(const std::string& path) {
    ReplayFile out;
    // A regular file of at most a replay's size, read without blocking: a
    // FIFO, a device or a huge file is refused before any of it is read.
    const BoundedRead file = readBoundedFile(path, kReplayFileMaxBytes);
    if (!file) {
        out.problem = "cannot read the replay " + logSafe(path) + ": " + file.problem;
        out.unopened = file.missing;
        return out;
    }
    ReplayReadResult read = readReplay(*file.bytes);
    if (!read.replay) {
        out.problem =
            logSafe(path) + ": " + (read.line ? "line " + std::to_string(read.line) + ": " : "") + logSafe(read.error);
        return out;
    }
    out.replay = std::move(read.replay);
    return out;
}

}  // namespace bv
