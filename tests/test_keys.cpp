// Keys and gamepads on the desktop: the focus walk among a screen's buttons,
// presses made with Return, Space or a gamepad's A, Escape on a dialog, the
// finger in a round, and the folding of a frame's flood of events. Driven
// through the desktop's translation of SDL's events into the headless engine.
#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "bv/flow/KeyFocus.h"
#include "bv/scene/Widgets.h"
#include "desktop/InputTranslator.h"
#include "render/Render.h"
#include "round/Stone.h"
#include "scenes/GameOverScene.h"
#include "scenes/MainScene.h"
#include "scenes/TitleScene.h"

using namespace bv;
using bv::test::Game;

namespace {

Vec2 centreOf(const Node* n) {
    const Size s = n->getContentSize();
    return n->convertToWorldSpace({s.width / 2, s.height / 2});
}

Button* menuButton(MenuScene* s, const char* name) { return dynamic_cast<Button*>(s->uiNode->getChildByName(name)); }

// The desktop's translation of SDL events, fed by hand. The mouse pointer
// rests in the top-left corner of the screen, where no button is; window
// points are design units.
struct Input {
    explicit Input(HeadlessDriver& d)
        : driver(d), translator(d.engine(), [&] {
              InputTranslator::Hooks h;
              const Size design = d.engine().designSize();
              const double height = design.height;
              h.geometry = [design] { return WindowGeometry{design, design}; };
              h.pointer = [height] { return Vec2{5, height - 5}; };
              return h;
          }()) {}

    void key(const std::string& name, bool down) {
        static const std::map<std::string, std::pair<SDL_Keycode, SDL_Scancode>> keys = {
            {"Return", {SDLK_RETURN, SDL_SCANCODE_RETURN}}, {"Space", {SDLK_SPACE, SDL_SCANCODE_SPACE}},
            {"Escape", {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE}}, {"Up", {SDLK_UP, SDL_SCANCODE_UP}},
            {"Down", {SDLK_DOWN, SDL_SCANCODE_DOWN}},       {"Left", {SDLK_LEFT, SDL_SCANCODE_LEFT}},
            {"Right", {SDLK_RIGHT, SDL_SCANCODE_RIGHT}},    {"a", {SDLK_a, SDL_SCANCODE_A}}};
        const auto& k = keys.at(name);
        SDL_Event ev{};
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.keysym.sym = k.first;
        ev.key.keysym.scancode = k.second;
        translator.handle(ev);
    }
    // Pressed and let go, a frame apart, then a frame.
    void tap(const std::string& name) {
        key(name, true);
        driver.step(1);
        key(name, false);
        driver.step(1);
    }
    void mouse(Vec2 design, bool down) {
        SDL_Event ev{};
        ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.x = static_cast<Sint32>(design.x);
        ev.button.y = static_cast<Sint32>(driver.engine().designSize().height - design.y);
        translator.handle(ev);
    }

    HeadlessDriver& driver;
    InputTranslator translator;
};

TitleScene* titleScreen(Game& g) {
    g.ensureStarted();
    return g.running<TitleScene>();
}

GameOverScene* gameOver(Game& g, int retryNumStored) {
    g.ensureStarted();
    g.settings().set(keys::retryNum, retryNumStored);
    g.app->_gameScore = 7;
    g.app->enterGameOverScene();
    g.driver.step(40);  // past the menu's zoom
    return g.running<GameOverScene>();
}

bool promptShown(GameOverScene* go) {
    Node* mask = go->_uiNode->getChildByTag(0);
    return mask && mask->isVisible();
}

}  // namespace

// ---- the focus walk and its presses, screen by screen ------------------------------

