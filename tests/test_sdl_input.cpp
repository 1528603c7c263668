// SDL's mouse and finger events as the touches the game receives, through
// the one path both windowed backends take (the page uses it as it is, the
// desktop wraps it with its gamepads and F11): sequences of events in, the
// touches seen where they enter the engine out.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "bv/core/FrameTap.h"
#include "desktop/InputTranslator.h"
#include "headless/HeadlessDriver.h"
#include "round/Stone.h"
#include "scenes/MainScene.h"
#include "scenes/TitleScene.h"
#include "sdl2/SdlInput.h"

using namespace bv;

namespace {

// Every touch as it enters the engine: "B0 320,568" (began, id, design point).
class TouchLog : public FrameTap {
public:
    double frameBegins(uint64_t, double dt) override { return dt; }
    void frameEnded(uint64_t) override {}
    void touched(uint64_t, TouchPhase phase, int id, Vec2 at) override {
        const char p = phase == TouchPhase::Began   ? 'B'
                       : phase == TouchPhase::Moved ? 'M'
                       : phase == TouchPhase::Ended ? 'E'
                                                    : 'C';
        char text[64];
        if (phase == TouchPhase::Cancelled)
            std::snprintf(text, sizeof text, "C%d", id);
        else
            std::snprintf(text, sizeof text, "%c%d %g,%g", p, id, at.x, at.y);
        seen.emplace_back(text);
    }
    std::vector<std::string> seen;
};

// A window 400 x 568 points on a display of two pixels a point: its 800 x
// 1136 pixels hold the 640 x 1136 design with strips of 80 pixels left and
// right. A window point (x, y) is design (2x - 80, 1136 - 2y).
constexpr Size kPoints{400, 568}, kPixels{800, 1136}, kDesign{640, 1136};
// Where the pointer rests when the window lets everything go.
constexpr Vec2 kPointer{11, 22};

// One step of a sequence.
struct Step {
    SDL_Event ev{};
    bool releaseAll = false;  // the window lost the keyboard
};

Step mouseButton(bool down, double x, double y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    Step s;
    s.ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    s.ev.button.button = button;
    s.ev.button.which = which;
    s.ev.button.x = static_cast<Sint32>(x);
    s.ev.button.y = static_cast<Sint32>(y);
    return s;
}
Step press(double x, double y) { return mouseButton(true, x, y); }
Step release(double x, double y) { return mouseButton(false, x, y); }
Step motion(double x, double y, Uint32 which = 0) {
    Step s;
    s.ev.type = SDL_MOUSEMOTION;
    s.ev.motion.which = which;
    s.ev.motion.x = static_cast<Sint32>(x);
    s.ev.motion.y = static_cast<Sint32>(y);
    return s;
}
// A finger at fractions of the window's width and height.
Step finger(Uint32 type, SDL_FingerID f, float x, float y, SDL_TouchID device = 1) {
    Step s;
    s.ev.type = type;
    s.ev.tfinger.touchId = device;
    s.ev.tfinger.fingerId = f;
    s.ev.tfinger.x = x;
    s.ev.tfinger.y = y;
    return s;
}
Step down(SDL_FingerID f, float x, float y, SDL_TouchID device = 1) { return finger(SDL_FINGERDOWN, f, x, y, device); }
Step move(SDL_FingerID f, float x, float y) { return finger(SDL_FINGERMOTION, f, x, y); }
Step up(SDL_FingerID f, float x, float y, SDL_TouchID device = 1) { return finger(SDL_FINGERUP, f, x, y, device); }
Step focusLost() {
    Step s;
    s.releaseAll = true;
    return s;
}

struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> touches;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"a click", {press(200, 284), release(200, 284)}, {"B0 320,568", "E0 320,568"}},
        {"a drag",
         {press(200, 284), motion(210, 300), motion(220, 310), release(220, 310)},
         {"B0 320,568", "M0 340,536", "M0 360,516", "E0 360,516"}},
        {"the corners of the design", {press(40, 0), release(360, 568)}, {"B0 0,1136", "E0 640,0"}},
        {"motion and a release without a press", {motion(5, 5), release(5, 5)}, {}},
        {"the right button",
         {mouseButton(true, 9, 9, SDL_BUTTON_RIGHT), mouseButton(false, 9, 9, SDL_BUTTON_RIGHT)},
         {}},
        {"a second press of a held mouse",
         {press(200, 284), press(100, 100), release(200, 284)},
         {"B0 320,568", "E0 320,568"}},
        {"the mouse let go outside the window",
         {press(200, 284), motion(-10, 600), release(-10, 600)},
         {"B0 320,568", "M0 -100,-64", "E0 -100,-64"}},
        {"a tap", {down(7, 0.5f, 0.5f), up(7, 0.5f, 0.5f)}, {"B0 320,568", "E0 320,568"}},
        {"a finger pressed twice opens one touch",
         {down(7, 0.5f, 0.5f), down(7, 0.25f, 0.25f), up(7, 0.5f, 0.5f), down(7, 0.5f, 0.5f)},
         {"B0 320,568", "E0 320,568", "B0 320,568"}},
        {"a finger lifted outside the window",
         {down(7, 0.5f, 0.5f), move(7, 1.25f, -0.125f), up(7, 1.25f, -0.125f)},
         {"B0 320,568", "M0 920,1278", "E0 920,1278"}},
        {"a motion and a lift of a finger never down", {move(3, 0.5f, 0.5f), up(3, 0.5f, 0.5f)}, {}},
        {"mouse and finger at once",
         {press(200, 284), down(7, 0.25f, 0.25f), release(200, 284), up(7, 0.25f, 0.25f), down(8, 0.5f, 0.5f)},
         {"B0 320,568", "B1 120,852", "E0 320,568", "E1 120,852", "B0 320,568"}},
        {"a finger, then the mouse while it is down",
         {down(7, 0.5f, 0.5f), press(100, 142), motion(120, 142), up(7, 0.5f, 0.5f), release(120, 142)},
         {"B0 320,568", "B1 120,852", "M1 160,852", "E0 320,568", "E1 160,852"}},
        {"a new touch takes the lowest free id",
         {down(1, 0.5f, 0.5f), down(2, 0.5f, 0.5f), down(3, 0.5f, 0.5f), up(2, 0.5f, 0.5f), down(4, 0.5f, 0.5f)},
         {"B0 320,568", "B1 320,568", "B2 320,568", "E1 320,568", "B1 320,568"}},
        {"the same finger id on two touch screens",
         {down(7, 0.5f, 0.5f, 1), down(7, 0.5f, 0.5f, 2), up(7, 0.5f, 0.5f)},
         {"B0 320,568", "B1 320,568", "E0 320,568"}},
        {"mouse events SDL made from touches, and touches made from the mouse",
         {mouseButton(true, 200, 284, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), motion(1, 1, SDL_TOUCH_MOUSEID),
          mouseButton(false, 200, 284, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), down(0, 0.5f, 0.5f, SDL_MOUSE_TOUCHID),
          up(0, 0.5f, 0.5f, SDL_MOUSE_TOUCHID)},
         {}},
        {"the window lets everything go",
         {press(200, 284), down(7, 0.5f, 0.5f), focusLost(), release(200, 284), up(7, 0.5f, 0.5f), down(8, 0.5f, 0.5f)},
         {"B0 320,568", "B1 320,568", "E0 11,22", "C1", "B0 320,568"}},
    };
    return all;
}

