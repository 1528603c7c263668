#pragma once
// The one way the game is put together, on every backend and in the tests.
#include <functional>
#include <memory>

#include "app/config.h"

namespace bv {

class Engine;
class MyApp;
class NativeBridge;

// Builds the app for the engine's device: picks the design resolution from
// the screen and the device model, loads the configuration and builds the
// app on the bridge, which the caller owns (the desktop's, or a recording one
// in tests). The error report must be installed already: a configuration
// that cannot be loaded is reported like any other failure and no app is
// built then (null). The app is not run yet.
std::unique_ptr<MyApp> buildApp(Engine& engine, NativeBridge& bridge, const std::function<Config()>& load = loadConfig);

// What a windowed backend starts once its window is up and the error report
// is installed: the desktop's native bridge and the app on it, run. A scene
// that cannot be built (a broken packaged file) is reported like any other
// failure; the window stays up. What it returns keeps the game alive.
std::shared_ptr<void> startGame(Engine& engine);

}  // namespace bv