TEST(KeyboardMenus, KeysWalkTheButtonsAndPressTheFocusedOne) {
    enum class Screen { Title, GameOver, Prompt };
    enum class Outcome { Round, SoundOff, Rated, MoreGames, Shared, PromptNo, PromptYes, Nothing };
    struct Case {
        Screen screen;
        std::vector<std::string> keys;
        Outcome outcome;
    };
    const Case cases[] = {
        // The first key shows the focus, on the button nearest the middle: Play.
        {Screen::Title, {"Return"}, Outcome::Nothing},
        {Screen::Title, {"Return", "Return"}, Outcome::Round},
        {Screen::Title, {"Space", "Space"}, Outcome::Round},
        {Screen::Title, {"Down", "Up", "Up", "Return"}, Outcome::Round},  // no row above Play's
        {Screen::Title, {"Return", "Right", "Return"}, Outcome::SoundOff},
        {Screen::Title, {"Return", "Left", "Return"}, Outcome::Rated},
        {Screen::Title, {"Down", "Down", "Return"}, Outcome::MoreGames},
        {Screen::Title, {"Left", "Left", "Left", "Return"}, Outcome::Shared},  // round the end
        {Screen::Title, {"Escape", "a", "Escape"}, Outcome::Nothing},          // no dialog to cancel
        {Screen::GameOver, {"Return", "Down", "Right", "Return"}, Outcome::Shared},
        {Screen::GameOver, {"Return", "Return"}, Outcome::Round},
        // The prompt leaves only its own two buttons: No on the left, Yes on the right.
        {Screen::Prompt, {"Return", "Return"}, Outcome::PromptNo},
        {Screen::Prompt, {"Return", "Right", "Return"}, Outcome::PromptYes},
        {Screen::Prompt, {"Down", "Left", "Left", "Return"}, Outcome::PromptNo},
        {Screen::Prompt, {"Return", "Return", "Return"}, Outcome::Round},    // after No, Play again
        {Screen::Prompt, {"Escape"}, Outcome::PromptNo},                     // Escape says no, the ring unshown
        {Screen::Prompt, {"Escape", "Escape"}, Outcome::PromptNo},           // once: then nothing to cancel
        {Screen::Prompt, {"Return", "Right", "Escape"}, Outcome::PromptNo},  // whatever is focused
    };
    for (const Case& c : cases) {
        std::string name;
        for (const auto& k : c.keys) name += k + " ";
        SCOPED_TRACE(name);
        Game g;
        MenuScene* screen = c.screen == Screen::Title ? static_cast<MenuScene*>(titleScreen(g))
                                                      : gameOver(g, c.screen == Screen::Prompt ? 19 : 0);
        ASSERT_NE(screen, nullptr);
        auto* go = dynamic_cast<GameOverScene*>(screen);
        ASSERT_EQ(go && promptShown(go), c.screen == Screen::Prompt);
        g.bridge.clear();
        g.driver.audio().played.clear();
        Input in(g.driver);
        for (const auto& k : c.keys) in.tap(k);
        g.driver.step(1);

        const bool round = g.running<MainScene>() != nullptr;
        EXPECT_EQ(round, c.outcome == Outcome::Round);
        const auto& urls = g.driver.device().openedURLs;
        switch (c.outcome) {
            case Outcome::Round:
                // The click of a touch on Play came with it.
                EXPECT_EQ(g.driver.audio().count("anniu.mp3"), 1u);
                break;
            case Outcome::SoundOff:
                EXPECT_FALSE(g.driver.engine().settings().getBool("ISPLAYINGMUSIC", true));
                EXPECT_FALSE(g.app->_isPlayingMusic);
                break;
            case Outcome::Rated:
                EXPECT_TRUE(g.settings().get(keys::isPingFen));
                EXPECT_EQ(urls, std::vector<std::string>{g.config.links.thisGame});
                break;
            case Outcome::MoreGames:
                EXPECT_EQ(urls, std::vector<std::string>{g.config.links.moreGames});
                break;
            case Outcome::Shared:
                EXPECT_TRUE(g.bridge.called("shareAction")) << g.bridge.describeCalls();
                break;
            case Outcome::PromptNo:
            case Outcome::PromptYes:
                EXPECT_FALSE(promptShown(go));
                EXPECT_EQ(g.settings().get(keys::isPingFen), c.outcome == Outcome::PromptYes);
                EXPECT_EQ(g.driver.audio().count(c.outcome == Outcome::PromptYes ? "anniu.mp3" : "Button.wav"), 1u);
                for (Button* b : go->_btns) EXPECT_TRUE(b->isTouchEnabled());
                break;
            case Outcome::Nothing:
                EXPECT_TRUE(urls.empty());
                EXPECT_FALSE(g.bridge.called("shareAction"));
                EXPECT_TRUE(g.driver.audio().played.empty());
                if (go) {
                    EXPECT_EQ(promptShown(go), c.screen == Screen::Prompt);
                }
                break;
        }
    }
}

