/*
 * Reduces the running game to a checksum for replays to compare, and to a line of text for people.
 * startGameWithProbe() builds the game, sets the two callbacks that compute these, and only then
 * runs the app. replayChecksum() feeds one StateHash with the app's state, the random generator,
 * the scheduler and the scene's name, then with the round if there is one, then with the node
 * tree. Adding, dropping or reordering an add() changes the result, so checksums taken before such
 * a change no longer match.
 */
#include "app/ReplayState.h"

#include <cstdio>

#include "app/MyApp.h"
#include "app/StartUp.h"
#include "bv/core/Engine.h"
#include "bv/core/Error.h"
#include "bv/replay/Replay.h"
#include "bv/scene/Label.h"
#include "native/DesktopBridge.h"
#include "round/Stone.h"
#include "round/Tailing.h"
#include "scenes/GameOverScene.h"
#include "scenes/LogoScene.h"
#include "scenes/MainScene.h"
#include "scenes/TitleScene.h"

namespace bv {

namespace {

// The name is part of the checksum as well as of the summary, so changing one of these strings
// changes the checksum.
const char* sceneName(Scene* s) {
    if (!s) return "none";
    if (dynamic_cast<MainScene*>(s)) return "MainScene";
    if (dynamic_cast<GameOverScene*>(s)) return "GameOverScene";
    if (dynamic_cast<TitleScene*>(s)) return "TitleScene";
    if (dynamic_cast<LogoScene*>(s)) return "LogoScene";
    return "other";
}

// Every node's placement and look, depth first. Content sizes are left
// out: a label's comes from the font library, which is not the same on
// every platform, and nothing of the game's logic reads it.
void hashTree(StateHash& h, const Node& n) {
    h.add(n.getTag());
    h.add(n.getLocalZOrder());
    h.add(n.getPosition());
    h.add(n.getScaleX());
    h.add(n.getScaleY());
    h.add(n.isVisible());
    h.add(n.getOpacity());
    h.add(static_cast<uint64_t>(n.getNumberOfRunningActions()));
    if (const auto* label = dynamic_cast<const Label*>(&n)) h.add(std::string_view(label->getString()));
    // The count goes in before the children, so that a node with two children and a chain of nodes
    // differ even when the nodes themselves look alike.
    h.add(static_cast<uint64_t>(n.getChildren().size()));
    for (const auto& c : n.getChildren()) hashTree(h, *c);
}

// The flag goes in first, so a stopped timer and a scheduled one with 0 elapsed stay distinct.
void hashTimer(StateHash& h, Scheduler& s, TimerId id) {
    const bool on = s.isScheduled(id);
    h.add(on);
    if (on) h.add(s.elapsed(id));
}

void hashRound(StateHash& h, MainScene& m, Scheduler& s) {
    h.add(m.score);
    h.add(m.nNum);
    h.add(m.sceneIndex);
    h.add(m.stone->getPosition());
    h.add(m.stone->p);
    h.add(m.stone->p_acc);
    h.add(m.stone->isVisible());
    h.add(m.startPos);
    for (const auto& slot : m.arr_stone) {
        // An empty slot still adds its flag, so the same stones in other slots give another
        // checksum.
        h.add(slot != nullptr);
        if (!slot) continue;
        h.add(slot->getPosition());
        h.add(slot->getScaleX());
        h.add(slot->p);
        h.add(slot->op);
    }
    for (const auto& panel : m.arr_node) {
        h.add(panel->getPosition());
        h.add(panel->isVisible());
        for (const auto& obstacle : panel->getChildren()) h.add(obstacle->getPosition());
    }
    hashTimer(h, s, m._Update);
    hashTimer(h, s, m._addScore);
}

}  // namespace

uint64_t replayChecksum(MyApp& app) {
    Engine& e = app.engine();
    StateHash h;
    h.add(app._isPlayingMusic);
    h.add(app._gameScore);
    h.add(app._newRecord);
    h.add(app._isOver);
    h.add(app._first);
    h.add(e.random().fingerprint());
    h.add(e.scheduler().isPaused());
    h.add(static_cast<uint64_t>(e.scheduler().count()));
    h.add(e.director().isReplacing());
    Scene* scene = e.director().getRunningScene();
    h.add(std::string_view(sceneName(scene)));
    if (!scene) return h.value();
    if (auto* round = dynamic_cast<MainScene*>(scene)) hashRound(h, *round, e.scheduler());
    hashTree(h, *scene);
    return h.value();
}

std::string replaySummary(MyApp& app) {
    Engine& e = app.engine();
    Scene* scene = e.director().getRunningScene();
    std::string out = sceneName(scene);
    char buf[160];
    if (auto* round = dynamic_cast<MainScene*>(scene)) {
        // With score 3 and the ball at (240, 512.5) in frame 1234, the whole line reads: MainScene
        // score 3, ball at (240.00, 512.50), frame 1234.
        std::snprintf(buf, sizeof buf, " score %lld, ball at (%.2f, %.2f)%s", static_cast<long long>(round->score),
                      round->stone->getPositionX(), round->stone->getPositionY(), app._isOver ? ", crashed" : "");
        out += buf;
    } else {
        std::snprintf(buf, sizeof buf, " last score %lld%s", static_cast<long long>(app._gameScore),
                      app._newRecord ? " (a new best)" : "");
        out += buf;
    }
    std::snprintf(buf, sizeof buf, ", frame %llu", static_cast<unsigned long long>(e.frameCount()));
    return out + buf;
}

std::shared_ptr<ReplayableGame> startGameWithProbe(Engine& engine, StateProbe& probe, StateSummary& summary,
                                                   std::unique_ptr<NativeBridge> bridge) {
    auto game = std::make_shared<ReplayableGame>();
    game->bridge = bridge ? std::move(bridge) : makeDesktopBridge(engine.log());
    game->app = buildApp(engine, *game->bridge);
    MyApp* app = game->app.get();
    // The callbacks hold a bare pointer, so they may be called only while the returned game is
    // alive. With no app built they give 0 and a fixed text.
    probe = [app] { return app ? replayChecksum(*app) : 0; };
    summary = [app] { return app ? replaySummary(*app) : std::string("no game"); };
    if (app) guarded([&] { app->run(); });
    return game;
}

}  // namespace bv
