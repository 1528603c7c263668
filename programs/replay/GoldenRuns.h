#pragma once
// The scripted runs behind the golden replays in tests/replays/: each plays
// the real game on the headless driver with a recorder attached and answers
// the replay of its run.
#include <functional>
#include <string>
#include <vector>

#include "bv/replay/Replay.h"

namespace bv {

struct GoldenRun {
    std::string name;  // the file is tests/replays/<name>.bvr
    std::string what;  // one line for people
    // Records the run; `why` says what went wrong when it answers false (the
    // round did not end the way the run is about).
    std::function<bool(Replay& out, std::string& why)> record;
};

const std::vector<GoldenRun>& goldenRuns();

}  // namespace bv
