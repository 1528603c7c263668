// The title and game-over screens: layout choice, the six buttons and their
// platform branches, the score panel, the rating prompt and the sister-game icon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "GameFixture.h"
#include "bv/core/Error.h"
#include "bv/scene/Label.h"
#include "bv/scene/Widgets.h"
#include "headless/ScratchDir.h"
#include "scenes/GameOverScene.h"
#include "scenes/MainScene.h"
#include "scenes/TitleScene.h"

using namespace bv;
using bv::test::device;
using bv::test::Game;

namespace {

Vec2 centreOf(const Node* n) {
    const Size s = n->getContentSize();
    return n->convertToWorldSpace({s.width / 2, s.height / 2});
}

void press(HeadlessDriver& d, const Node* n) {
    const Vec2 c = centreOf(n);
    d.touchBegan(c);
    d.touchEnded(c);
}
void press(Game& g, const Node* n) { press(g.driver, n); }

Button* button(MenuScene* s, int tag) {
    for (const auto& c : s->uiNode->getChildren())
        if (c->getTag() == tag) return dynamic_cast<Button*>(c.get());
    return nullptr;
}

Label* scoreLabelOf(MenuScene* s, const char* plate) {
    Node* p = s->uiNode->getChildByName(plate);
    for (const auto& c : p->getChildren())
        if (auto* l = dynamic_cast<Label*>(c.get())) return l;
    return nullptr;
}

// A game-over screen entered after a round with this score.
GameOverScene* gameOver(Game& g, int64_t score, bool record) {
    g.ensureStarted();
    g.app->_gameScore = score;
    g.app->_newRecord = record;
    g.app->enterGameOverScene();
    g.driver.step(1);
    return g.running<GameOverScene>();
}

// The title screen, past the splash on Android.
TitleScene* titleScreen(Game& g) {
    g.ensureStarted();
    if (!g.running<TitleScene>()) g.driver.advance(0.6);
    return g.running<TitleScene>();
}

}  // namespace

TEST(MenuLayout, ChosenByDesignHeight) {
    struct Case {
        double h;
        const char* file;
    };
    const Case cases[] = {{960, "mainLy2.json"},  {1920, "mainLy2.json"}, {1024, "mainLy3.json"},
                          {2048, "mainLy3.json"}, {1136, "mainLy1.json"}, {1334, "mainLy1.json"}};
    for (const auto& c : cases) EXPECT_EQ(menuLayoutFile(c.h), c.file) << c.h;
}

TEST(MenuLayout, EveryLayoutFileHoldsTheWidgetsOnScreen) {
    struct Case {
        TargetPlatform t;
        int w, h;
        Size design;
    };
    const Case cases[] = {{TargetPlatform::IPhone, 640, 960, {640, 960}},
                          {TargetPlatform::IPad, 768, 1024, {768, 1024}},
                          {TargetPlatform::Other, 640, 1136, {640, 1136}}};
    for (const auto& c : cases) {
        Game g(device(c.t, c.w, c.h));
        g.start();
        auto* title = g.running<TitleScene>();
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(g.driver.engine().designSize(), c.design);
        EXPECT_EQ(title->uiNode->getTag(), 3);
        EXPECT_EQ(title->uiNode->getContentSize(), c.design);
        std::vector<Rect> boxes;
        for (const auto& w : title->uiNode->getChildren()) {
            const Rect b = w->getBoundingBox();
            EXPECT_GE(b.minX(), 0) << w->getName();
            EXPECT_GE(b.minY(), 0) << w->getName();
            EXPECT_LE(b.maxX(), c.design.width) << w->getName();
            EXPECT_LE(b.maxY(), c.design.height) << w->getName();
            for (const Rect& o : boxes) EXPECT_FALSE(b.intersects(o)) << w->getName() << " overlaps another widget";
            boxes.push_back(b);
        }
        EXPECT_GE(boxes.size(), 9u);
    }
}

TEST(MenuLayout, ABrokenLayoutIsReportedNotACrash) {
    Game g;
    g.start();
    const std::string bad = g.driver.writableDir() + "broken.json";
    for (const char* content : {"{ not json", R"({"root": {"kind": "panel", "children": [{"kind": "wheel"}]}})"}) {
        ASSERT_TRUE(g.driver.engine().files().writeBytes(bad, content, std::strlen(content)));
        EXPECT_FALSE(guarded([&] { loadLayout(bad); }));
    }
    EXPECT_EQ(g.driver.log().count("ERROR: layout \"" + bad + "\""), 2u);
    EXPECT_FALSE(
        guarded([&] { requireWidget<Button>(g.running<TitleScene>()->uiNode, "Bt_Nothing", "mainLy1.json"); }));
    EXPECT_TRUE(g.driver.log().contains("ERROR: layout \"mainLy1.json\" has no widget \"Bt_Nothing\""));
}

