// Engine behaviour: drawing order, actions, timers, scene replacement, touch
// routing and the letterbox.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>

#include "Layers.h"
#include "bv/core/Engine.h"
#include "bv/core/Error.h"
#include "bv/flow/Action.h"
#include "bv/scene/LayerColor.h"
#include "bv/scene/Scene.h"
#include "desktop/FramePacer.h"
#include "headless/HeadlessDriver.h"
#include "render/Render.h"

using namespace bv;
using bv::test::layerAt;

namespace {

class EngineTest : public ::testing::Test {
protected:
    HeadlessDriver driver;
    Engine& e = driver.engine();

    std::shared_ptr<Scene> runScene() {
        auto s = Scene::create();
        e.director().runWithScene(s);
        driver.step(1);
        return s;
    }
};

}  // namespace

TEST(Letterbox, FitsTheDesignWholeAndCentred) {
    struct Case {
        int pw, ph;
        double scale, offX, offY;
    };
    const Case cases[] = {
        {640, 1136, 1.0, 0, 0},
        {480, 800, 800.0 / 1136, (480 - 640 * 800.0 / 1136) / 2, 0},   // strips left and right
        {750, 1500, 750.0 / 640, 0, (1500 - 1136 * 750.0 / 640) / 2},  // strips above and below
        {1536, 2048, 2.0, 0, 0},                                       // an iPad at twice 768 x 1024
    };
    for (const auto& c : cases) {
        const Size design = c.pw == 1536 ? Size{768, 1024} : Size{640, 1136};
        const Viewport v = fitDesign(design, c.pw, c.ph);
        EXPECT_NEAR(v.scale, c.scale, 1e-9) << c.pw << "x" << c.ph;
        EXPECT_NEAR(v.offsetX, c.offX, 1e-9) << c.pw << "x" << c.ph;
        EXPECT_NEAR(v.offsetY, c.offY, 1e-9) << c.pw << "x" << c.ph;
    }
    const Viewport v = fitDesign({640, 1136}, 480, 800);
    EXPECT_NEAR(v.scale, 0.704, 0.0005);
    EXPECT_NEAR(v.offsetX, 14.6, 0.05);
}

TEST_F(EngineTest, ChildrenDrawByZThenInsertionOrder) {
    auto s = runScene();
    e.setDesignResolution({640, 1136});
    // Three overlapping layers: the later of two equal z-orders is on top,
    // and a higher z beats insertion order.
    s->addChild(layerAt({255, 0, 0, 255}, 0, 0, 640, 1136), 1);
    s->addChild(layerAt({0, 255, 0, 255}, 0, 0, 640, 1136), 1);
    s->addChild(layerAt({0, 0, 255, 255}, 0, 0, 320, 1136), 2);
    s->addChild(layerAt({255, 255, 0, 255}, 0, 0, 640, 568), 0);
    driver.render();
    EXPECT_EQ(driver.pixelAt({100, 1000}), (Color4B{0, 0, 255, 255}));
    EXPECT_EQ(driver.pixelAt({500, 1000}), (Color4B{0, 255, 0, 255}));
    EXPECT_EQ(driver.pixelAt({500, 100}), (Color4B{0, 255, 0, 255}));  // z 0 lies beneath

    // Children keep insertion order whatever their z.
    ASSERT_EQ(s->getChildren().size(), 4u);
    EXPECT_EQ(s->getChildren()[3]->getLocalZOrder(), 0);
}

TEST_F(EngineTest, NegativeZChildrenDrawBelowTheirParent) {
    auto s = runScene();
    auto parent = layerAt({255, 0, 0, 255}, 0, 0, 640, 1136);
    s->addChild(parent);
    parent->addChild(layerAt({0, 255, 0, 255}, 0, 0, 640, 1136), -1);
    parent->addChild(layerAt({0, 0, 255, 255}, 0, 0, 100, 100), 1);
    driver.render();
    EXPECT_EQ(driver.pixelAt({300, 600}), (Color4B{255, 0, 0, 255}));
    EXPECT_EQ(driver.pixelAt({50, 50}), (Color4B{0, 0, 255, 255}));
}

