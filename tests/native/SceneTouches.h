#pragma once
// The game on a phone's headless driver and one walk through its scenes, for
// the tests that drive the scenes through a real bridge: the JNI bridge
// against a JVM, the Objective-C one against GNUstep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MyApp.h"
#include "app/StartUp.h"
#include "bv/scene/Node.h"
#include "bv/scene/Widgets.h"
#include "headless/HeadlessDriver.h"
#include "native/NativeBridge.h"
#include "scenes/GameOverScene.h"
#include "scenes/MenuScene.h"
#include "scenes/TitleScene.h"

namespace bv::test {

// The game on an Android phone or an iPhone in this language, its scenes
// talking through `bridge`; run() has been called, no frame has run yet.
struct PhoneGame {
    PhoneGame(TargetPlatform target, const std::string& language, NativeBridge& bridge)
        : driver(phone(target, language)), app(buildApp(driver.engine(), bridge)) {
        if (app) app->run();
    }
    template <class S>
    S* running() {
        return dynamic_cast<S*>(driver.engine().director().getRunningScene());
    }
    // The game-over screen for this score after its first frame, or null.
    GameOverScene* gameOver(int64_t score, bool newRecord = false) {
        app->_gameScore = score;
        app->_newRecord = newRecord;
        app->enterGameOverScene();
        driver.step(1);
        return running<GameOverScene>();
    }