TEST(TitleScreen, ShowsZeroAndTheStoredBest) {
    Game g;
    g.settings().set(keys::score, 57);
    g.start();
    auto* t = g.running<TitleScene>();
    auto* score = scoreLabelOf(t, "Sp_KtBeiJing02");
    auto* best = scoreLabelOf(t, "Sp_KtBeiJing01");
    ASSERT_TRUE(score && best);
    EXPECT_EQ(score->getString(), "0");
    EXPECT_EQ(best->getString(), "57");
    // Bottom-right corner on (150, -6) of the plate: the last digit ends there.
    const Rect b = best->getBoundingBox();
    EXPECT_NEAR(b.maxX(), 150, 1e-9);
    EXPECT_NEAR(b.minY(), -6, 1e-9);
    EXPECT_NEAR(best->getScaleX(), 0.7, 1e-12);
    EXPECT_TRUE(t->uiNode->getChildByName("Sp_KtBiaoTi01")->isVisible());
    EXPECT_EQ(t->_uiNode->getChildByTag(10)->getLocalZOrder(), -1);
}

TEST(TitleScreen, LooksLilacWithItsButtons) {
    Game g;
    g.start();
    g.driver.render();
    EXPECT_EQ(g.driver.pixelAt({5, 5}), (Color4B{175, 169, 219, 255}));
    auto* play = button(g.running<MenuScene>(), MenuScene::kPlay);
    const Color4B onPlay = g.driver.pixelAt(centreOf(play) + Vec2{-40, 40});
    EXPECT_NE(onPlay, (Color4B{175, 169, 219, 255}));
}

TEST(Buttons, PlayTwiceBeforeTheSwitchGivesOneRound) {
    Game g;
    g.start();
    auto* t = g.running<TitleScene>();
    auto* play = button(t, MenuScene::kPlay);
    const TimerId shake = t->_shake;
    ASSERT_TRUE(g.driver.engine().scheduler().isScheduled(shake));
    press(g, play);
    press(g, play);
    press(g, button(t, MenuScene::kRate));
    EXPECT_EQ(g.driver.audio().count("anniu.mp3"), 1u);
    EXPECT_FALSE(g.driver.engine().scheduler().isScheduled(shake));
    EXPECT_FALSE(g.settings().get(keys::isPingFen));
    // One round: its update and score timers, and nothing else.
    EXPECT_EQ(g.driver.engine().scheduler().count(), 2u);
    g.driver.step(1);
    EXPECT_NE(g.running<MainScene>(), nullptr);
}

TEST(Buttons, OnlyATouchThatBeginsOnAButtonActs) {
    Game g;
    g.start();
    auto* play = button(g.running<TitleScene>(), MenuScene::kPlay);
    g.driver.touchBegan({5, 5});
    g.driver.touchMoved(centreOf(play));
    g.driver.touchEnded(centreOf(play));
    g.driver.step(2);
    EXPECT_NE(g.running<TitleScene>(), nullptr);
    EXPECT_TRUE(g.driver.audio().played.empty());
    // The action comes when the finger touches down, not on release.
    g.driver.touchBegan(centreOf(play));
    EXPECT_EQ(g.driver.audio().count("anniu.mp3"), 1u);
    EXPECT_TRUE(g.driver.engine().director().isReplacing());
}

TEST(Buttons, SoundToggleClicksOnlyWhenTurningOff) {
    Game g;
    g.start();
    auto* sound = button(g.running<TitleScene>(), MenuScene::kSound);
    EXPECT_EQ(sound->normalImage(), "Bt_KtShengYin_ON01.png");
    press(g, sound);
    EXPECT_EQ(g.driver.audio().count("anniu.mp3"), 1u);
    EXPECT_EQ(g.driver.audio().musicPauses, 1);
    EXPECT_EQ(sound->normalImage(), "Bt_KtShengYin_OFF01.png");
    EXPECT_FALSE(g.app->_isPlayingMusic);
    EXPECT_FALSE(g.driver.engine().settings().getBool("ISPLAYINGMUSIC", true));
    press(g, sound);
    EXPECT_EQ(g.driver.audio().count("anniu.mp3"), 1u);  // silent
    EXPECT_EQ(sound->normalImage(), "Bt_KtShengYin_ON01.png");
    EXPECT_TRUE(g.app->_isPlayingMusic);
    EXPECT_TRUE(g.driver.engine().settings().getBool("ISPLAYINGMUSIC", false));
    // The next screen shows the current state.
    g.app->_isPlayingMusic = false;
    auto* go = gameOver(g, 0, false);
    EXPECT_EQ(button(go, MenuScene::kSound)->normalImage(), "Bt_KtShengYin_OFF01.png");
}