WindowGeometry geometry() { return {kPoints, kPixels}; }

}  // namespace

TEST(SdlInput, MouseAndFingerEventsBecomeTheTouchesTheGameReceives) {
    // The page's path as it is, and the desktop's on top of it.
    for (const bool desktop : {false, true}) {
        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(desktop ? "desktop: " : "page: ") + c.what);
            HeadlessDriver driver;
            Engine& engine = driver.engine();
            engine.setDesignResolution(kDesign);
            TouchLog log;
            engine.setFrameTap(&log);
            std::vector<std::string> mouseTouches;
            auto onMouse = [&](TouchPhase, Vec2) { mouseTouches.emplace_back(); };
            SdlInput page(engine, {geometry, [] { return kPointer; }, onMouse});
            InputTranslator::Hooks hooks;
            hooks.geometry = geometry;
            hooks.pointer = [] { return kPointer; };
            hooks.onMouseTouch = onMouse;
            InputTranslator translator(engine, hooks);
            for (const Step& s : c.steps) {
                if (desktop)
                    s.releaseAll ? translator.releaseAll() : translator.handle(s.ev);
                else if (s.releaseAll)
                    page.releaseAll();
                else
                    EXPECT_TRUE(page.handle(s.ev));
            }
            EXPECT_EQ(log.seen, c.touches);
            // Whatever is still down is what the sequence left down.
            size_t open = 0;
            for (const auto& t : log.seen) {
                if (t[0] == 'B') ++open;
                if (t[0] == 'E' || t[0] == 'C') --open;
            }
            if (!desktop) {
                EXPECT_EQ(page.touchesHeld(), open);
            }
            engine.setFrameTap(nullptr);
        }
    }
}

