/*
 * Centres one splash image in the design area and, half a second after the scene is entered, asks
 * the app for the scene registered as "TitleScene".
 */
#include "src/app/scenes/LogoScene.h"

#include "platform/Action.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/Sprite.h"
#include "src/app/MyApp.h"

namespace bv {

void LogoScene::onEnter() {
    Scene::onEnter();
    const Size s = app.engine().designSize();
    auto splash = Sprite::create("Default-568h.png");
    splash->setPosition(s.width / 2, s.height / 2);
    addChild(splash);
    splash->runAction(sequence({delayTime(0.5), callFunc([this] { app.enterScene("TitleScene"); })}));
}

}  // namespace bv