TEST_F(EngineTest, TransformsConvertBetweenSpaces) {
    auto s = runScene();
    auto a = Node::create();
    a->setPosition(100, 50);
    a->setScale(2);
    auto b = Node::create();
    b->setPosition(10, 20);
    s->addChild(a);
    a->addChild(b);
    EXPECT_EQ(b->convertToWorldSpace({1, 1}), (Vec2{100 + 2 * 11, 50 + 2 * 21}));
    const Vec2 back = b->convertToNodeSpace({122, 92});
    EXPECT_NEAR(back.x, 1, 1e-12);
    EXPECT_NEAR(back.y, 1, 1e-12);

    // A layer scaled about its centre overhangs each edge by half the growth.
    auto l = LayerColor::create({0, 0, 0, 255}, 640, 1136);
    l->setScale(1.2);
    const Rect box = l->getBoundingBox();
    EXPECT_NEAR(box.minX(), -64, 1e-9);
    EXPECT_NEAR(box.minY(), -113.6, 1e-9);
    EXPECT_NEAR(box.size.width, 768, 1e-9);
}

TEST_F(EngineTest, SequenceStepsFireInOrderWhenOneFrameSpansSeveral) {
    auto s = runScene();
    auto n = Node::create();
    s->addChild(n);
    std::vector<std::string> fired;
    n->runAction(
        sequence({delayTime(0.02), callFunc([&] { fired.push_back("a"); }), moveBy(0.04, {100, 0}),
                  callFunc([&] { fired.push_back("b"); }), delayTime(0.01), callFunc([&] { fired.push_back("c"); })}));
    driver.step(1, 0.01);
    EXPECT_TRUE(fired.empty());
    driver.step(1, 0.02);  // t = 0.03: "a" fired, the move is 0.01 s in
    ASSERT_EQ(fired, (std::vector<std::string>{"a"}));
    EXPECT_NEAR(n->getPositionX(), 25, 1e-9);
    driver.step(1, 0.09);  // one long frame finishes everything, in order
    EXPECT_EQ(fired, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_NEAR(n->getPositionX(), 100, 1e-9);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(EngineTest, ParallelGroupLastsAsLongAsItsLongestAction) {
    auto s = runScene();
    auto n = Node::create();
    s->addChild(n);
    bool after = false;
    n->runAction(sequence({spawn({moveBy(0.03, {30, 0}), scaleTo(0.01, 2.0)}), callFunc([&] { after = true; })}));
    const double dts[] = {0.0013, 0.007, 0.0041, 0.002};  // uneven frames: 0.0144 s
    for (double dt : dts) driver.step(1, dt);
    EXPECT_NEAR(n->getScaleX(), 2.0, 1e-9);
    EXPECT_NEAR(n->getPositionX(), 30 * 0.0144 / 0.03, 1e-9);
    EXPECT_FALSE(after);
    driver.step(1, 0.0156);
    EXPECT_TRUE(after);
    EXPECT_NEAR(n->getPositionX(), 30, 1e-9);
}

// Where a node comes to rest is where its running moves and scales, and its
// parent's, leave it: asked part way through, the answer is the transform
// once they have run out, and asking runs nothing.
TEST_F(EngineTest, ANodesRestingTransformIsWhereItsActionsLeaveIt) {
    struct Case {
        const char* what;
        std::function<ActionPtr()> child, parent;
        double askAfter;  // seconds
    };
    const Case cases[] = {
        {"move by",
         [] {
             return moveBy(0.1, {40, -20});
         },
         nullptr, 0.03},
        {"move to",
         [] {
             return moveTo(0.1, {7, 9});
         },
         nullptr, 0.05},
        {"scale to", [] { return scaleTo(0.1, 3); }, nullptr, 0.02},
        {"scale by, not yet begun",
         [] {
             return sequence({delayTime(0.1), scaleBy(0.1, 0.5)});
         },
         nullptr, 0.05},
        {"a sequence part way",
         [] {
             return sequence({moveBy(0.05, {10, 0}), moveTo(0.05, {-30, 5}), moveBy(0.05, {1, 1})});
         },
         nullptr, 0.07},
        {"steps not begun in a nested sequence",
         [] {
             return sequence({delayTime(0.05), sequence({moveBy(0.05, {5, 5}), scaleTo(0.05, 2)})});
         },
         nullptr, 0.02},
        {"a spawn",
         [] {
             return spawn({moveBy(0.1, {10, 10}), scaleTo(0.04, 0.5), fadeOut(0.1)});
         },
         nullptr, 0.06},
        {"the parent zooms in", nullptr, [] { return scaleTo(0.3, 1); }, 0.05},
        {"both",
         [] {
             return moveBy(0.2, {0, 50});
         },
         [] {
             return sequence({scaleTo(0.1, 2), moveBy(0.1, {3, 4})});
         },
         0.15},
        {"a shake that ends where it began",
         [] {
             return sequence({moveBy(0.03, {5, 0}), moveBy(0.03, {-10, 0}), moveBy(0.03, {5, 0})});
         },
         nullptr, 0.04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = runScene();
        auto parent = Node::create();
        parent->setContentSize({100, 80});
        parent->setAnchorPoint({0.5, 1});
        parent->setPosition(320, 1136);
        parent->setScale(0.001);
        s->addChild(parent);
        auto child = Node::create();
        child->setContentSize({30, 20});
        child->setAnchorPoint({0.5, 0.5});
        child->setPosition(20, 30);
        parent->addChild(child);
        if (!c.parent) parent->setScale(1);
        int called = 0;
        if (c.child) child->runAction(sequence({c.child(), callFunc([&] { ++called; })}));
        if (c.parent) parent->runAction(c.parent());
        driver.advance(c.askAfter, 0.01);
        const Affine resting = child->restingNodeToWorldTransform();
        EXPECT_EQ(called, 0);
        driver.advance(1.0, 0.01);
        EXPECT_EQ(called, c.child ? 1 : 0);
        const Affine after = child->nodeToWorldTransform();
        EXPECT_NEAR(resting.sx, after.sx, 1e-9);
        EXPECT_NEAR(resting.sy, after.sy, 1e-9);
        EXPECT_NEAR(resting.tx, after.tx, 1e-9);
        EXPECT_NEAR(resting.ty, after.ty, 1e-9);
        // At rest, resting and present agree.
        const Affine still = child->restingNodeToWorldTransform();
        EXPECT_EQ(still.tx, after.tx);
        EXPECT_EQ(still.sy, after.sy);
    }
}

TEST_F(EngineTest, ActionsAreRealTimeAndStopWithPausedOrRemovedNodes) {
    auto s = runScene();
    auto n = LayerColor::create({0, 0, 0, 255}, 10, 10);
    s->addChild(n);
    n->runAction(fadeOut(1.0));
    driver.step(50, 0.01);
    EXPECT_NEAR(n->getOpacity(), 127.5, 1e-6);
    n->pause();
    driver.step(50, 0.01);
    EXPECT_NEAR(n->getOpacity(), 127.5, 1e-6);
    n->resume();
    driver.step(25, 0.01);
    EXPECT_NEAR(n->getOpacity(), 63.75, 1e-6);
    bool called = false;
    n->runAction(sequence({delayTime(0.1), callFunc([&] { called = true; })}));
    n->removeFromParent();
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    driver.step(20);
    EXPECT_FALSE(called);
}

TEST_F(EngineTest, AFrameAfterAStopOrAClockJumpMovesOneBoundedStepAndNothingCatchesUp) {
    struct Case {
        const char* what;
        double dt;
        double step;  // what the frame may advance by
    };
    const Case cases[] = {
        {"a 10 s stop", 10.0, kMaxFrameSeconds},
        {"a 3600 s clock jump", 3600.0, kMaxFrameSeconds},
        {"an endless one", std::numeric_limits<double>::infinity(), kMaxFrameSeconds},
        {"a clock that went back", -5.0, 0.0},
        {"a broken clock", std::numeric_limits<double>::quiet_NaN(), 0.0},
        {"an ordinary frame", 0.016, 0.016},
    };
    for (const auto& c : cases) {
        auto s = runScene();
        auto n = LayerColor::create({0, 0, 0, 255}, 10, 10);
        s->addChild(n);
        n->runAction(fadeOut(10.0));
        double timerTime = 0;
        int fires = 0;
        const TimerId timer = e.scheduler().schedule(
            [&](double dt) {
                timerTime += dt;
                ++fires;
            },
            0.05);
        driver.step(1, 0.01);  // the action's first step
        const double opacity = n->getOpacity();
        timerTime = 0;
        fires = 0;
        driver.step(1, c.dt);
        EXPECT_NEAR(opacity - n->getOpacity(), 255.0 * c.step / 10.0, 1e-6) << c.what;
        EXPECT_LE(fires, 2) << c.what;
        EXPECT_LE(timerTime, c.step + 0.05 + 1e-9) << c.what;
        e.scheduler().unschedule(timer);
    }
}

TEST_F(EngineTest, ActionsOfANotYetRunningSceneWaitForItsEntry) {
    runScene();
    auto next = Scene::create();
    auto n = Node::create();
    n->setScale(0.001);
    n->runAction(scaleTo(0.3, 1.0));
    next->addChild(n);
    driver.step(5);  // not the running scene: nothing moves
    EXPECT_NEAR(n->getScaleX(), 0.001, 1e-12);
    e.director().replaceScene(next);
    driver.step(1);  // entered at this frame's start: shown as it was built
    EXPECT_NEAR(n->getScaleX(), 0.001, 1e-12);
    driver.step(1);
    EXPECT_NEAR(n->getScaleX(), 0.001 + 0.999 * (0.01 / 0.3), 1e-9);
}

TEST_F(EngineTest, TimersRepeatAndHonourThePauseSwitch) {
    runScene();
    int every3 = 0, perFrame = 0;
    e.scheduler().schedule([&](double) { ++every3; }, 3.0);
    e.scheduler().schedule([&](double) { ++perFrame; }, 0);
    driver.step(299);
    EXPECT_EQ(every3, 0);
    driver.step(1);  // 300 frames of 0.01 s are 3 s
    EXPECT_EQ(every3, 1);
    EXPECT_EQ(perFrame, 300);
    e.scheduler().setPaused(true);
    driver.step(400);
    EXPECT_EQ(every3, 1);
    EXPECT_EQ(perFrame, 300);
    e.scheduler().setPaused(false);
    driver.step(300);
    EXPECT_EQ(every3, 2);
    EXPECT_EQ(perFrame, 600);
}

// How long the scene is known to stay as it is: the window loops sleep that
// long on a still screen, so an answer too long would freeze a motion.
TEST_F(EngineTest, QuietForSaysHowLongNothingChangesByItself) {
    const double inf = std::numeric_limits<double>::infinity();
    auto s = runScene();
    EXPECT_EQ(e.quietFor(), inf);

    // Global timers: until the soonest fires; one every frame, or a paused
    // switch, as it says.
    const TimerId slow = e.scheduler().schedule([](double) {}, 3.0);
    e.scheduler().schedule([](double) {}, 2.0);
    driver.step(50);
    EXPECT_NEAR(e.quietFor(), 1.5, 1e-9);
    e.scheduler().setPaused(true);
    EXPECT_EQ(e.quietFor(), inf);
    e.scheduler().setPaused(false);
    const TimerId every = e.scheduler().schedule([](double) {}, 0);
    EXPECT_EQ(e.quietFor(), 0);
    e.scheduler().unschedule(every);
    driver.step(150);  // the 2 s timer fired and starts again
    EXPECT_NEAR(e.quietFor(), 1.0, 1e-9);
    e.scheduler().unschedule(slow);
    EXPECT_NEAR(e.quietFor(), 2.0, 1e-9);

    // A node's own timer counts while its node runs; a paused node's not.
    auto n = Node::create();
    s->addChild(n);
    n->schedule([](double) {}, 0.25, "soon");
    EXPECT_NEAR(e.quietFor(), 0.25, 1e-9);
    n->pause();
    EXPECT_NEAR(e.quietFor(), 2.0, 1e-9);
    n->resume();

    // An action changes its node every frame, but for a delay it waits in.
    n->unschedule("soon");
    auto child = Node::create();
    n->addChild(child);
    child->runAction(sequence({delayTime(0.5), moveBy(0.5, {10, 0})}));
    EXPECT_NEAR(e.quietFor(), 0.5, 1e-9);
    driver.step(1);
    EXPECT_NEAR(e.quietFor(), 0.49, 1e-9);
    child->runAction(spawn({delayTime(0.3), sequence({delayTime(0.1), fadeOut(0.1)})}));
    EXPECT_NEAR(e.quietFor(), 0.1, 1e-9);
    driver.step(10);
    EXPECT_EQ(e.quietFor(), 0);  // fading
    driver.step(40);
    EXPECT_EQ(e.quietFor(), 0);  // moving
    child->runAction(callFunc([] {}));
    driver.step(50);
    EXPECT_EQ(child->getNumberOfRunningActions(), 0u);
    EXPECT_NEAR(e.quietFor(), 0.99, 1e-9);  // the global timer's again
    child->runAction(callFunc([] {}));
    EXPECT_EQ(e.quietFor(), 0);
    driver.step(1);

    // A scene on its way in, work in the background, a request under way.
    e.director().replaceScene(Scene::create());
    EXPECT_EQ(e.quietFor(), 0);
    driver.step(1);
    EXPECT_GT(e.quietFor(), 0);
    e.backgroundJobs().run([] { return [] {}; });
    EXPECT_EQ(e.quietFor(), 0);
    driver.finishBackgroundWork();
    EXPECT_GT(e.quietFor(), 0);
    e.http().send(HttpRequest{HttpRequest::Method::Get, "http://127.0.0.1/x", {}}, [](const HttpEvent&) {});
    EXPECT_EQ(e.quietFor(), 0);
    driver.http().complete(0, 200, "ok");
    EXPECT_EQ(e.quietFor(), 0);  // its answer still waits for a frame
    driver.step(1);
    EXPECT_GT(e.quietFor(), 0);
}

// The time a loop slept through passes whole, in frames no longer than a
// frame may be, and a timer due at its end fires in it.
TEST_F(EngineTest, QuietTimePassesWholeAndFiresWhatIsDueAtItsEnd) {
    runScene();
    int fired = 0;
    double since = 0;
    e.scheduler().schedule(
        [&](double s) {
            ++fired;
            since = s;
        },
        3.0);
    driver.step(10);
    const uint64_t before = e.frameCount();
    const double q = e.quietFor();
    EXPECT_NEAR(q, 2.9, 1e-9);
    e.passQuietTime(q);
    EXPECT_EQ(fired, 1);
    EXPECT_NEAR(since, 3.0, 1e-9);
    EXPECT_EQ(e.frameCount() - before, 29u);  // 2.9 s as frames of 0.1 s at most
    e.passQuietTime(0.05);
    EXPECT_EQ(e.frameCount() - before, 30u);
    EXPECT_NEAR(e.quietFor(), 2.95, 1e-9);
    e.passQuietTime(0);
    e.passQuietTime(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(e.frameCount() - before, 30u);
}

TEST_F(EngineTest, PauseSwitchLeavesActionsRunning) {
    auto s = runScene();
    auto n = Node::create();
    s->addChild(n);
    n->runAction(moveBy(1.0, {100, 0}));
    e.scheduler().setPaused(true);
    driver.step(100);
    EXPECT_NEAR(n->getPositionX(), 100, 1e-9);
}

TEST_F(EngineTest, TimersCanBeCancelledFromCallbacks) {
    runScene();
    int a = 0, b = 0, c = 0;
    TimerId ta = 0, tb = 0, tc = 0;
    ta = e.scheduler().schedule(
        [&](double) {
            ++a;
            e.scheduler().unschedule(ta);  // itself
            e.scheduler().unschedule(tc);  // a later one, before it fires this frame
        },
        0);
    tb = e.scheduler().schedule([&](double) { ++b; }, 0);
    tc = e.scheduler().schedule([&](double) { ++c; }, 0);
    driver.step(3);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(c, 0);
    // A timer started inside a callback fires from the next frame on.
    int late = 0;
    TimerId starter = 0;
    starter = e.scheduler().schedule(
        [&](double) {
            e.scheduler().schedule([&](double) { ++late; }, 0);
            e.scheduler().unschedule(starter);
        },
        0);
    driver.step(1);
    EXPECT_EQ(late, 0);
    driver.step(2);
    EXPECT_EQ(late, 2);
    e.scheduler().unschedule(tb);
}

TEST_F(EngineTest, ANodeTimerMayRemoveItsNodeAndStartTimers) {
    auto scene = runScene();
    auto n = Node::create();
    scene->addChild(n);
    // The capture is big enough to live on the heap: the sanitizer build
    // notices a callback freed while it runs.
    std::array<int, 32> payload{};
    payload[31] = 7;
    int fired = 0, later = 0, replaced = 0;
    n->schedule(
        [&, payload](double) {
            fired += payload[31];
            n->schedule([&](double) { ++later; }, 0, "later");
            n->schedule([&](double) { ++replaced; }, 0, "self");  // replaces this very timer
            n->removeFromParent();                                // ends the node's timers, this one included
            fired += payload[31];
        },
        0, "self");
    driver.step(3);
    EXPECT_EQ(fired, 14);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(replaced, 0);
    EXPECT_FALSE(n->hasActionsOrTimers());
}

TEST_F(EngineTest, ReplacementHappensAtTheNextFrameStart) {
    auto first = runScene();
    EXPECT_FALSE(e.director().isReplacing());
    auto second = Scene::create();
    auto n = Node::create();
    first->addChild(n);
    bool oldAction = false;
    n->runAction(sequence({delayTime(0.5), callFunc([&] { oldAction = true; })}));
    e.director().replaceScene(second);
    EXPECT_TRUE(e.director().isReplacing());
    EXPECT_EQ(e.director().getRunningScene(), first.get());
    EXPECT_FALSE(second->isRunning());
    driver.step(1);
    EXPECT_FALSE(e.director().isReplacing());
    EXPECT_EQ(e.director().getRunningScene(), second.get());
    EXPECT_TRUE(second->isRunning());
    EXPECT_FALSE(first->isRunning());
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);  // the old scene's actions ended
    driver.step(100);
    EXPECT_FALSE(oldAction);
}

TEST_F(EngineTest, TimersSurviveSceneReplacement) {
    runScene();
    int fired = 0;
    e.scheduler().schedule([&](double) { ++fired; }, 0);
    e.director().replaceScene(Scene::create());
    driver.step(3);
    EXPECT_EQ(fired, 3);
}

TEST_F(EngineTest, AFailingCallbackIsReportedAndTheGameGoesOn) {
    runScene();
    int after = 0;
    e.scheduler().schedule([&](double) { raiseError("boom in a timer"); }, 0);
    e.scheduler().schedule([&](double) { ++after; }, 0);
    driver.step(2);
    EXPECT_EQ(after, 2);
    EXPECT_EQ(driver.log().count("ERROR: boom in a timer"), 2u);
    EXPECT_EQ(driver.log().count(std::string(40, '-')), 4u);
}

// ---- what the backend hands in ---------------------------------------------------

namespace {
[[gnu::noinline]] void raiseFromTheGame() { raiseError("raised by the game"); }

std::string stackOf(void (*raiser)()) {
    try {
        raiser();
    } catch (const GameError& e) {
        return e.stack();
    }
    return "not raised";
}

int g_skipAsked = -1;
std::string countingCapture(int skip) {
    g_skipAsked = skip;
    return "#0 stand-in\n";
}
}  // namespace

// An error's stack comes from the capture the backend installed, asked from
// GameError's constructor with the frames of raiseError left out; without
// one, the report has no stack, and nothing else is asked.
TEST_F(EngineTest, AnErrorsStackComesFromTheInstalledSystem) {
    // The headless driver installs the machine's own (Boost on the desktop).
    const std::string real = stackOf(raiseFromTheGame);
    ASSERT_FALSE(real.empty());
    const std::string first = real.substr(0, real.find('\n'));
    EXPECT_NE(first.find("raiseFromTheGame"), std::string::npos) << real;

    const SystemServices kept = installedSystem();
    installSystem({countingCapture, {}});
    EXPECT_EQ(stackOf(raiseFromTheGame), "#0 stand-in\n");
    EXPECT_EQ(g_skipAsked, 1);
    installSystem({});
    EXPECT_EQ(stackOf(raiseFromTheGame), "");
    installSystem(kept);
    EXPECT_EQ(installedSystem().captureStack, kept.captureStack);
}

// ---- touch routing -------------------------------------------------------------

namespace {
struct Probe {
    std::vector<std::string>* journal;
    std::string name;
    bool claim = true;
    std::shared_ptr<TouchListener> make(bool swallow) {
        auto l = std::make_shared<TouchListener>();
        l->swallow = swallow;
        auto j = journal;
        auto n = name;
        bool c = claim;
        l->onBegan = [j, n, c](const Touch&) {
            j->push_back(n + ":began");
            return c;
        };
        l->onMoved = [j, n](const Touch&) { j->push_back(n + ":moved"); };
        l->onEnded = [j, n](const Touch&) { j->push_back(n + ":ended"); };
        l->onCancelled = [j, n](const Touch&) { j->push_back(n + ":cancelled"); };
        return l;
    }
};
}  // namespace

TEST_F(EngineTest, TouchesGoTopmostFirstAndFixedNegativePrioritiesBeforeThem) {
    auto s = runScene();
    std::vector<std::string> j;
    auto low = Node::create(), high = Node::create(), child = Node::create();
    s->addChild(low, 1);
    s->addChild(high, 5);
    low->addChild(child, 1);
    low->setTouchListener(Probe{&j, "low"}.make(false));
    high->setTouchListener(Probe{&j, "high"}.make(false));
    child->setTouchListener(Probe{&j, "child"}.make(false));
    s->setTouchListener(Probe{&j, "scene"}.make(false));
    e.touches().addFixedPriority(Probe{&j, "fixed"}.make(false), -1);
    driver.touchBegan({10, 10});
    EXPECT_EQ(j, (std::vector<std::string>{"fixed:began", "high:began", "child:began", "low:began", "scene:began"}));
    j.clear();
    driver.touchEnded({10, 10});
    EXPECT_EQ(j.size(), 5u);
}

TEST_F(EngineTest, SwallowingClaimHidesTheTouchAndOnlyClaimersHearTheRest) {
    auto s = runScene();
    std::vector<std::string> j;
    auto top = Node::create(), below = Node::create(), refuser = Node::create();
    s->addChild(below, 1);
    s->addChild(top, 2);
    s->addChild(refuser, 3);
    Probe r{&j, "refuser"};
    r.claim = false;
    refuser->setTouchListener(r.make(true));
    top->setTouchListener(Probe{&j, "top"}.make(true));
    below->setTouchListener(Probe{&j, "below"}.make(false));
    driver.touchBegan({1, 1});
    driver.touchMoved({2, 2});
    driver.touchEnded({3, 3});
    EXPECT_EQ(j, (std::vector<std::string>{"refuser:began", "top:began", "top:moved", "top:ended"}));
}

TEST_F(EngineTest, PausedNodesTakeNoTouchesAndTouchesAreTrackedById) {
    auto s = runScene();
    std::vector<std::string> j;
    auto a = Node::create();
    s->addChild(a);
    a->setTouchListener(Probe{&j, "a"}.make(false));
    a->pause();
    driver.touchBegan({1, 1});
    EXPECT_TRUE(j.empty());
    a->resume();
    driver.touchBegan({1, 1}, 1);
    driver.touchBegan({1, 1}, 2);
    driver.touchEnded({1, 1}, 2);
    driver.touchCancelled({1, 1}, 1);
    driver.touchEnded({1, 1}, 7);  // never began: nobody hears it
    EXPECT_EQ(j, (std::vector<std::string>{"a:began", "a:began", "a:ended", "a:cancelled"}));
}

TEST_F(EngineTest, PausingATreeHoldsEveryNodeBelowItAndNothingBeside) {
    auto s = runScene();
    auto top = Node::create(), middle = Node::create(), leaf = Node::create(), beside = Node::create();
    s->addChild(top);
    top->addChild(middle);
    middle->addChild(leaf);
    s->addChild(beside);
    const std::array<Node*, 4> nodes{top.get(), middle.get(), leaf.get(), beside.get()};
    std::array<int, 4> ticks{};
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->schedule([&ticks, i](double) { ++ticks[i]; }, 0, "tick");
    leaf->runAction(moveBy(1.0, {100, 0}));
    std::vector<std::string> j;
    leaf->setTouchListener(Probe{&j, "leaf"}.make(false));
    driver.step(10, 0.01);
    const std::array<int, 4> before = ticks;
    const double x = leaf->getPositionX();
    EXPECT_GT(x, 0);

    top->pauseTree();
    EXPECT_TRUE(top->isPaused() && middle->isPaused() && leaf->isPaused());
    EXPECT_FALSE(beside->isPaused() || s->isPaused());
    driver.step(10, 0.01);
    EXPECT_EQ(ticks[0], before[0]);
    EXPECT_EQ(ticks[1], before[1]);
    EXPECT_EQ(ticks[2], before[2]);
    EXPECT_EQ(ticks[3], before[3] + 10);
    EXPECT_DOUBLE_EQ(leaf->getPositionX(), x);
    driver.touchBegan({1, 1});
    EXPECT_TRUE(j.empty());

    top->resumeTree();
    EXPECT_FALSE(top->isPaused() || middle->isPaused() || leaf->isPaused());
    driver.step(10, 0.01);
    for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(ticks[i], before[i] + 10 + (i == 3 ? 10 : 0)) << i;
    EXPECT_NEAR(leaf->getPositionX(), x + 10, 1e-9);
    driver.touchBegan({1, 1}, 1);
    EXPECT_EQ(j, (std::vector<std::string>{"leaf:began"}));
}

TEST(LetterboxRendering, StripsStayBlackAndTheScreenIsShownWhole) {
    HeadlessOptions o;
    o.screenWidth = 480;
    o.screenHeight = 800;
    HeadlessDriver d(o);
    Engine& e = d.engine();
    e.setDesignResolution({640, 1136});
    auto s = Scene::create();
    s->addChild(LayerColor::create({175, 169, 219, 255}, 640, 1136));
    // A layer larger than the screen must not spill into the strips.
    auto big = LayerColor::create({255, 0, 0, 255}, 640, 1136);
    big->setScale(1.2);
    s->addChild(big);
    e.director().runWithScene(s);
    d.step(1);
    d.render();
    EXPECT_EQ(d.pixel(5, 400), (Color4B{0, 0, 0, 255}));    // left strip (14.6 px)
    EXPECT_EQ(d.pixel(474, 400), (Color4B{0, 0, 0, 255}));  // right strip
    EXPECT_EQ(d.pixel(16, 400), (Color4B{255, 0, 0, 255}));
    EXPECT_EQ(d.pixel(240, 0), (Color4B{255, 0, 0, 255}));  // full height, no strips above or below
    EXPECT_EQ(d.pixel(240, 799), (Color4B{255, 0, 0, 255}));
}

TEST(WindowInput, WindowPointsMapToDesignUnits) {
    struct Case {
        Vec2 point;
        Size window, drawable;
        Vec2 design;
    };
    const Case cases[] = {
        {{0, 0}, {640, 1136}, {640, 1136}, {0, 1136}},         // top-left corner
        {{320, 568}, {640, 1136}, {640, 1136}, {320, 568}},    // centre
        {{160, 284}, {320, 568}, {640, 1136}, {320, 568}},     // high density: 2 pixels a point
        {{14.6479, 800}, {480, 800}, {480, 800}, {0.0, 0.0}},  // the left strip's edge
        {{240, 0}, {480, 800}, {480, 800}, {320, 1136}},
    };
    for (const auto& c : cases) {
        const Vec2 d = windowToDesign(c.point, c.window, c.drawable, {640, 1136});
        EXPECT_NEAR(d.x, c.design.x, 0.05) << c.point.x << "," << c.point.y;
        EXPECT_NEAR(d.y, c.design.y, 0.05) << c.point.x << "," << c.point.y;
    }
}

TEST(FramePacing, FramesStartOneIntervalApartWithoutCatchUpBursts) {
    FramePacer pacer(0.01);
    double now = 0;
    pacer.start(now);
    std::vector<double> starts;
    // The 120 s "frame" is a process stopped there (SIGSTOP) and continued.
    const double work[] = {0.003, 0.003, 0.006, 0.05, 0.003, 0.009, 0.003, 120.0, 0.003, 0.003};
    for (double w : work) {
        starts.push_back(now);
        now += w;
        now += pacer.waitAfterFrame(now);
    }
    // Even 10 ms spacing while frames fit; the long frame restarts the schedule.
    EXPECT_NEAR(starts[1] - starts[0], 0.01, 1e-12);
    EXPECT_NEAR(starts[2] - starts[1], 0.01, 1e-12);
    EXPECT_NEAR(starts[3] - starts[2], 0.01, 1e-12);
    EXPECT_NEAR(starts[4] - starts[3], 0.05, 1e-12);  // 50 ms of work, and the next at once
    EXPECT_NEAR(starts[5] - starts[4], 0.01, 1e-12);
    EXPECT_NEAR(starts[6] - starts[5], 0.01, 1e-12);
    // After the stop, one frame at once, then the interval again: no burst
    // of frames for the 12,000 intervals that were missed.
    EXPECT_NEAR(starts[8] - starts[7], 120.0, 1e-9);
    EXPECT_NEAR(starts[9] - starts[8], 0.01, 1e-9);
}

TEST(DesignResolution, UntilTheGameChoosesOneADesignUnitIsAScreenPixel) {
    HeadlessOptions o;
    o.screenWidth = 480;
    o.screenHeight = 800;
    HeadlessDriver d(o);
    Engine& e = d.engine();
    EXPECT_EQ(e.designSize(), (Size{480, 800}));
    auto s = Scene::create();
    s->addChild(layerAt({255, 0, 0, 255}, 0, 0, 240, 400));  // the lower-left quarter
    e.director().runWithScene(s);
    EXPECT_EQ(s->getContentSize(), (Size{480, 800}));
    d.step(1);
    d.render();
    const Color4B red{255, 0, 0, 255}, black{0, 0, 0, 255};
    EXPECT_EQ(d.pixel(5, 795), red);
    EXPECT_EQ(d.pixel(235, 405), red);
    EXPECT_EQ(d.pixel(245, 795), black);
    EXPECT_EQ(d.pixel(5, 395), black);
    // The screen's size is followed until a design is chosen; then the design stays.
    e.setScreenPixels(600, 1000);
    EXPECT_EQ(e.designSize(), (Size{600, 1000}));
    auto next = Scene::create();
    e.director().replaceScene(next);
    EXPECT_EQ(next->getContentSize(), (Size{600, 1000}));
    e.setDesignResolution({640, 1136});
    e.setScreenPixels(480, 800);
    EXPECT_EQ(e.designSize(), (Size{640, 1136}));
    auto chosen = Scene::create();
    e.director().replaceScene(chosen);
    EXPECT_EQ(chosen->getContentSize(), (Size{640, 1136}));
}