// Any mix of presses, motions and releases, of the mouse and of fingers on
// two touch screens, in any order: a touch never begins under an id that is
// held, nothing moves or ends that is not held, each new touch takes the
// lowest free id, and what is held is what the path says it holds.
TEST(SdlInput, AnyEventOrderKeepsTheTouchesConsistent) {
    HeadlessDriver driver;
    Engine& engine = driver.engine();
    engine.setDesignResolution(kDesign);
    TouchLog log;
    engine.setFrameTap(&log);
    SdlInput input(engine, {geometry, [] { return kPointer; }, {}});
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    std::map<int, bool> held;
    size_t checked = 0;
    for (int i = 0; i < 20000; ++i) {
        Step s;
        const uint32_t kind = next(10);
        const float fx = static_cast<float>(next(100)) / 80.0f - 0.1f;
        const float fy = static_cast<float>(next(100)) / 80.0f - 0.1f;
        const auto f = static_cast<SDL_FingerID>(next(3));
        const auto device = static_cast<SDL_TouchID>(1 + next(2));
        if (kind == 0) s = press(fx * 400, fy * 568);
        if (kind == 1) s = release(fx * 400, fy * 568);
        if (kind == 2) s = motion(fx * 400, fy * 568);
        if (kind == 3 || kind == 4) s = down(f, fx, fy, device);
        if (kind == 5 || kind == 6) s = up(f, fx, fy, device);
        if (kind == 7 || kind == 8) s = finger(SDL_FINGERMOTION, f, fx, fy, device);
        if (kind == 9) {
            if (next(20) == 0)
                s = focusLost();
            else
                s = press(fx * 400, fy * 568);
        }
        const size_t before = log.seen.size();
        if (s.releaseAll)
            input.releaseAll();
        else
            input.handle(s.ev);
        for (size_t k = before; k < log.seen.size(); ++k) {
            const std::string& t = log.seen[k];
            const int id = std::stoi(t.substr(1));
            SCOPED_TRACE("event " + std::to_string(i) + ": " + t);
            if (t[0] == 'B') {
                ASSERT_FALSE(held[id]) << "began under a held id";
                for (int lower = 0; lower < id; ++lower) ASSERT_TRUE(held[lower]) << "id " << lower << " was free";
                held[id] = true;
            } else {
                ASSERT_TRUE(held[id]) << "not held";
                if (t[0] != 'M') held[id] = false;
            }
            ++checked;
        }
        size_t open = 0;
        for (const auto& [id, on] : held) open += on ? 1 : 0;
        ASSERT_EQ(input.touchesHeld(), open) << "after event " << i;
    }
    EXPECT_GT(checked, 5000u) << "the sequence made few touches";
    engine.setFrameTap(nullptr);
}

