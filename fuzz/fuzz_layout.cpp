// The layout loader as the menu screens use it: the input is the text of the
// menu's layout file; the menu panel is built from it on the headless driver,
// drawn, tapped where its buttons are and across the screen, and run for a
// while (the periodic shake included).
//
// A malformed file must raise a GameError naming the file; any other
// exception escaping the loader is a fault and ends the run.
#include <cstdint>
#include <functional>

#include "FuzzWorld.h"
#include "bv/core/Error.h"
#include "bv/scene/Widgets.h"
#include "scenes/MenuScene.h"

using namespace bv;
namespace fs = std::filesystem;

namespace {

// The menu panel alone, built by the same steps as the title screen.
class FuzzMenu : public MenuScene {
public:
    explicit FuzzMenu(MyApp& app) : MenuScene(app) {
        createUiRoot();
        addLayout();
        bindButtons();
        setSoundButtonImage();
        startShake();
    }
};

// A resource root that is the game's own except for the menu layouts, which
// are regular files the fuzzer writes.
const fs::path& resourceRoot() {
    static const fs::path root = [] {
        const fs::path r = fuzz::Scratch::get().fresh("resources");
        const fs::path real = fs::path(BV_SOURCE_RESOURCE_DIR);
        fs::create_directories(r / "res" / "UI");
        for (const auto& entry : fs::directory_iterator(real))
            if (entry.path().filename() != "UI") fs::create_symlink(entry.path(), r / "res" / entry.path().filename());
        for (const auto& entry : fs::directory_iterator(real / "UI"))
            fs::create_symlink(entry.path(), r / "res" / "UI" / entry.path().filename());
        return r;
    }();
    return root;
}

void forEachNode(Node* n, const std::function<void(Node*)>& fn) {
    fn(n);
    for (const auto& c : n->getChildren()) forEachNode(c.get(), fn);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& root = resourceRoot();
    const std::string file = menuLayoutFile(1136);
    const fs::path layout = root / "res" / "UI" / file;
    fs::remove(layout);
    fuzz::writeFile(layout, data, size);

    fuzz::World w(fuzz::fuzzDevice(fuzz::Scratch::get().fresh("writable"), root.string()));
    Engine& e = w.engine();
    std::shared_ptr<FuzzMenu> menu;
    try {
        menu = std::make_shared<FuzzMenu>(*w.app);
    } catch (const GameError& err) {
        // A refused file names itself.
        if (std::string(err.what()).find(file) == std::string::npos) __builtin_trap();
        return 0;
    }
    e.director().runWithScene(menu);
    w.driver.step(1);
    w.driver.render();

    // Every button of the panel, where it shows.
    std::vector<Vec2> taps;
    forEachNode(menu.get(), [&](Node* n) {
        if (auto* b = dynamic_cast<Button*>(n))
            taps.push_back(b->convertToWorldSpace({b->getContentSize().width / 2, b->getContentSize().height / 2}));
    });
    for (double y = 100; y < 1136; y += 250)
        for (double x = 80; x < 640; x += 160) taps.push_back({x, y});
    for (const Vec2& p : taps) {
        w.driver.tap(p);
        w.driver.step(1);
    }
    w.driver.advance(3.5);  // one shake of the three buttons
    w.driver.render();
    return 0;
}
