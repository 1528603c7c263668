/*
 * Builds the app on a headless engine in the constructor, without running it, so a test can look
 * at or change things before the first scene. start() then runs it and steps one frame, and
 * running() looks up the scene by type.
 */
#pragma once
// A whole game on the headless driver: the app, a recording native bridge
// and a device of the test's choice.
#include <memory>

#include "app/DesignResolution.h"
#include "app/MyApp.h"
#include "app/StartUp.h"
#include "app/config.h"
#include "bv/core/Engine.h"
#include "headless/HeadlessDriver.h"
#include "native/RecordingBridge.h"

namespace bv::test {

inline HeadlessOptions device(TargetPlatform target, int w = static_cast<int>(kTallDesign.width),
                              int h = static_cast<int>(kTallDesign.height), const std::string& model = "") {
    HeadlessOptions o;
    o.target = target;
    o.screenWidth = w;
    o.screenHeight = h;
    o.deviceModel = !model.empty()                      ? model
                    : target == TargetPlatform::IPad    ? "ipad"
                    : target == TargetPlatform::IPhone  ? "iphone"
                    : target == TargetPlatform::Android ? "android"
                                                        : "desktop";
    o.platformName = target == TargetPlatform::Android ? "android" : target == TargetPlatform::Other ? "linux" : "ios";
    return o;
}

class Game {
public:
    // Without an app the config keeps its defaults, while start() and settings() need one.
    explicit Game(HeadlessOptions options = {}) : driver(std::move(options)) {
        app = buildApp(driver.engine(), bridge);
        if (app) config = app->config();
    }
    // run() and the first frame, so the first scene is running.
    void start() {
        started = true;
        app->run();
        driver.step(1);
    }
    // start() itself does not look at the flag, so a second direct call would run the app again.
    void ensureStarted() {
        if (!started) start();
    }
    bool started = false;
    template <class T>
    T* running() {
        // Null when the running scene is not a T.
        return dynamic_cast<T*>(driver.engine().director().getRunningScene());
    }
    GameSettings& settings() { return app->settings(); }

    // The app is declared last and so destroyed first, while the driver and bridge it was built on
    // still exist.
    HeadlessDriver driver;
    RecordingBridge bridge;
    // A copy taken at construction; later changes inside the app do not show here.
    Config config;
    std::unique_ptr<MyApp> app;
};

}  // namespace bv::test
