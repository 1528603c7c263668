#pragma once
// Reading a replay file, the same for every program that plays one.
#include <optional>
#include <string>

#include "bv/replay/Replay.h"

namespace bv {

struct ReplayFile {
    std::optional<Replay> replay;
    // Why there is none, in one line with the path escaped as log lines
    // escape it: "cannot read the replay PATH" or "PATH: line 3: why".
    std::string problem;
    // The file could not be opened at all (there may be none).
    bool unopened = false;
};

ReplayFile readReplayFile(const std::string& path);

}  // namespace bv
