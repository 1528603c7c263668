/*
 * Sets the design resolution before the app exists, then loads and builds inside guarded(), so a
 * failure in either step leaves app null for the caller to check.
 */
#include "app/StartUp.h"

#include "app/DesignResolution.h"
#include "app/MyApp.h"
#include "bv/core/Engine.h"
#include "bv/core/Error.h"

namespace bv {

std::unique_ptr<MyApp> buildApp(Engine& engine, NativeBridge& bridge, const std::function<Config()>& load) {
    engine.setDesignResolution(chooseDesignResolution(engine.device().screenPixels(), engine.device().deviceModel()));
    std::unique_ptr<MyApp> app;
    guarded([&] { app = std::make_unique<MyApp>(engine, bridge, load()); });
    return app;
}

}  // namespace bv