TEST(KeyboardMenus, TheFocusFollowsTheScreenOrderAndSkipsWhatCannotBePressed) {
    Game g;
    TitleScene* title = titleScreen(g);
    KeyFocus& focus = g.driver.engine().keyFocus();
    // Rows from the top, each from the left.
    const char* const order[] = {"Bt_KtPingFen01", "Bt_KtKaiShi01", "Bt_KtShengYin_ON01",
                                 "Bt_KtPaiMing01", "Bt_KtGenDuo01", "Bt_KtFenXiang01"};
    const auto buttons = focus.focusable();
    ASSERT_EQ(buttons.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(buttons[i], menuButton(title, order[i])) << order[i];

    Input in(g.driver);
    EXPECT_EQ(focus.focused(), nullptr);
    in.tap("Right");
    EXPECT_EQ(focus.focused(), menuButton(title, "Bt_KtKaiShi01"));
    // A button that takes no touches, or is disabled, is passed over.
    menuButton(title, "Bt_KtShengYin_ON01")->setTouchEnabled(false);
    menuButton(title, "Bt_KtPaiMing01")->setEnabled(false);
    in.tap("Right");
    EXPECT_EQ(focus.focused(), menuButton(title, "Bt_KtGenDuo01"));
    // The focused button stops being pressable: the focus goes back to the middle.
    menuButton(title, "Bt_KtGenDuo01")->setVisible(false);
    EXPECT_EQ(focus.focused(), menuButton(title, "Bt_KtKaiShi01"));
    // Paused (as under the promotion overlay): nothing to focus, and keys
    // that are the finger in a round touch at the pointer instead.
    title->pauseTree();
    EXPECT_TRUE(focus.focusable().empty());
    EXPECT_EQ(focus.focused(), nullptr);
}

TEST(KeyboardMenus, NoRingUntilAKeyAndNoneAfterTheMouse) {
    Game g;
    TitleScene* title = titleScreen(g);
    Button* play = menuButton(title, "Bt_KtKaiShi01");
    const Rect box = play->getBoundingBox();
    // A point on the ring's white band, left of Play.
    const Vec2 onRing{box.minX() - kFocusRingGap - kFocusRingInnerWidth - kFocusRingOuterWidth / 2, box.minY() + 10};
    g.driver.render();
    const Color4B before = g.driver.pixelAt(onRing);
    EXPECT_NE(before, (Color4B{255, 255, 255, 255}));

    Input in(g.driver);
    in.tap("Down");
    g.driver.render();
    EXPECT_EQ(g.driver.pixelAt(onRing), (Color4B{255, 255, 255, 255}));
    in.tap("Right");
    g.driver.render();
    EXPECT_EQ(g.driver.pixelAt(onRing), before) << "the ring stayed on Play";

    // A click anywhere takes the ring away, and the screen is as it was.
    in.mouse({5, 5}, true);
    in.mouse({5, 5}, false);
    g.driver.render();
    EXPECT_EQ(g.driver.engine().keyFocus().focused(), nullptr);
    in.tap("Left");  // shows it again where it was
    EXPECT_EQ(g.driver.engine().keyFocus().focused(), menuButton(title, "Bt_KtShengYin_ON01"));
}

TEST(KeyboardMenus, APressIsATouchHeldWhileTheKeyIs) {
    Game g;
    GameOverScene* go = gameOver(g, 19);
    ASSERT_TRUE(promptShown(go));
    Input in(g.driver);
    in.tap("Right");  // the focus shows, on No
    in.key("Right", true);
    in.key("Right", false);
    // Yes shows its pressed image while Return is down; it answers on release.
    Button* yes = dynamic_cast<Button*>(g.driver.engine().keyFocus().focused());
    ASSERT_NE(yes, nullptr);
    in.key("Return", true);
    g.driver.step(5);
    EXPECT_TRUE(promptShown(go));
    EXPECT_EQ(yes->image(), g.driver.engine().loadImage("button_yes_P.png"));
    in.key("Return", false);
    g.driver.step(1);
    EXPECT_FALSE(promptShown(go));
    EXPECT_TRUE(g.settings().get(keys::isPingFen));

    // Let go by the window (it lost the keyboard): a held press is cancelled,
    // it does not answer.
    Game g2;
    GameOverScene* again = gameOver(g2, 19);
    ASSERT_TRUE(promptShown(again));
    Input in2(g2.driver);
    in2.tap("Right");
    in2.key("Return", true);
    ASSERT_NE(g2.driver.engine().keyFocus().focused(), nullptr);
    in2.translator.releaseAll();
    in2.key("Return", false);
    g2.driver.step(1);
    EXPECT_TRUE(promptShown(again));
    EXPECT_TRUE(g2.driver.audio().played.empty());
}

TEST(KeyboardMenus, AfterAKeyboardRoundTheFocusLandsWhereTheScreenComesToRest) {
    // The game-over screen zooms in from its top edge: drawn frame by frame
    // (each asking where the ring goes), the focus lands where the screen's
    // resting layout puts it, not on the button nearest the middle while
    // everything is still small at the top. On the prompt it lands on its
    // first answer, No: a key pressed on from the round only says no.
    struct Case {
        int retryNumStored;
        bool prompt;
    };
    for (const Case& c : {Case{0, false}, Case{19, true}}) {
        SCOPED_TRACE(c.prompt ? "with the rating prompt" : "without the prompt");
        Game g;
        titleScreen(g);
        g.settings().set(keys::retryNum, c.retryNumStored);
        Input in(g.driver);
        in.tap("Return");
        in.tap("Return");
        g.driver.step(1);
        ASSERT_NE(g.running<MainScene>(), nullptr);
        // No finger: the stone falls and the round ends by itself.
        GameOverScene* go = nullptr;
        for (int frame = 0; frame < 3000 && !go; ++frame) {
            g.driver.step(1);
            go = g.running<GameOverScene>();
        }
        ASSERT_NE(go, nullptr) << "the round did not end";
        ASSERT_EQ(promptShown(go), c.prompt);
        KeyFocus& focus = g.driver.engine().keyFocus();
        Button* const expected = c.prompt ? nullptr : menuButton(go, "Bt_KtKaiShi01");
        Button* firstShown = nullptr;
        for (int frame = 0; frame < 40; ++frame) {
            g.driver.render();
            if (!firstShown) firstShown = focus.focused();
            g.driver.step(1);
        }
        ASSERT_NE(firstShown, nullptr) << "the ring went with the round";
        EXPECT_EQ(focus.focused(), firstShown) << "the focus moved by itself";
        if (expected) {
            EXPECT_EQ(firstShown, expected) << "not Play";
        } else {
            const auto answers = focus.focusable();
            ASSERT_EQ(answers.size(), 2u);
            EXPECT_EQ(firstShown, answers[0]) << "not the first answer";
            EXPECT_LT(centreOf(firstShown).x, centreOf(answers[1]).x) << "the first answer is not on the left";
        }
        // And Return presses it.
        g.bridge.clear();
        g.driver.audio().played.clear();
        in.tap("Return");
        g.driver.step(1);
        if (c.prompt) {
            EXPECT_FALSE(promptShown(go));
            EXPECT_FALSE(g.settings().get(keys::isPingFen));
            EXPECT_EQ(g.driver.audio().count("Button.wav"), 1u);
        } else {
            EXPECT_NE(g.running<MainScene>(), nullptr);
            EXPECT_TRUE(g.driver.device().openedURLs.empty());
        }
    }
}

// ---- in a round ----------------------------------------------------------------------

TEST(KeyboardRound, SpaceReturnAndUpAreTheFingerHeldWhileHeld) {
    for (const char* key : {"Space", "Return", "Up"}) {
        SCOPED_TRACE(key);
        Game g;
        g.ensureStarted();
        g.app->enterMainScene();
        g.driver.step(1);
        auto* round = g.running<MainScene>();
        ASSERT_NE(round, nullptr);
        Input in(g.driver);
        const double y0 = round->stone->getPositionY();
        in.key(key, true);
        g.driver.step(30);
        EXPECT_EQ(round->stone->p_acc.y, MainScene::kLift);
        EXPECT_GT(round->stone->getPositionY(), y0);
        // A second finger key held and let go: the finger stays down.
        in.key("Space" == std::string(key) ? "Up" : "Space", true);
        in.key("Space" == std::string(key) ? "Up" : "Space", false);
        EXPECT_EQ(round->stone->p_acc.y, MainScene::kLift);
        in.key(key, false);
        EXPECT_EQ(round->stone->p_acc.y, -MainScene::kLift);
        // Keys that are no finger do nothing.
        for (const char* other : {"Down", "Left", "Right", "Escape", "a"}) in.key(other, true);
        EXPECT_EQ(round->stone->p_acc.y, -MainScene::kLift);
        // Held when the window loses the keyboard: let go.
        in.key(key, true);
        EXPECT_EQ(round->stone->p_acc.y, MainScene::kLift);
        in.translator.releaseAll();
        EXPECT_EQ(round->stone->p_acc.y, -MainScene::kLift);
    }
}

// ---- gamepads --------------------------------------------------------------------------

namespace {
// A gamepad that SDL plays itself (a virtual joystick with a gamepad's
// buttons and axes); its events are handed to the translator as the frame
// loop would.
struct VirtualPad {
    VirtualPad() {
        ok = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        if (!ok) return;
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = "test pad";
        index = SDL_JoystickAttachVirtualEx(&d);
        ok = index >= 0;
        if (ok) joystick = SDL_JoystickOpen(index);
        ok = ok && joystick;
    }
    ~VirtualPad() {
        if (joystick) SDL_JoystickClose(joystick);
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    void deliver(Input& in) {
        SDL_PumpEvents();
        SDL_Event ev;
        while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERDEVICEREMAPPED) > 0)
            in.translator.handle(ev);
        SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_JOYBATTERYUPDATED);
    }
    void button(Input& in, SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0);
        SDL_JoystickUpdate();
        deliver(in);
    }
    void axis(Input& in, SDL_GameControllerAxis a, Sint16 v) {
        SDL_JoystickSetVirtualAxis(joystick, a, v);
        SDL_JoystickUpdate();
        deliver(in);
    }
    void tap(Input& in, SDL_GameControllerButton b) {
        button(in, b, true);
        in.driver.step(1);
        button(in, b, false);
        in.driver.step(1);
    }
    bool ok = false;
    int index = -1;
    SDL_Joystick* joystick = nullptr;
};
}  // namespace

