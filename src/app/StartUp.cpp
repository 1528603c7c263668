/*
 * Sets the design resolution from the device's screen and model, then loads the config and builds
 * the app inside guarded(); the result stays null unless construction completes.
 */
#include "src/app/StartUp.h"

#include "platform/Engine.h"
#include "platform/Error.h"
#include "src/app/DesignResolution.h"
#include "src/app/MyApp.h"

namespace bv {

std::unique_ptr<MyApp> buildApp(Engine& engine, NativeBridge& bridge, const std::function<Config()>& load) {
    engine.setDesignResolution(chooseDesignResolution(engine.device().screenPixels(), engine.device().deviceModel()));
    std::unique_ptr<MyApp> app;
    guarded([&] { app = std::make_unique<MyApp>(engine, bridge, load()); });
    return app;
}

}  // namespace bv
