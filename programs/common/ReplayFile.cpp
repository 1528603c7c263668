#include "common/ReplayFile.h"

#include <fstream>
#include <sstream>

#include "bv/core/Log.h"

namespace bv {

ReplayFile readReplayFile(const std::string& path) {
    ReplayFile out;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        out.problem = "cannot read the replay " + logSafe(path);
        out.unopened = true;
        return out;
    }
    std::ostringstream text;
    text << in.rdbuf();
    ReplayReadResult read = readReplay(text.str());
    if (!read.replay) {
        out.problem =
            logSafe(path) + ": " + (read.line ? "line " + std::to_string(read.line) + ": " : "") + logSafe(read.error);
        return out;
    }
    out.replay = std::move(read.replay);
    return out;
}

}  // namespace bv