TEST(Gamepad, ComesAndGoesAndWorksTheMenusAndTheRound) {
    Game g;
    TitleScene* title = titleScreen(g);
    Input in(g.driver);
    {
        VirtualPad pad;
        if (!pad.ok) GTEST_SKIP() << "no virtual joystick in this SDL: " << SDL_GetError();
        pad.deliver(in);
        ASSERT_EQ(in.translator.gamepadCount(), 1u) << "the pad was not taken on";
        // The d-pad walks, the stick too (once per push), A presses.
        pad.tap(in, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        EXPECT_EQ(g.driver.engine().keyFocus().focused(), menuButton(title, "Bt_KtKaiShi01"));
        pad.axis(in, SDL_CONTROLLER_AXIS_LEFTX, 30000);
        pad.axis(in, SDL_CONTROLLER_AXIS_LEFTX, 20000);  // still pushed: no second step
        pad.axis(in, SDL_CONTROLLER_AXIS_LEFTX, 0);
        EXPECT_EQ(g.driver.engine().keyFocus().focused(), menuButton(title, "Bt_KtShengYin_ON01"));
        pad.tap(in, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        pad.tap(in, SDL_CONTROLLER_BUTTON_A);
        g.driver.step(1);
        auto* round = g.running<MainScene>();
        ASSERT_NE(round, nullptr);

        // In the round every face button and trigger is the finger.
        for (auto b :
             {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y}) {
            pad.button(in, b, true);
            EXPECT_EQ(round->stone->p_acc.y, MainScene::kLift) << b;
            pad.button(in, b, false);
            EXPECT_EQ(round->stone->p_acc.y, -MainScene::kLift) << b;
        }
        for (auto a : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT}) {
            pad.axis(in, a, 32767);
            EXPECT_EQ(round->stone->p_acc.y, MainScene::kLift) << a;
            pad.axis(in, a, -32768);  // a trigger's rest, on the joystick's scale
            EXPECT_EQ(round->stone->p_acc.y, -MainScene::kLift) << a;
        }
        // Unplugged with A held: the finger is let go.
        pad.button(in, SDL_CONTROLLER_BUTTON_A, true);
        EXPECT_EQ(round->stone->p_acc.y, MainScene::kLift);
        SDL_JoystickClose(pad.joystick);
        pad.joystick = nullptr;
        SDL_JoystickDetachVirtual(pad.index);
        pad.index = -1;
        pad.deliver(in);
        EXPECT_EQ(in.translator.gamepadCount(), 0u);
        EXPECT_EQ(round->stone->p_acc.y, -MainScene::kLift);
    }
}

// ---- floods ----------------------------------------------------------------------------

namespace {
SDL_Event mouseButton(bool down, int x, int y) {
    SDL_Event ev{};
    ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.x = x;
    ev.button.y = y;
    return ev;
}
SDL_Event mouseMotion(int x, int y) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.x = x;
    ev.motion.y = y;
    return ev;
}
SDL_Event keyEvent(bool down, SDL_Scancode s, bool repeat = false) {
    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.keysym.scancode = s;
    ev.key.repeat = repeat ? 1 : 0;
    return ev;
}
// "P3" a press at x = 3, "R4" a release, "M5" a motion, "K"/"k" Space down
// and up, "r" a key repeat, "Q" the window closing.
std::vector<SDL_Event> events(const std::string& text) {
    std::vector<SDL_Event> out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        int n = 0;
        while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))
            n = n * 10 + (text[++i] - '0');
        if (c == 'P' || c == 'R') out.push_back(mouseButton(c == 'P', n, 0));
        if (c == 'M') out.push_back(mouseMotion(n, 0));
        if (c == 'K' || c == 'k') out.push_back(keyEvent(c == 'K', SDL_SCANCODE_SPACE));
        if (c == 'r') out.push_back(keyEvent(true, SDL_SCANCODE_SPACE, true));
        if (c == 'Q') out.push_back(SDL_Event{SDL_QUIT});
    }
    return out;
}
std::string text(const std::vector<SDL_Event>& evs) {
    std::string out;
    for (const SDL_Event& e : evs) {
        if (e.type == SDL_MOUSEBUTTONDOWN) out += "P" + std::to_string(e.button.x);
        if (e.type == SDL_MOUSEBUTTONUP) out += "R" + std::to_string(e.button.x);
        if (e.type == SDL_MOUSEMOTION) out += "M" + std::to_string(e.motion.x);
        if (e.type == SDL_KEYDOWN) out += e.key.repeat ? "r" : "K";
        if (e.type == SDL_KEYUP) out += "k";
        if (e.type == SDL_QUIT) out += "Q";
    }
    return out;
}
}  // namespace

