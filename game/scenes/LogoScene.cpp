/*
 * Shows a centred splash picture for half a second, then enters TitleScene.
 */
#include "scenes/LogoScene.h"

#include "app/MyApp.h"
#include "bv/core/Engine.h"
#include "bv/flow/Action.h"
#include "bv/scene/Scene.h"
#include "bv/scene/Sprite.h"

namespace bv {

void LogoScene::onEnter() {
    Scene::onEnter();
    const Size s = app.engine().designSize();
    auto splash = Sprite::create("Default-568h.png");
    splash->setPosition(s.width / 2, s.height / 2);
    addChild(splash);
    // The wait runs as the splash's own action; without it nothing here would leave this scene.
    splash->runAction(sequence({delayTime(0.5), callFunc([this] { app.enterScene("TitleScene"); })}));
}

}  // namespace bv
