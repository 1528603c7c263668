#pragma once
// The game on a phone's headless driver and pressing its buttons, for the
// tests that drive the scenes through a real bridge.
#include <cstdint>
#include <memory>
#include <string>

#include "app/MyApp.h"
#include "app/StartUp.h"
#include "bv/scene/Node.h"
#include "bv/scene/Widgets.h"
#include "headless/HeadlessDriver.h"
#include "native/NativeBridge.h"
#include "scenes/GameOverScene.h"
#include "scenes/MenuScene.h"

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

}  // namespace bv::test