TEST(EventFolding, AFrameKeepsAtMostOnePressAndOneReleaseAndTheLastMotion) {
    struct Case {
        const char* frames[2];  // two frames in a row, the second may be empty
        const char* folded[2];
    };
    const Case cases[] = {
        {{"P1R1", ""}, {"P1R1", ""}},
        {{"P1R1P2R2P3R3", ""}, {"P3R3", ""}},    // a burst of clicks: the latest
        {{"P1R1P2", "R5"}, {"P2", "R5"}},        // ends down: the last press only
        {{"P1", "R1P2R2P3"}, {"P1", "R2P3"}},    // held across: let go, pressed again
        {{"P1", "R1P2R2"}, {"P1", "R2"}},        // held, then ends up: the last release
        {{"M1M2P3M4M5M6R6M7", ""}, {"P3R6M7"}},  // motion: the last position only
        {{"KrrrkKrk", ""}, {"Kk", ""}},          // keys too; repeats go
        {{"P1QR1P2R2", ""}, {"QP2R2", ""}},      // everything else stays in its place
        {{"R1", "P1"}, {"", "P1"}},              // a release of nothing held is no change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.frames[0]) + " | " + c.frames[1]);
        EventFolder folder;
        for (int f = 0; f < 2; ++f) {
            auto evs = events(c.frames[f] ? c.frames[f] : "");
            folder.fold(evs);
            EXPECT_EQ(text(evs), c.folded[f] ? c.folded[f] : "") << "frame " << f;
        }
    }
}

