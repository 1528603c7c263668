#pragma once
// The one start of the game, for every program: a bridge made for the
// engine, the app built on it, a replay's recorder or player told how to
// read the game's state, then the app run. Recording and playing are two
// ways of wrapping that start.
#include <functional>
#include <memory>

#include "app/MyApp.h"
#include "bv/replay/ReplayPlayback.h"
#include "bv/replay/ReplayRecorder.h"
#include "common/PlayBridge.h"
#include "native/NativeBridge.h"

namespace bv {

class Engine;

// The game as a program keeps it alive: its bridge and the app built on it
// (null when the app could not be built; that was reported).
struct RunningGame {
    std::unique_ptr<NativeBridge> bridge;
    std::unique_ptr<MyApp> app;
};

// Makes a program's bridge once the engine is up (the desktop's Share finds
// the round's snapshot through the engine's files).
using BridgeMaker = std::function<std::unique_ptr<NativeBridge>(Engine&)>;

// Given how to read the game's state, before the game runs.
using StateWatch = std::function<void(StateProbe, StateSummary)>;

// Builds the app on the bridge, hands the watcher the probe and summary that
// read it, and runs it. A scene that cannot be built (a broken packaged
// file) is reported like any other failure; the program goes on.
std::shared_ptr<RunningGame> startGame(Engine& engine, const BridgeMaker& bridge, const StateWatch& watch = {});

// A recorded run: the recorder (which wrapped the engine's services) watches
// the engine's frames and the game's state.
std::shared_ptr<RunningGame> startRecorded(Engine& engine, ReplayRecorder& recorder, const BridgeMaker& bridge);

// A play: the player (whose services the engine was built on) feeds the
// frames and checks the game's state; the bridge is the play's own, which
// notes every native call in `asked` and acts on none.
std::shared_ptr<RunningGame> startPlayed(Engine& engine, ReplayPlayback& playback, std::shared_ptr<PlayRequests> asked);

// For the headless player (bv_replay, the tests, the benchmarks), which
// watches the engine itself and takes the probe and summary back: the game
// on a play's bridge.
std::shared_ptr<void> startPlayedGame(Engine& engine, StateProbe& probe, StateSummary& summary,
                                      std::shared_ptr<PlayRequests> asked = nullptr);

}  // namespace bv
