// BV: start-up on the desktop.
#include <memory>

#include "native/DesktopBridge.h"
#include "platform/Engine.h"
#include "platform/Error.h"
#include "platform/sdl/Desktop.h"
#include "src/app/DesignResolution.h"
#include "src/app/MyApp.h"
#include "src/config.h"

int main() {
    using namespace bv;
    // The error report is installed first thing inside runDesktop; missing
    // assets are only ever logged, never shown in a message box.
    const Config config = loadConfig();
    DesktopHooks hooks;
    hooks.designFor = [](Size pixels, const std::string& model) { return chooseDesignResolution(pixels, model); };
    hooks.start = [&config](Engine& engine) -> std::shared_ptr<void> {
        struct Game {
            std::unique_ptr<NativeBridge> bridge;
            std::unique_ptr<MyApp> app;
        };
        auto game = std::make_shared<Game>();
        game->bridge = makeDesktopBridge(engine.log());
        game->app = std::make_unique<MyApp>(engine, *game->bridge, config);
        // A scene that cannot be built (a broken packaged file) is reported
        // like any other failure; the window stays up.
        guarded([&] { game->app->run(); });
        return game;
    };
    return runDesktop(hooks);
}