namespace {
// Notes whether "isPingFen" was already stored when the native side was called.
class OrderCheckingBridge : public RecordingBridge {
public:
    SettingsStore* store = nullptr;
    std::vector<bool> flagAtCall;
    NativeResult callStaticJava(const std::string& c, const std::string& m, const std::vector<int>& a,
                                const std::string& s) override {
        if (m == "rate") flagAtCall.push_back(store->getBool("isPingFen", false));
        return RecordingBridge::callStaticJava(c, m, a, s);
    }
};
}  // namespace

TEST(Buttons, RateStoresTheChoiceBeforeThePlatformCall) {
    {
        HeadlessDriver driver(device(TargetPlatform::Android));
        OrderCheckingBridge bridge;
        bridge.store = &driver.engine().settings();
        auto app = buildApp(driver.engine(), bridge);
        ASSERT_NE(app, nullptr);
        app->run();
        driver.advance(0.6);  // past the splash
        auto* t = dynamic_cast<TitleScene*>(driver.engine().director().getRunningScene());
        ASSERT_NE(t, nullptr);
        press(driver, button(t, MenuScene::kRate));
        EXPECT_EQ(bridge.flagAtCall, std::vector<bool>{true});
        EXPECT_TRUE(driver.device().openedURLs.empty());
    }
    for (auto platform : {TargetPlatform::IPhone, TargetPlatform::Other}) {
        Game g(device(platform));
        std::vector<bool> flagAtOpen;
        g.driver.device().onOpenURL = [&](const std::string&) {
            flagAtOpen.push_back(g.settings().get(keys::isPingFen));
        };
        g.start();
        press(g, button(g.running<TitleScene>(), MenuScene::kRate));
        EXPECT_EQ(flagAtOpen, std::vector<bool>{true});
        EXPECT_EQ(g.driver.device().openedURLs, std::vector<std::string>{g.config.links.thisGame});
        EXPECT_FALSE(g.bridge.called("rate"));
    }
}

TEST(Buttons, LeaderboardOnlyOnIphoneAndIpad) {
    struct Case {
        TargetPlatform t;
        bool shown;
    };
    for (const auto& c : {Case{TargetPlatform::IPhone, true}, Case{TargetPlatform::IPad, true},
                          Case{TargetPlatform::Android, false}, Case{TargetPlatform::Other, false}}) {
        Game g(device(c.t));
        auto* title = titleScreen(g);
        g.bridge.clear();
        press(g, button(title, MenuScene::kLeaderboard));
        EXPECT_EQ(g.bridge.count("showGameCenter"), c.shown ? 1u : 0u) << g.bridge.describeCalls();
        EXPECT_EQ(g.bridge.calls().size(), c.shown ? 1u : 0u);
        EXPECT_EQ(g.driver.audio().count("anniu.mp3"), 1u);
    }
}

TEST(Buttons, MoreGamesByPlatform) {
    for (auto t : {TargetPlatform::Android, TargetPlatform::IPad, TargetPlatform::Other}) {
        Game g(device(t));
        press(g, button(titleScreen(g), MenuScene::kMore));
        if (t == TargetPlatform::Android) {
            ASSERT_TRUE(g.bridge.called("gotoMore"));
            EXPECT_EQ(g.bridge.last().signature, "()V");
            EXPECT_TRUE(g.driver.device().openedURLs.empty());
        } else {
            EXPECT_EQ(g.driver.device().openedURLs, std::vector<std::string>{g.config.links.moreGames});
        }
    }
}

TEST(Buttons, ShareBranchesByPlatformAndLanguage) {
    struct Case {
        TargetPlatform t;
        const char* lang;
        const char* method;
        bool java;
    };
    const Case cases[] = {{TargetPlatform::Android, "zh", "sendMsgToTimeLine", true},
                          {TargetPlatform::Android, "en", "sendMsgToFaceBook", true},
                          {TargetPlatform::IPhone, "zh", "sendImageContent", false},
                          {TargetPlatform::Other, "de", "shareAction", false}};
    for (const auto& c : cases) {
        auto o = device(c.t);
        o.language = c.lang;
        Game g(o);
        auto* go = gameOver(g, 12, false);
        ASSERT_NE(go, nullptr);
        g.bridge.clear();
        press(g, button(go, MenuScene::kShare));
        ASSERT_EQ(g.bridge.calls().size(), 1u) << g.bridge.describeCalls();
        const auto& call = g.bridge.last();
        EXPECT_EQ(call.method, c.method);
        if (c.java) {
            EXPECT_EQ(call.className, "BridgeJNI");
            EXPECT_EQ(call.signature, "(I)V");
            EXPECT_EQ(call.intArgs, std::vector<int>{12});
        } else {
            EXPECT_EQ(call.className, "AppController");
            EXPECT_EQ(call.arg("step"), 12);
        }
    }
    // On the title screen the score passed is always 0.
    Game g(device(TargetPlatform::IPhone));
    g.start();
    press(g, button(g.running<TitleScene>(), MenuScene::kShare));
    EXPECT_EQ(g.bridge.last().arg("step"), 0);
}

