#pragma once
// The game's state as replays check it: one checksum of everything a run
// can change (the app state, the random generator, the running scene's node
// tree and, in a round, the ball, the trail slots, the panels, the score and
// the timers), and a line describing it for people.
#include <cstdint>
#include <memory>
#include <string>

#include "app/MyApp.h"
#include "bv/replay/ReplayRecorder.h"
#include "native/NativeBridge.h"

namespace bv {

class Engine;

uint64_t replayChecksum(MyApp& app);
// Such as "MainScene score 3 frame 1234, ball at (240, 512.5)".
std::string replaySummary(MyApp& app);

// startGame (app/StartUp.h), and the probe and summary of the game it
// started, for a replay's recorder or player.
struct ReplayableGame {
    std::unique_ptr<NativeBridge> bridge;
    std::unique_ptr<MyApp> app;
};
// The game runs on the given bridge (none: the desktop's, without Share).
std::shared_ptr<ReplayableGame> startGameWithProbe(Engine& engine, StateProbe& probe, StateSummary& summary,
                                                   std::unique_ptr<NativeBridge> bridge = nullptr);

}  // namespace bv
