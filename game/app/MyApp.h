#pragma once
// The one application object: the state the scenes share, the object
// registry, and scene switching.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/GameSettings.h"
#include "app/config.h"

namespace bv {

class Engine;
class NativeBridge;
class Scene;

// Long-lived services kept in the registry derive from this.
class AppObject {
public:
    virtual ~AppObject() = default;
};

class MyApp {
public:
    static constexpr const char* INSTANCE_HTTP = "http";

    MyApp(Engine& engine, NativeBridge& bridge, Config config);
    ~MyApp();

    // Start-up: the asset search path, then the first scene.
    void run();
    // Builds a new scene of the named class and makes it the running scene
    // at the next frame.
    void enterScene(const std::string& sceneName);
    void enterMainScene() { enterScene("MainScene"); }
    void enterGameOverScene() { enterScene("GameOverScene"); }
    void enterTitleScene() { enterScene("TitleScene"); }

    void setObject(const std::string& id, std::shared_ptr<AppObject> object);
    std::shared_ptr<AppObject> getObject(const std::string& id) const;
    bool isObjectExists(const std::string& id) const;

    Engine& engine() { return engine_; }
    NativeBridge& bridge() { return bridge_; }
    const Config& config() const { return config_; }
    GameSettings& settings() { return settings_; }

    // App state shared by the scenes.
    bool _isPlayingMusic = true;
    int64_t _gameScore = 0;
    bool _newRecord = false;
    bool _isOver = false;
    bool _first = true;

private:
    Engine& engine_;
    NativeBridge& bridge_;
    Config config_;
    GameSettings settings_;
    std::map<std::string, std::shared_ptr<AppObject>> objects_;
    std::map<std::string, std::function<std::shared_ptr<Scene>()>> sceneFactories_;
    bool firstScene_ = true;
};

}  // namespace bv