TEST(Buttons, ShakeThreeButtonsEveryThreeSeconds) {
    Game g;
    g.start();
    auto* t = g.running<TitleScene>();
    ASSERT_EQ(t->arr_shake.size(), 3u);
    EXPECT_EQ(t->arr_shake[0]->getTag(), MenuScene::kShare);
    EXPECT_EQ(t->arr_shake[1]->getTag(), MenuScene::kRate);
    EXPECT_EQ(t->arr_shake[2]->getTag(), MenuScene::kMore);
    const Vec2 rate0 = t->arr_shake[1]->getPosition();
    g.driver.step(299);  // 3 s after construction: the first shake
    EXPECT_EQ(t->arr_shake[0]->getNumberOfRunningActions(), 1u);
    g.driver.step(53);  // 0.53 s in: the rate button has begun its shake
    EXPECT_NE(t->arr_shake[1]->getPosition(), rate0);
    g.driver.step(100);
    EXPECT_NEAR(t->arr_shake[1]->getPositionX(), rate0.x, 1e-9);
    EXPECT_NEAR(t->arr_shake[1]->getPositionY(), rate0.y, 1e-9);
    EXPECT_EQ(t->arr_shake[2]->getNumberOfRunningActions(), 0u);
}

// A window that sleeps through the title's quiet stretches, stepping the
// time it slept through at once, sees the buttons shake at the same moments
// and in the same places as one that steps every frame, in far fewer frames.
TEST(Buttons, SleepingThroughTheQuietStretchesShakesAsSteppingEveryFrame) {
    struct Seen {
        std::vector<double> shakeStarts;
        std::map<long, Vec2> moving;  // the rate button while its shake runs, by centisecond
        Vec2 rest;
        uint64_t frames = 0;
    };
    auto watch = [](bool sleeps) {
        Game g;
        g.start();
        Engine& e = g.driver.engine();
        auto* t = g.running<TitleScene>();
        Seen seen;
        seen.rest = t->arr_shake[1]->getPosition();
        const uint64_t first = e.frameCount();
        double clock = 0;
        bool shaking = false;
        while (clock < 7.0 - 1e-9) {
            const double q = e.quietFor();
            if (sleeps && q >= 0.02) {
                const double slept = std::min(q, 0.25);
                e.passQuietTime(slept);
                clock += slept;
            } else {
                g.driver.step(1);
                clock += 0.01;
            }
            const bool now = t->arr_shake[0]->getNumberOfRunningActions() > 0;
            if (now && !shaking) seen.shakeStarts.push_back(clock);
            shaking = now;
            if (t->arr_shake[1]->getNumberOfRunningActions() > 0)
                seen.moving[std::lround(clock * 100)] = t->arr_shake[1]->getPosition();
        }
        seen.frames = e.frameCount() - first;
        return seen;
    };
    const Seen every = watch(false), sleeping = watch(true);
    ASSERT_EQ(every.shakeStarts.size(), 2u);
    ASSERT_EQ(sleeping.shakeStarts.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(sleeping.shakeStarts[i], every.shakeStarts[i], 1e-6);
    ASSERT_FALSE(sleeping.moving.empty());
    for (const auto& [cs, at] : sleeping.moving) {
        ASSERT_TRUE(every.moving.count(cs)) << cs;
        EXPECT_NEAR(at.x, every.moving.at(cs).x, 1e-6) << cs;
        EXPECT_NEAR(at.y, every.moving.at(cs).y, 1e-6) << cs;
    }
    // Every frame that showed the button out of place was run by both.
    size_t outOfPlace = 0;
    for (const auto& [cs, at] : every.moving)
        if (at != every.rest) {
            ++outOfPlace;
            EXPECT_TRUE(sleeping.moving.count(cs)) << cs;
        }
    EXPECT_GT(outOfPlace, 40u);
    EXPECT_LT(sleeping.frames * 2, every.frames);
}

// ---- game-over screen ------------------------------------------------------------

TEST(GameOver, NewRecordStoredAfterTheBestLabelAndSubmittedOnIosOnly) {
    struct Case {
        TargetPlatform t;
        bool submitted;
    };
    for (const auto& c : {Case{TargetPlatform::IPhone, true}, Case{TargetPlatform::IPad, true},
                          Case{TargetPlatform::Android, false}, Case{TargetPlatform::Other, false}}) {
        Game g(device(c.t));
        g.settings().set(keys::score, 3);
        auto* go = gameOver(g, 5, true);
        ASSERT_NE(go, nullptr);
        EXPECT_EQ(scoreLabelOf(go, "Sp_KtBeiJing02")->getString(), "5");
        EXPECT_EQ(scoreLabelOf(go, "Sp_KtBeiJing01")->getString(), "3");  // the previous best
        EXPECT_EQ(g.settings().get(keys::score), 5);
        EXPECT_EQ(g.bridge.count("submitLeaderboard1"), c.submitted ? 1u : 0u);
        if (c.submitted) {
            EXPECT_EQ(g.bridge.last().method, "submitLeaderboard1");
            EXPECT_EQ(g.bridge.last().arg("score"), 5);
        }
        auto* next = gameOver(g, 1, false);
        EXPECT_EQ(scoreLabelOf(next, "Sp_KtBeiJing01")->getString(), "5");
        EXPECT_EQ(g.bridge.count("submitLeaderboard1"), c.submitted ? 1u : 0u);
    }
}

TEST(GameOver, NoRecordStoresNothing) {
    Game g(device(TargetPlatform::IPhone));
    g.settings().set(keys::score, 5);
    auto* go = gameOver(g, 5, false);
    EXPECT_EQ(scoreLabelOf(go, "Sp_KtBeiJing02")->getString(), "5");
    EXPECT_EQ(g.settings().get(keys::score), 5);
    EXPECT_FALSE(g.bridge.called("submitLeaderboard1"));
    // Each label's bottom-right corner sits on its plate's anchor point.
    struct Case {
        const char* plate;
        double right, bottom;
    };
    for (const auto& c : {Case{"Sp_KtBeiJing02", 170, -7}, Case{"Sp_KtBeiJing01", 150, -7}}) {
        const Rect b = scoreLabelOf(go, c.plate)->getBoundingBox();
        EXPECT_NEAR(b.maxX(), c.right, 1e-9) << c.plate;
        EXPECT_NEAR(b.minY(), c.bottom, 1e-9) << c.plate;
    }
}

TEST(GameOver, ZoomsInFromTheTopCentreWithTheHeadingInPlaceOfTheTitle) {
    Game g;
    auto* go = gameOver(g, 0, false);
    Node* root = go->uiNode;
    EXPECT_EQ(root->getAnchorPoint(), (Vec2{0.5, 1}));
    EXPECT_EQ(root->getPosition(), (Vec2{320, 1136}));
    EXPECT_NEAR(root->getScaleX(), 0.001, 1e-12);  // the first frame on screen
    g.driver.step(1);
    EXPECT_NEAR(root->getScaleX(), 0.001 + 0.999 / 30, 1e-9);
    g.driver.step(28);
    EXPECT_LT(root->getScaleX(), 1.0 - 1e-6);
    g.driver.step(1);
    EXPECT_NEAR(root->getScaleX(), 1.0, 1e-9);
    Node* title = root->getChildByName("Sp_KtBiaoTi01");
    EXPECT_FALSE(title->isVisible());
    Node* heading = nullptr;
    for (const auto& c : root->getChildren())
        if (c->getLocalZOrder() == 9) heading = c.get();
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->getPosition(), title->getPosition());
    EXPECT_GT(heading->getContentSize().width, 0);
}