    HeadlessDriver driver;
    std::unique_ptr<MyApp> app;

private:
    static HeadlessOptions phone(TargetPlatform target, const std::string& language) {
        const bool android = target == TargetPlatform::Android;
        HeadlessOptions o;
        o.target = target;
        o.platformName = android ? "android" : "ios";
        o.deviceModel = android ? "android" : "iphone";
        o.language = language;
        return o;
    }
};

// A touch that begins and ends on the node's centre.
inline void press(HeadlessDriver& d, const Node* n) {
    const Size s = n->getContentSize();
    const Vec2 c = n->convertToWorldSpace({s.width / 2, s.height / 2});
    d.touchBegan(c);
    d.touchEnded(c);
}

// The menu panel's button with this tag, or null.
inline Button* menuButton(MenuScene* s, int tag) {
    for (const auto& c : s->uiNode->getChildren())
        if (c->getTag() == tag) return dynamic_cast<Button*>(c.get());
    return nullptr;
}

// One step of the walk through the scenes and what it reaches on each phone:
// what the Java classes record and what the test AppController records,
// "" where the step reaches nothing there. A step that may reach one of
// several lists them all. "{share}" stands for the share method of the
// game's language.
struct SceneStep {
    const char* what;
    std::function<void(PhoneGame&)> act;
    std::vector<std::string> android;
    std::vector<std::string> ios;
};

inline void pressMenuButton(PhoneGame& g, int tag) {
    auto* s = g.running<MenuScene>();
    ASSERT_NE(s, nullptr) << "no menu scene is running";
    Button* b = menuButton(s, tag);
    ASSERT_NE(b, nullptr) << "no button " << tag;
    press(g.driver, b);
}

// What every game over reaches: the interstitial, then every sister game's
// query (PE throws or raises, which counts as no answer).
inline const std::string kAndroidGameOver =
    "showInterstritial();isAppInstalledKA();isAppInstalledMU();isAppInstalledPE();isAppInstalledRO();"
    "isAppInstalledNE()";
inline const std::string kIosGameOver = "showInterstitial;getKaInfo;getMuInfo;getPeInfo;getRoInfo;getNeInfo";

// Both phones take the same walk: every platform button of the title, a game
// over without a new best and one with it, the sister game's icon, the share
// button and every sister game's rate call. The scenes name the platform's
// methods themselves: a wrong class or method name there reaches nothing, and
// the platform side records nothing.
inline const std::vector<SceneStep>& sceneWalk() {
    static const std::vector<SceneStep> walk = {
        {"the title's rate button",
         [](PhoneGame& g) { pressMenuButton(g, MenuScene::kRate); },
         {"rate()"},
         {""}},  // the store page, through the device
        {"the title's more-games button",
         [](PhoneGame& g) { pressMenuButton(g, MenuScene::kMore); },
         {"gotoMore()"},
         {""}},
        {"the title's leaderboard button",
         [](PhoneGame& g) { pressMenuButton(g, MenuScene::kLeaderboard); },
         {""},
         {"showGameCenter"}},
        {"the title's share button",
         [](PhoneGame& g) { pressMenuButton(g, MenuScene::kShare); },
         {"{share}(0)"},
         {"{share}:{step=0}"}},
        {"a game over at 12",
         [](PhoneGame& g) { ASSERT_NE(g.gameOver(12), nullptr); },
         {kAndroidGameOver},
         {kIosGameOver}},
        // A new best goes to the leaderboard on iOS; Android has none.
        {"a game over at a new best of 12",
         [](PhoneGame& g) { ASSERT_NE(g.gameOver(12, true), nullptr); },
         {kAndroidGameOver},
         {kIosGameOver + ";submitLeaderboard1:{score=12}"}},
        // MU and RO answer not installed on Android, KA and RO "NO" on iOS:
        // there is an icon, and on Android it rates the game it shows.
        {"the sister game's icon, once it has slid in",
         [](PhoneGame& g) {
             auto* over = g.running<GameOverScene>();
             ASSERT_NE(over, nullptr);
             ASSERT_NE(over->adIcon, nullptr);
             g.driver.step(99);
             press(g.driver, over->adIcon);
         },
         {"rateMU()", "rateRO()"},
         {""}},  // the store page, through the device
        {"the game over's share button",
         [](PhoneGame& g) { pressMenuButton(g, MenuScene::kShare); },
         {"{share}(12)"},
         {"{share}:{step=12}"}},
        {"every sister game's rate call",
         [](PhoneGame& g) {
             auto* over = g.running<GameOverScene>();
             ASSERT_NE(over, nullptr);
             over->adKaKick();
             over->adMuKick();
             over->adPeKick();
             over->adRoKick();
             over->adNeKick();
         },
         {"rateKA();rateMU();ratePE();rateRO();rateNE()"},
         {""}},
    };
    return walk;
}

// The share method the scenes call on each phone, by the game's language.
struct ShareMethods {
    const char* language;
    const char* android;
    const char* ios;
};
inline const ShareMethods kShareMethods[] = {
    {"en", "sendMsgToFaceBook", "shareAction"},
    {"zh", "sendMsgToTimeLine", "sendImageContent"},
};

// A phone the walk is taken on: its platform and its column in the tables.
struct Phone {
    TargetPlatform target;
    std::vector<std::string> SceneStep::*records;
    const char* ShareMethods::*share;
};
inline const Phone kAndroidPhone{TargetPlatform::Android, &SceneStep::android, &ShareMethods::android};
inline const Phone kIPhone{TargetPlatform::IPhone, &SceneStep::ios, &ShareMethods::ios};

// In every language: the game on `phone` talking through `bridge`, on its
// title (past the splash, where there is one), then the walk. After every
// step what `take` returns (what the platform side recorded since it was last
// called) is one of what the step lists for the phone, with "{share}" read as
// the language's share method. `after` runs once the walk is done, with the
// game still up.
inline void walkTheScenes(const Phone& phone, NativeBridge& bridge, const std::function<std::string()>& take,
                          const std::function<void(PhoneGame&)>& after = {}) {
    for (const ShareMethods& language : kShareMethods) {
        SCOPED_TRACE(language.language);
        PhoneGame g(phone.target, language.language, bridge);
        ASSERT_NE(g.app, nullptr);
        g.driver.advance(0.6);
        ASSERT_NE(g.running<TitleScene>(), nullptr) << "the walk starts on the title";
        take();
        const std::string share = language.*phone.share;
        for (const SceneStep& step : sceneWalk()) {
            SCOPED_TRACE(step.what);
            step.act(g);
            if (::testing::Test::HasFatalFailure()) return;
            std::vector<std::string> accepted = step.*phone.records;
            for (std::string& a : accepted)
                for (size_t at = a.find("{share}"); at != std::string::npos; at = a.find("{share}", at + share.size()))
                    a.replace(at, 7, share);
            const std::string recorded = take();
            EXPECT_NE(std::find(accepted.begin(), accepted.end(), recorded), accepted.end())
                << "recorded \"" << recorded << "\", expected " << ::testing::PrintToString(accepted);
        }
        if (after) after(g);
    }
}

}  // namespace bv::test
