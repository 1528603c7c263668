#pragma once
// One run of the whole game on the headless driver, recorded from the
// launch, for the golden replays and the tests: the settings store starts
// with the given values, the clock at the given second (it seeds the
// rounds), and the scripts step it and touch it like a player.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MyApp.h"
#include "app/config.h"
#include "bv/core/Engine.h"
#include "bv/core/Log.h"
#include "bv/replay/ReplayRecorder.h"
#include "bv/storage/SettingsStore.h"
#include "common/GameStart.h"
#include "common/PlayBridge.h"
#include "headless/HeadlessDriver.h"
#include "headless/ScratchDir.h"
#include "scenes/MainScene.h"
#include "scenes/MenuScene.h"

namespace bv {

// A value the settings store holds at the launch: an integer, or a boolean.
struct StartValue {
    std::string key;
    int64_t value;
    bool boolean = false;
};

class RecordedRun {
public:
    RecordedRun(double clock, const std::vector<StartValue>& start, uint32_t checkpointEvery)
        : recorder_(gameVersion(), checkpointEvery) {
        {
            CaptureLog quiet;
            auto store = openSqliteSettings(dir_.string() + "/settings.sqlite3", quiet);
            for (const auto& v : start) v.boolean ? store->setBool(v.key, v.value != 0) : store->setInt(v.key, v.value);
        }
        HeadlessOptions o;
        o.clock = clock;
        o.writableDir = dir_.string();
        o.wrapServices = [this](EngineServices s) { return recorder_.wrap(std::move(s)); };
        driver_.emplace(std::move(o));
        // Headless, the game acts on nothing outside, as in a play.
        game_ = startRecorded(driver_->engine(), recorder_, playBridgeMaker(nullptr));
    }
    ~RecordedRun() {
        recorder_.detach();
        game_.reset();
        driver_.reset();
    }

    HeadlessDriver& driver() { return *driver_; }
    Engine& engine() { return driver_->engine(); }
    MyApp* app() { return game_->app.get(); }
    template <class T>
    T* running() {
        return dynamic_cast<T*>(engine().director().getRunningScene());
    }
    void step(int frames = 1) { driver_->step(frames, 0.01); }
    // Presses Play on the running menu screen.
    bool pressPlay() {
        auto* menu = running<MenuScene>();
        if (!menu || !menu->uiNode) return false;
        for (const auto& c : menu->uiNode->getChildren()) {
            if (c->getTag() != MenuScene::kPlay) continue;
            const Size s = c->getContentSize();
            const Vec2 at = c->convertToWorldSpace({s.width / 2, s.height / 2});
            driver_->tap(at);
            return true;
        }
        return false;
    }
    // Steps until the round has begun (the switch happens at a frame).
    MainScene* untilRound() {
        for (int i = 0; i < 5 && !running<MainScene>(); ++i) step();
        return running<MainScene>();
    }
    Replay finish() { return recorder_.finish(); }
    ReplayRecorder& recorder() { return recorder_; }

private:
    ReplayRecorder recorder_;
    ScratchDir dir_{"bv-golden"};
    std::optional<HeadlessDriver> driver_;
    std::shared_ptr<RunningGame> game_;
};

}  // namespace bv