TEST(GameOver, InterstitialOnEveryGameOver) {
    struct Case {
        TargetPlatform t;
        const char* method;
    };
    for (const auto& c : {Case{TargetPlatform::Android, "showInterstritial"},
                          Case{TargetPlatform::IPad, "showInterstitial"}, Case{TargetPlatform::Other, nullptr}}) {
        Game g(device(c.t));
        g.settings().set(keys::retryNum, 19);  // the prompt shows on this one
        gameOver(g, 0, false);
        gameOver(g, 0, false);
        if (c.method)
            EXPECT_EQ(g.bridge.count(c.method), 2u) << g.bridge.describeCalls();
        else
            EXPECT_TRUE(g.bridge.calls().empty()) << g.bridge.describeCalls();
    }
}

// ---- rating prompt ---------------------------------------------------------------

namespace {
bool promptShown(GameOverScene* go) {
    Node* mask = go->_uiNode->getChildByTag(0);
    return mask && mask->isVisible();
}
}  // namespace

TEST(RatingPrompt, EveryTwentiethGameOverUntilThePlayerAgrees) {
    Game g;
    for (int i = 1; i <= 19; ++i) {
        auto* go = gameOver(g, 0, false);
        EXPECT_FALSE(promptShown(go)) << i;
        EXPECT_EQ(g.settings().get(keys::retryNum), i);
    }
    auto* twentieth = gameOver(g, 0, false);
    EXPECT_TRUE(promptShown(twentieth));
    EXPECT_EQ(twentieth->adIcon, nullptr);
    EXPECT_EQ(g.settings().get(keys::retryNum), 0);
    for (Button* b : twentieth->_btns) EXPECT_FALSE(b->isTouchEnabled());
    // Play cannot be pressed while the prompt is up.
    press(g, button(twentieth, MenuScene::kPlay));
    g.driver.step(1);
    EXPECT_EQ(g.running<GameOverScene>(), twentieth);

    // No: the prompt goes, the buttons work again, and it comes back on the 40th.
    Node* panel = twentieth->_uiNode->getChildByTag(1);
    Button* no = nullptr;
    for (const auto& c : panel->getChildren())
        if (centreOf(c.get()).x < 320) no = dynamic_cast<Button*>(c.get());
    ASSERT_NE(no, nullptr);
    press(g, no);
    EXPECT_FALSE(promptShown(twentieth));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(g.settings().get(keys::isPingFen));
    for (Button* b : twentieth->_btns) EXPECT_TRUE(b->isTouchEnabled());
    EXPECT_EQ(g.driver.audio().count("Button.wav"), 1u);
    for (int i = 1; i <= 19; ++i) EXPECT_FALSE(promptShown(gameOver(g, 0, false)));
    auto* fortieth = gameOver(g, 0, false);
    EXPECT_TRUE(promptShown(fortieth));

    // Yes: stored for good; the counter keeps counting.
    Button* yes = nullptr;
    for (const auto& c : fortieth->_uiNode->getChildByTag(1)->getChildren())
        if (centreOf(c.get()).x > 320) yes = dynamic_cast<Button*>(c.get());
    ASSERT_NE(yes, nullptr);
    press(g, yes);
    EXPECT_FALSE(promptShown(fortieth));
    for (Button* b : fortieth->_btns) EXPECT_TRUE(b->isTouchEnabled());
    EXPECT_TRUE(g.settings().get(keys::isPingFen));
    EXPECT_EQ(g.driver.audio().count("anniu.mp3"), 1u);
    EXPECT_TRUE(g.driver.device().openedURLs.empty());  // nothing to open on the desktop
    for (int i = 1; i <= 25; ++i) {
        EXPECT_FALSE(promptShown(gameOver(g, 0, false)));
        EXPECT_EQ(g.settings().get(keys::retryNum), i);
    }
}

