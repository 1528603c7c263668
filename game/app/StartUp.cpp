#include "app/StartUp.h"

#include "app/DesignResolution.h"
#include "app/MyApp.h"
#include "bv/core/Engine.h"
#include "bv/core/Error.h"
#include "native/DesktopBridge.h"

namespace bv {

std::unique_ptr<MyApp> buildApp(Engine& engine, NativeBridge& bridge, const std::function<Config()>& load) {
    engine.setDesignResolution(chooseDesignResolution(engine.device().screenPixels(), engine.device().deviceModel()));
    std::unique_ptr<MyApp> app;
    guarded([&] { app = std::make_unique<MyApp>(engine, bridge, load()); });
    return app;
}

std::shared_ptr<void> startGame(Engine& engine) {
    struct Game {
        std::unique_ptr<NativeBridge> bridge;
        std::unique_ptr<MyApp> app;
    };
    auto game = std::make_shared<Game>();
    // Share saves the round's snapshot into the pictures folder.
    game->bridge = makeDesktopBridge(engine.log(), engine.files().writablePath() + "share.jpg");
    game->app = buildApp(engine, *game->bridge);
    if (game->app) guarded([&] { game->app->run(); });
    return game;
}

}  // namespace bv
