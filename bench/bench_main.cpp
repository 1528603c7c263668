// Speed of the per-frame paths and of building screens, on the headless driver.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/MyApp.h"
#include "app/StartUp.h"
#include "app/config.h"
#include "bv/core/Engine.h"
#include "bv/flow/Action.h"
#include "bv/scene/LayerColor.h"
#include "bv/scene/Scene.h"
#include "bv/scene/Sprite.h"
#include "headless/HeadlessDriver.h"
#include "native/RecordingBridge.h"
#include "round/Stone.h"
#include "round/Tailing.h"
#include "scenes/GameOverScene.h"
#include "scenes/MainScene.h"
#include "scenes/TitleScene.h"

using namespace bv;

// Counts heap allocations, so a benchmark can report what its loop allocates.
namespace {
std::atomic<long long> g_allocations{0};
}
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Bench {
    HeadlessDriver driver;
    RecordingBridge bridge;
    std::unique_ptr<MyApp> app;
    Bench() {
        app = buildApp(driver.engine(), bridge);
        app->run();
        driver.step(1);
    }
    MainScene* round() {
        app->enterMainScene();
        driver.step(1);
        return dynamic_cast<MainScene*>(driver.engine().director().getRunningScene());
    }
};

// One headless frame (update and software render) of a scene of 300 moving sprites.
void BM_Frame300Sprites(benchmark::State& state) {
    Bench b;
    auto scene = Scene::create();
    scene->addChild(LayerColor::create({211, 210, 232, 255}, 640, 1136), -1);
    const char* images[] = {"Sp_KtZhangAi06.png", "Sp_KtZhangAi05.png", "bbb.png"};
    for (int i = 0; i < 300; ++i) {
        auto s = Sprite::create(images[i % 3]);
        s->setPosition(20 + (i * 37) % 600, 20 + (i * 53) % 1100);
        if (state.range(0)) s->setColor({11, 12, 42});
        s->runAction(moveBy(1000, {0, 100}));
        scene->addChild(s, i % 4);
    }
    b.driver.engine().director().replaceScene(scene);
    b.driver.step(1);
    for (auto _ : state) {
        b.driver.step(1);
        b.driver.render();
    }
}
BENCHMARK(BM_Frame300Sprites)->ArgName("tinted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Building a round: ten panels with up to 3,200 placement attempts each.
void BM_BuildRound(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        auto ms = std::make_shared<MainScene>(*b.app);
        benchmark::DoNotOptimize(ms.get());
        state.PauseTiming();
        ms.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildRound)->Unit(benchmark::kMillisecond);

// One per-frame update with 200 live trail segments and ten panels.
void BM_RoundUpdate(benchmark::State& state) {
    Bench b;
    MainScene* ms = b.round();
    b.driver.engine().scheduler().unschedule(ms->_Update);
    b.driver.engine().scheduler().unschedule(ms->_addScore);
    // Panel 1 inside the crash test's window, and the ball at a height where
    // it touches none of its obstacles, so every obstacle is tested.
    const double holderX = -800;
    ms->centerNode->setPositionX(holderX);
    double freeY = -1;
    for (double y = 40; y < 1100 && freeY < 0; y += 2) {
        ms->stone->setPositionY(y);
        const Rect box = ms->stone->getBoundingBox();
        bool hit = false;
        for (const auto& ob : ms->arr_node[0]->getChildren()) {
            const Vec2 c = ob->convertToWorldSpace({0, 0});
            const double side = ob->getContentSize().width;
            hit |= Rect(c.x - 8, c.y, side + 16, side).intersects(box);
        }
        if (!hit) freeY = y;
    }
    if (freeY < 0) {
        state.SkipWithError("no free height for the ball");
        return;
    }
    // The trail, laid by the game as the ball zigzags: two segments for every
    // move of a little under two segment spacings, until all 200 slots hold
    // a live segment right of the clean-up line.
    for (auto& slot : ms->arr_stone)
        if (slot) {
            slot->removeFromParent();
            slot.reset();
        }
    const double ballX = ms->stone->getPositionX();
    for (int k = 0; k < MainScene::kTrailSlots / 2; ++k) {
        ms->startPos = {ballX, freeY};
        ms->stone->setPositionY(freeY + (k % 2 ? -1 : 1) * (2 * MainScene::kTrailSpacing - 1));
        ms->drawStone();
    }
    int live = 0;
    for (const auto& slot : ms->arr_stone) live += slot && slot->getParent() ? 1 : 0;
    if (live != MainScene::kTrailSlots) {
        state.SkipWithError("the trail does not fill its 200 slots");
        return;
    }
    long long allocations = 0;
    for (auto _ : state) {
        // Keep the ball and the world where they are: a steady frame that
        // lays no segment.
        ms->stone->setPositionY(freeY);
        ms->stone->p = {0, 0};
        ms->centerNode->setPositionX(holderX);
        ms->stoneNode->setPositionX(0);
        ms->startPos = ms->stone->getPosition();
        const long long before = g_allocations.load(std::memory_order_relaxed);
        ms->Update(0.01);
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        if (b.app->_isOver) {
            state.SkipWithError("the ball crashed");
            return;
        }
    }
    state.counters["allocs/update"] = benchmark::Counter(static_cast<double>(allocations) / state.iterations());
}
BENCHMARK(BM_RoundUpdate)->Unit(benchmark::kMicrosecond);

// A whole headless frame of a round at 640 x 1136: update and software render.
void BM_RoundFrame(benchmark::State& state) {
    Bench b;
    MainScene* ms = b.round();
    b.driver.touchBegan({1, 1});
    int frames = 0;
    for (auto _ : state) {
        b.driver.step(1);
        b.driver.render();
        // Start a fresh round whenever this one has crashed.
        if (b.app->_isOver || ++frames > 1000) {
            state.PauseTiming();
            ms = b.round();
            frames = 0;
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(ms);
}
BENCHMARK(BM_RoundFrame)->Unit(benchmark::kMillisecond);

// Building a menu screen: the layout file read and parsed, widgets and labels made.
void BM_BuildGameOverScreen(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        auto go = std::make_shared<GameOverScene>(*b.app);
        benchmark::DoNotOptimize(go.get());
        state.PauseTiming();
        go.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildGameOverScreen)->Unit(benchmark::kMillisecond);

// The share snapshot at a crash: what the crash frame itself pays (render,
// read-back, hand-off), and, with "whole" 1, the encoding and the write on
// the worker as well, which is what the frame paid when it saved in place.
void BM_ShareSnapshot(benchmark::State& state) {
    Bench b;
    MainScene* ms = b.round();
    const bool whole = state.range(0) != 0;
    for (auto _ : state) {
        ms->screen();
        if (whole) b.driver.finishBackgroundWork();
        state.PauseTiming();
        b.driver.finishBackgroundWork();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShareSnapshot)->ArgName("whole")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