TEST(RatingPrompt, RateOnTheTitleScreenStopsItForGood) {
    Game g;
    g.start();
    press(g, button(g.running<TitleScene>(), MenuScene::kRate));
    for (int i = 1; i <= 45; ++i) EXPECT_FALSE(promptShown(gameOver(g, 0, false))) << i;
    EXPECT_EQ(g.settings().get(keys::retryNum), 45);
}

TEST(RatingPrompt, AnswersPlayNothingWithSoundOffAndYesRatesByPlatform) {
    struct Case {
        TargetPlatform t;
        bool sound;
    };
    for (const auto& c : {Case{TargetPlatform::Android, false}, Case{TargetPlatform::IPhone, true},
                          Case{TargetPlatform::IPad, false}}) {
        Game g(device(c.t));
        g.app->_isPlayingMusic = c.sound;
        g.settings().set(keys::retryNum, 19);
        auto* go = gameOver(g, 0, false);
        ASSERT_TRUE(promptShown(go));
        g.bridge.clear();
        go->onPingFenOK();
        EXPECT_EQ(g.driver.audio().count("anniu.mp3"), c.sound ? 1u : 0u);
        if (c.t == TargetPlatform::Android) {
            EXPECT_TRUE(g.bridge.called("rate"));
        } else {
            EXPECT_EQ(g.driver.device().openedURLs, std::vector<std::string>{g.config.links.thisGame});
        }
        go->onPingFenCancel();
        EXPECT_EQ(g.driver.audio().count("Button.wav"), c.sound ? 1u : 0u);
    }
}

TEST(RatingPrompt, ImagesByLanguage) {
    for (const char* lang : {"zh", "en", "fr"}) {
        HeadlessOptions o;
        o.language = lang;
        Game g(o);
        g.settings().set(keys::retryNum, 19);
        auto* go = gameOver(g, 0, false);
        auto* panel = dynamic_cast<ImageView*>(go->_uiNode->getChildByTag(1));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getPosition(), (Vec2{320, 668}));
        const bool cn = std::string(lang) == "zh";
        EXPECT_EQ(panel->image(), g.driver.engine().loadImage(cn ? "pinfenBgCN.png" : "pinfenBg.png"));
        std::vector<std::string> names;
        for (const auto& c : panel->getChildren()) names.push_back(dynamic_cast<Button*>(c.get())->normalImage());
        EXPECT_EQ(names, (std::vector<std::string>{cn ? "button_yesCN.png" : "button_yes.png",
                                                   cn ? "button_noCN.png" : "button_no.png"}));
        const Size ps = panel->getContentSize();
        EXPECT_EQ(panel->getChildren()[0]->getPosition(), (Vec2{ps.width / 2 + 130, ps.height * 0.17}));
        EXPECT_EQ(panel->getChildren()[1]->getPosition(), (Vec2{ps.width / 2 - 130, ps.height * 0.17}));
        // A touch on the mask outside the panel does nothing.
        g.driver.tap({20, 20});
        EXPECT_TRUE(promptShown(go));
    }
}

