#pragma once
// The game's state as replays check it: one checksum of everything a run
// can change (the app state, the random generator, the running scene's node
// tree and, in a round, the ball, the trail slots, the panels, the score and
// the timers), and a line describing it for people.
#include <cstdint>
#include <string>

#include "app/MyApp.h"

namespace bv {

uint64_t replayChecksum(MyApp& app);
// Such as "MainScene score 3 frame 1234, ball at (240, 512.5)".
std::string replaySummary(MyApp& app);

}  // namespace bv
