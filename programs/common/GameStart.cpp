/*
 * Builds the bridge, then the app, hands out the functions that read the app's state, and runs it.
 * The recorded and played starts attach to the engine first, then go through the same startGame
 * with a watch that passes those functions on.
 */
#include "common/GameStart.h"

#include "app/ReplayState.h"
#include "app/StartUp.h"
#include "bv/core/Engine.h"
#include "bv/core/Error.h"

namespace bv {

std::shared_ptr<RunningGame> startGame(Engine& engine, const BridgeMaker& bridge, const StateWatch& watch) {
    auto game = std::make_shared<RunningGame>();
    game->bridge = bridge(engine);
    game->app = buildApp(engine, *game->bridge);
    // The probes capture this raw pointer, so they may be called only while the returned game
    // lives. Without an app they give 0 and "no game".
    MyApp* app = game->app.get();
    if (watch)
        watch([app] { return app ? replayChecksum(*app) : 0; },
              [app] { return app ? replaySummary(*app) : std::string("no game"); });
    if (app) guarded([&] { app->run(); });
    return game;
}

std::shared_ptr<RunningGame> startRecorded(Engine& engine, ReplayRecorder& recorder, const BridgeMaker& bridge) {
    recorder.attach(engine);
    return startGame(engine, bridge,
                     [&recorder](StateProbe p, StateSummary s) { recorder.setProbe(std::move(p), std::move(s)); });
}

std::shared_ptr<RunningGame> startPlayed(Engine& engine, ReplayPlayback& playback,
                                         std::shared_ptr<PlayRequests> asked) {
    playback.attach(engine);
    return startGame(engine, playBridgeMaker(std::move(asked)),
                     [&playback](StateProbe p, StateSummary s) { playback.setProbe(std::move(p), std::move(s)); });
}

std::shared_ptr<void> startPlayedGame(Engine& engine, StateProbe& probe, StateSummary& summary,
                                      std::shared_ptr<PlayRequests> asked) {
    // Capturing by reference works because startGame calls the watch before it returns.
    return startGame(engine, playBridgeMaker(std::move(asked)), [&](StateProbe p, StateSummary s) {
        probe = std::move(p);
        summary = std::move(s);
    });
}

}  // namespace bv