// ---- sister-game icon ------------------------------------------------------------

TEST(SisterIcon, CandidatesFromTheInstallAnswers) {
    struct Case {
        TargetPlatform t;
        std::vector<NativeResult> answers;  // KA, MU, PE, RO, NE
        std::vector<std::string> offered;   // icons that may be picked
    };
    const NativeResult yes{true, true}, no{true, false}, failed{false, {}}, NO{true, std::string("NO")},
        YES{true, std::string("YES")}, failedNO{false, std::string("NO")};
    const std::vector<Case> cases = {
        {TargetPlatform::Android, {yes, yes, yes, yes, yes}, {}},
        {TargetPlatform::Android, {yes, failed, no, yes, yes}, {"Icon_pe114.png"}},
        {TargetPlatform::Android, {failed, failed, failed, failed, failed}, {}},
        {TargetPlatform::IPhone, {YES, NO, YES, YES, YES}, {"Icon_mu114.png"}},
        {TargetPlatform::IPad, {YES, YES, YES, YES, failedNO}, {}},
        {TargetPlatform::IPhone, {NO, YES, YES, YES, NO}, {"Icon_ka114.png", "Icon_ne114.png"}},
        {TargetPlatform::Other, {}, {}},
    };
    const char* android[] = {"isAppInstalledKA", "isAppInstalledMU", "isAppInstalledPE", "isAppInstalledRO",
                             "isAppInstalledNE"};
    const char* ios[] = {"getKaInfo", "getMuInfo", "getPeInfo", "getRoInfo", "getNeInfo"};
    for (size_t k = 0; k < cases.size(); ++k) {
        const auto& c = cases[k];
        Game g(device(c.t));
        for (size_t i = 0; i < c.answers.size(); ++i) {
            if (c.t == TargetPlatform::Android)
                g.bridge.script("AppActivity", android[i], c.answers[i]);
            else
                g.bridge.script("AppController", ios[i], c.answers[i]);
        }
        auto* go = gameOver(g, 0, false);
        if (c.offered.empty()) {
            EXPECT_EQ(go->adIcon, nullptr) << k;
        } else {
            ASSERT_NE(go->adIcon, nullptr) << k;
            EXPECT_NE(std::find(c.offered.begin(), c.offered.end(), go->adIcon->normalImage()), c.offered.end()) << k;
        }
        if (c.t == TargetPlatform::Android) {
            // All five queries, in order, before anything else of the icon.
            std::vector<std::string> queries;
            for (const auto& call : g.bridge.calls())
                if (call.className == "AppActivity") queries.push_back(call.method + " " + call.signature);
            EXPECT_EQ(queries.size(), 5u);
            EXPECT_EQ(queries.front(), "isAppInstalledKA ()Z");
        }
    }
}

TEST(SisterIcon, BothCandidatesArePicked) {
    std::set<std::string> seen;
    for (int i = 0; i < 12; ++i) {
        HeadlessOptions o = device(TargetPlatform::IPhone);
        o.clock = 1700000000.0 + i;
        Game g(o);
        for (const char* m : {"getKaInfo", "getMuInfo", "getPeInfo", "getRoInfo", "getNeInfo"})
            g.bridge.script(
                "AppController", m,
                {true, std::string(std::string(m) == "getMuInfo" || std::string(m) == "getRoInfo" ? "NO" : "YES")});
        // A round first, to seed the generator from this clock.
        g.app->enterMainScene();
        g.driver.step(1);
        auto* go = gameOver(g, 0, false);
        ASSERT_NE(go->adIcon, nullptr);
        seen.insert(go->adIcon->normalImage());
    }
    EXPECT_EQ(seen, (std::set<std::string>{"Icon_mu114.png", "Icon_ro114.png"}));
}