// A finger told twice of its press is one touch on Play: it begins and ends
// once, and Play answers its lift with one round and one click.
TEST(SdlInput, AFingerPressedTwiceOnPlayStartsOneRoundAndLeavesNothingHeld) {
    bv::test::Game g;
    g.ensureStarted();
    auto* title = g.running<TitleScene>();
    ASSERT_NE(title, nullptr);
    Node* play = title->uiNode->getChildByName("Bt_KtKaiShi01");
    ASSERT_NE(play, nullptr);
    const Size size = play->getContentSize();
    const Vec2 at = play->convertToWorldSpace({size.width / 2, size.height / 2});
    const Size design = g.driver.engine().designSize();
    SdlInput input(g.driver.engine(), {[design] { return WindowGeometry{design, design}; }, {}, {}});
    TouchLog log;
    g.driver.engine().setFrameTap(&log);
    const auto fx = static_cast<float>(at.x / design.width), fy = static_cast<float>(1 - at.y / design.height);
    input.handle(down(5, fx, fy).ev);
    g.driver.step(1);
    input.handle(down(5, fx, fy).ev);
    g.driver.step(1);
    input.handle(up(5, fx, fy).ev);
    g.driver.step(2);
    EXPECT_NE(g.running<MainScene>(), nullptr);
    EXPECT_EQ(g.driver.audio().count("anniu.mp3"), 1u);
    EXPECT_EQ(input.touchesHeld(), 0u);
    ASSERT_EQ(log.seen.size(), 2u);
    EXPECT_EQ(log.seen[0].substr(0, 3), "B0 ");
    EXPECT_EQ(log.seen[1].substr(0, 3), "E0 ");
    g.driver.engine().setFrameTap(nullptr);
}

// The page has a keyboard too: its keys go the desktop's way, without the
// desktop's translator around them.
TEST(SdlInput, KeysWorkThePageAsTheyWorkTheDesktop) {
    struct KeyCase {
        SDL_Keycode key;
        SDL_Scancode code;
    };
    for (const KeyCase k : {KeyCase{SDLK_SPACE, SDL_SCANCODE_SPACE}, KeyCase{SDLK_RETURN, SDL_SCANCODE_RETURN}}) {
        SCOPED_TRACE(k.key);
        bv::test::Game g;
        g.ensureStarted();
        ASSERT_NE(g.running<TitleScene>(), nullptr);
        const Size design = g.driver.engine().designSize();
        SdlInput input(g.driver.engine(), {[design] {
                                               return WindowGeometry{design, design};
                                           },
                                           [] {
                                               return Vec2{5, 5};
                                           },
                                           {}});
        auto key = [&](SDL_Keycode sym, SDL_Scancode code, bool down, bool repeat = false) {
            SDL_Event ev{};
            ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            ev.key.keysym.sym = sym;
            ev.key.keysym.scancode = code;
            ev.key.repeat = repeat ? 1 : 0;
            EXPECT_TRUE(input.handle(ev));
            g.driver.step(1);
        };
        // The first press shows the ring on Play; held, the key repeats,
        // which presses nothing.
        key(k.key, k.code, true);
        key(k.key, k.code, true, true);
        key(k.key, k.code, false);
        EXPECT_NE(g.driver.engine().keyFocus().focused(), nullptr);
        EXPECT_NE(g.running<TitleScene>(), nullptr);
        // The arrows walk: Right and Left come back to Play, which the key presses.
        key(SDLK_RIGHT, SDL_SCANCODE_RIGHT, true);
        key(SDLK_RIGHT, SDL_SCANCODE_RIGHT, false);
        key(SDLK_LEFT, SDL_SCANCODE_LEFT, true);
        key(SDLK_LEFT, SDL_SCANCODE_LEFT, false);
        key(k.key, k.code, true);
        key(k.key, k.code, false);
        g.driver.step(1);
        auto* round = g.running<MainScene>();
        ASSERT_NE(round, nullptr);
        // In the round the key is the finger, Up too.
        key(SDLK_UP, SDL_SCANCODE_UP, true);
        EXPECT_EQ(round->stone->p_acc.y, MainScene::kLift);
        key(SDLK_UP, SDL_SCANCODE_UP, false);
        EXPECT_EQ(round->stone->p_acc.y, -MainScene::kLift);
        // The page loses the keyboard with the key and the mouse held: the
        // key is let go (its release will not come), the mouse's touch goes
        // on until its own release.
        key(k.key, k.code, true);
        input.handle(press(5, 5).ev);
        input.releaseKeys();
        EXPECT_EQ(input.touchesHeld(), 1u);
        input.handle(release(5, 5).ev);
        EXPECT_EQ(input.touchesHeld(), 0u);
        EXPECT_EQ(round->stone->p_acc.y, -MainScene::kLift);
        // Back: the key's next press is a press.
        key(k.key, k.code, true);
        EXPECT_EQ(round->stone->p_acc.y, MainScene::kLift) << "the key, let go, was not pressed again";
    }
}