TEST(EventFolding, AFloodOfClicksCostsOneClickAFrameAndPlayStillAnswers) {
    Game g;
    TitleScene* title = titleScreen(g);
    Input in(g.driver);
    const Vec2 play = centreOf(menuButton(title, "Bt_KtKaiShi01"));
    const int px = static_cast<int>(play.x), py = static_cast<int>(1136 - play.y);
    EventFolder folder;
    size_t delivered = 0;
    // 50 frames of 20,000 clicks each on an empty spot: nothing happens.
    for (int frame = 0; frame < 50; ++frame) {
        std::vector<SDL_Event> batch;
        for (int i = 0; i < 20000; ++i) {
            batch.push_back(mouseButton(true, 5, 5));
            batch.push_back(mouseMotion(6, 6));
            batch.push_back(mouseButton(false, 5, 5));
        }
        folder.fold(batch);
        ASSERT_LE(batch.size(), 3u);
        delivered += batch.size();
        for (const auto& ev : batch) in.translator.handle(ev);
        g.driver.step(1);
    }
    EXPECT_EQ(g.running<TitleScene>(), title);
    EXPECT_TRUE(g.driver.audio().played.empty());
    EXPECT_LE(delivered, 150u);
    // The pointer moves onto Play in the middle of the flood: the frame's
    // latest click is Play's.
    std::vector<SDL_Event> batch;
    for (int i = 0; i < 20000; ++i) {
        batch.push_back(mouseButton(true, i < 10000 ? 5 : px, i < 10000 ? 5 : py));
        batch.push_back(mouseButton(false, i < 10000 ? 5 : px, i < 10000 ? 5 : py));
    }
    folder.fold(batch);
    for (const auto& ev : batch) in.translator.handle(ev);
    g.driver.step(1);
    EXPECT_NE(g.running<MainScene>(), nullptr);
    EXPECT_EQ(g.driver.audio().count("anniu.mp3"), 1u);
}
