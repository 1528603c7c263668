// Random touches for a long time on every kind of device: the game keeps
// cycling through its screens, reports no failure and leaves no timer behind.
#include <gtest/gtest.h>

#include <random>

#include "GameFixture.h"
#include "scenes/GameOverScene.h"
#include "scenes/MainScene.h"
#include "scenes/TitleScene.h"

using namespace bv;
using bv::test::device;
using bv::test::Game;

// Plays the game on four simulated platforms with random touches, 12000 frames each, checking the
// timer count after every step and the totals at the end. A fresh Game and a reseeded generator
// for each platform keep one run from influencing the next.
TEST(Monkey, RandomTouchesNeverBreakTheGame) {
    for (auto t : {TargetPlatform::Other, TargetPlatform::Android, TargetPlatform::IPhone, TargetPlatform::IPad}) {
        Game g(device(t, t == TargetPlatform::IPad ? 768 : 640, t == TargetPlatform::IPhone ? 960 : 1136));
        for (const char* m : {"getKaInfo", "getMuInfo", "getPeInfo", "getRoInfo", "getNeInfo"})
            g.bridge.script("AppController", m, {true, std::string("NO")});
        g.bridge.script("AppActivity", "isAppInstalledRO", {true, false});
        g.start();
        std::mt19937 rnd(7);
        // The ranges reach past the largest screen used, 768 wide and 1136 high, on both sides, so
        // touches also land outside it.
        std::uniform_real_distribution<double> x(-50, 820), y(-50, 1200);
        const TouchPhase phases[] = {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended, TouchPhase::Cancelled};
        int rounds = 0, gameOvers = 0;
        bool inRound = false, inGameOver = false;
        for (int frame = 0; frame < 12000; ++frame) {
            if (rnd() % 4 == 0) {
                // Phases are drawn independently, so a finger may move or end without having
                // begun.
                const TouchPhase p = phases[rnd() % 4];
                g.driver.engine().touch(p, static_cast<int>(rnd() % 3), {x(rnd), y(rnd)});
            }
            g.driver.step(1, frame % 7 == 0 ? 0.03 : 0.01);
            const bool r = g.running<MainScene>() != nullptr, o = g.running<GameOverScene>() != nullptr;
            // Counts entries, not frames: it adds one only when the scene runs now and did not
            // after the previous step.
            rounds += r && !inRound;
            gameOvers += o && !inGameOver;
            inRound = r;
            inGameOver = o;
            ASSERT_LE(g.driver.engine().scheduler().count(), 3u) << "frame " << frame;
            if (frame % 1500 == 0) g.driver.render();
        }
        EXPECT_GT(rounds, 2);
        EXPECT_GT(gameOvers, 2);
        EXPECT_FALSE(g.driver.log().contains("ERROR:")) << g.driver.log().text();
    }
}
