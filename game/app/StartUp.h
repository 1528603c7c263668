#pragma once
// The game built on an engine and a bridge, on every backend and in the tests;
// the programs choose the bridge and run it (programs/common/GameStart.h).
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

}  // namespace bv