TEST(SisterIcon, SlidesInPulsesAndSlidesOut) {
    struct Case {
        int w, h;
        double y;
    };
    for (const auto& c : {Case{640, 1136, 1136 - 135}, Case{640, 960, 960 - 130}}) {
        Game g(device(TargetPlatform::IPhone, c.w, c.h));
        g.bridge.script("AppController", "getRoInfo", {true, std::string("NO")});
        g.ensureStarted();
        g.app->_gameScore = 0;
        g.app->enterGameOverScene();
        auto* go = dynamic_cast<GameOverScene*>(g.driver.engine().director().runningScenePtr().get());
        EXPECT_EQ(go, nullptr);  // not entered yet
        g.driver.step(1);
        go = g.running<GameOverScene>();
        ASSERT_NE(go->adIcon, nullptr);
        Button* icon = go->adIcon;
        EXPECT_EQ(icon->getLocalZOrder(), 99);
        EXPECT_EQ(icon->getPositionY(), c.y);
        // The first frame only enters the scene; the animation starts after it.
        g.driver.step(50);  // 0.5 s
        EXPECT_NEAR(icon->getPositionX(), -110, 1e-9);
        g.driver.step(20);  // 0.7 s
        EXPECT_NEAR(icon->getPositionX(), 90, 1e-6);
        EXPECT_NEAR(icon->getOpacity(), 255, 1e-9);  // the fade of the first stage keeps it opaque
        g.driver.step(250);                          // 3.2 s: pulsing
        EXPECT_NEAR(icon->getScaleX(), 0.8, 1e-6);
        EXPECT_NEAR(icon->getOpacity(), 255, 1e-9);
        g.driver.step(410);  // 7.3 s
        EXPECT_NEAR(icon->getPositionX(), 90, 1e-6);
        EXPECT_NEAR(icon->getScaleX(), 1.0, 1e-9);
        EXPECT_NEAR(icon->getOpacity(), 255, 1e-9);
        g.driver.step(20);  // 7.5 s: gone for good
        EXPECT_NEAR(icon->getPositionX(), -110, 1e-6);
        EXPECT_EQ(icon->getNumberOfRunningActions(), 0u);
    }
}

TEST(SisterIcon, TapOpensThatGamesPageSilently) {
    Game g(device(TargetPlatform::IPhone));
    g.bridge.script("AppController", "getPeInfo", {true, std::string("NO")});
    auto* go = gameOver(g, 0, false);
    g.driver.step(99);
    press(g, go->adIcon);
    EXPECT_EQ(g.driver.device().openedURLs, std::vector<std::string>{g.config.links.sisterGames[2]});
    EXPECT_TRUE(g.driver.audio().played.empty());
    // On Android the game's own rate call is used instead.
    Game a(device(TargetPlatform::Android));
    auto* ago = gameOver(a, 0, false);
    a.bridge.clear();
    ago->adNeKick();
    EXPECT_TRUE(a.bridge.called("rateNE"));
    EXPECT_TRUE(a.driver.device().openedURLs.empty());
}

TEST(SisterIcon, NotOfferedFromNineteenStoredGameOvers) {
    Game g(device(TargetPlatform::IPhone));
    for (const char* m : {"getKaInfo", "getMuInfo", "getPeInfo", "getRoInfo", "getNeInfo"})
        g.bridge.script("AppController", m, {true, std::string("NO")});
    g.settings().set(keys::isPingFen, true);
    g.settings().set(keys::retryNum, 18);
    EXPECT_NE(gameOver(g, 0, false)->adIcon, nullptr);  // 18 + 1 < 20
    EXPECT_EQ(gameOver(g, 0, false)->adIcon, nullptr);  // 19 stored
    EXPECT_EQ(gameOver(g, 0, false)->adIcon, nullptr);
}

// ---- packaging faults ------------------------------------------------------------

namespace {
// A copy of the game's resources with one layout file replaced.
struct PatchedResources {
    ScratchDir scratch{"bv-res"};
    const std::filesystem::path root = scratch.path();
    PatchedResources(const std::string& layout, const std::string& content) {
        std::filesystem::copy(std::string(BV_TEST_SOURCE_DIR) + "/../res", root / "res",
                              std::filesystem::copy_options::recursive);
        std::FILE* f = std::fopen((root / "res" / "UI" / layout).c_str(), "w");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
};
}  // namespace

TEST(PackagingFault, ABrokenOrIncompleteLayoutIsReportedWithFileAndWidget) {
    struct Case {
        std::string content;
        std::string report;
    };
    const Case cases[] = {
        {"{", "ERROR: layout \"mainLy1.json\": not valid JSON"},
        {R"({"designSize": [640, 1136], "root": {"kind": "panel", "name": "root", "tag": 3, "anchor": [0, 0],
            "children": [{"kind": "button", "name": "Bt_KtPingFen01", "normal": "Bt_KtPingFen01.png"}]}})",
         "ERROR: layout \"mainLy1.json\" has no widget \"Bt_KtKaiShi01\""},
    };
    for (const auto& c : cases) {
        PatchedResources res("mainLy1.json", c.content);
        HeadlessOptions o;
        o.resourceRoot = res.root.string() + "/";
        Game g(o);
        EXPECT_FALSE(guarded([&] { g.app->run(); }));
        g.driver.step(3);
        EXPECT_TRUE(g.driver.log().contains(c.report)) << g.driver.log().text();
        EXPECT_EQ(g.running<TitleScene>(), nullptr);
    }
}
