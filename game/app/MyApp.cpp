/*
 * Keeps one factory per scene name and hands the scenes they build to the engine's director. The
 * constructor registers the factories, run() sets the search paths and then enters the first
 * scene, and later switches go through enterScene() too. Each scene is built with a reference to
 * this object, through which it reaches the shared state, the settings and the registry.
 */
#include "app/MyApp.h"

#include <cstdio>

#include "bv/core/Engine.h"
#include "bv/core/Error.h"
#include "scenes/GameOverScene.h"
#include "scenes/LogoScene.h"
#include "scenes/MainScene.h"
#include "scenes/TitleScene.h"

namespace bv {

namespace {
std::string format(const char* fmt, const std::string& id) {
    // fmt needs exactly one %s; a text longer than 511 characters is cut, not overrun.
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, id.c_str());
    return buf;
}
}  // namespace

MyApp::MyApp(Engine& engine, NativeBridge& bridge, Config config)
    : engine_(engine), bridge_(bridge), config_(std::move(config)), settings_(engine.settings()) {
    engine_.setFrameInterval(0.01);
    sceneFactories_["LogoScene"] = [this] { return std::make_shared<LogoScene>(*this); };
    sceneFactories_["TitleScene"] = [this] { return std::make_shared<TitleScene>(*this); };
    sceneFactories_["MainScene"] = [this] { return std::make_shared<MainScene>(*this); };
    sceneFactories_["GameOverScene"] = [this] { return std::make_shared<GameOverScene>(*this); };
}

MyApp::~MyApp() {
    // Scenes refer to the app: they go first.
    if (Engine::hasCurrent()) engine_.director().end();
}

void MyApp::run() {
    engine_.files().addSearchPath("res/");
    engine_.files().addSearchPath("res/UI/");
    if (engine_.device().targetPlatform() == TargetPlatform::Android)
        enterScene("LogoScene");
    else
        enterTitleScene();
}

void MyApp::enterScene(const std::string& sceneName) {
    auto it = sceneFactories_.find(sceneName);
    if (it == sceneFactories_.end()) raiseError(format("MyApp:enterScene() - no scene class \"%s\"", sceneName));
    // Built before firstScene_ is cleared: if the constructor throws, the next call still starts
    // the director with runWithScene() instead of replacing a scene that never ran.
    auto scene = it->second();
    if (firstScene_) {
        firstScene_ = false;
        engine_.director().runWithScene(std::move(scene));
    } else {
        engine_.director().replaceScene(std::move(scene));
    }
}

void MyApp::setObject(const std::string& id, std::shared_ptr<AppObject> object) {
    // An id can be taken once: a second object under it is an error, not a replacement.
    if (objects_.count(id)) raiseError(format("MyApp:setObject() - id \"%s\" already exists", id));
    objects_[id] = std::move(object);
}

std::shared_ptr<AppObject> MyApp::getObject(const std::string& id) const {
    auto it = objects_.find(id);
    if (it == objects_.end()) raiseError(format("MyApp:getObject() - id \"%s\" not exists", id));
    return it->second;
}

bool MyApp::isObjectExists(const std::string& id) const { return objects_.count(id) > 0; }

}  // namespace bv
