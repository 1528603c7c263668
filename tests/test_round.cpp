// A round of play on the headless driver: the ball, the trail, the panels,
// the crash, the round end and the share snapshot.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "GameFixture.h"
#include "bv/flow/Action.h"
#include "round/Ball.h"
#include "round/Stone.h"
#include "round/Tailing.h"
#include "scenes/GameOverScene.h"
#include "scenes/MainScene.h"

using namespace bv;
using bv::test::Game;

namespace {

struct Round {
    Game game;
    MainScene* ms = nullptr;
    explicit Round(HeadlessOptions o = {}) : game(std::move(o)) {
        game.app->run();
        game.driver.step(1);
        game.app->enterMainScene();
        // The round's timers start at construction; this frame enters the
        // scene and runs its first update.
        ms = game.running<MainScene>();
        if (!ms) {
            game.driver.step(1);
            ms = game.running<MainScene>();
        }
    }
    HeadlessDriver& d() { return game.driver; }
    // Builds the round and stops before its first frame.
    static std::unique_ptr<Round> fresh(HeadlessOptions o = {}) { return std::make_unique<Round>(std::move(o)); }
};

// A round whose scene is built but whose frames are driven by hand: the
// update timer is stopped so a test can call the steps itself.
std::unique_ptr<Round> handDriven(HeadlessOptions o = {}) {
    auto r = Round::fresh(std::move(o));
    r->game.driver.engine().scheduler().unschedule(r->ms->_Update);
    r->game.driver.engine().scheduler().unschedule(r->ms->_addScore);
    return r;
}

int liveSlots(const MainScene& ms) {
    int n = 0;
    for (const auto& s : ms.arr_stone) n += s != nullptr;
    return n;
}

// Moves the panels out of the crash test's window.
void parkPanelsFarRight(MainScene& ms) { ms.centerNode->setPositionX(100000); }

}  // namespace

TEST(Seed, IsTheLastSixDigitsOfTheClockReadBackwards) {
    struct Case {
        int64_t epoch;
        uint32_t seed;
    };
    const Case cases[] = {
        {1700001234, 432100}, {1234567890, 98765}, {1700000000, 0}, {42, 24}, {1000000009, 900000},
    };
    for (const auto& c : cases) EXPECT_EQ(seedFromClock(c.epoch), c.seed) << c.epoch;
}

TEST(RoundStart, BuildsTheNodeTreeAndResetsTheAppState) {
    Game game;
    game.app->_gameScore = 9;
    game.app->_newRecord = true;
    game.app->_isOver = true;
    game.app->enterMainScene();
    game.driver.step(1);
    auto* ms = game.running<MainScene>();
    ASSERT_NE(ms, nullptr);
    EXPECT_EQ(game.app->_gameScore, 0);
    EXPECT_FALSE(game.app->_newRecord);
    EXPECT_FALSE(game.app->_isOver);
    EXPECT_EQ(ms->arr_node.size(), 10u);
    EXPECT_EQ(ms->scoreLab->getString(), "0");
    EXPECT_EQ(ms->_explain->getString(), "TAP&HOLD");
    EXPECT_EQ(ms->_explain->getTag(), 999);
    EXPECT_EQ(ms->bgNode->getTag(), 10);
    EXPECT_EQ(ms->stone->getPosition(), (Vec2{240, 568}));
    // Drawing order under the UI root: background, panels, trail, badge, hint, ball.
    const auto& kids = ms->_uiNode->getChildren();
    ASSERT_EQ(kids.size(), 6u);
    EXPECT_EQ(kids[0].get(), ms->bgNode.get());
    EXPECT_EQ(kids[1].get(), ms->centerNode.get());
    EXPECT_EQ(kids[2].get(), ms->stoneNode.get());
    EXPECT_EQ(kids[5].get(), ms->stone.get());
}

TEST(RoundStart, HintIsChineseOnChineseDevices) {
    HeadlessOptions o;
    o.language = "zh";
    Round r(o);
    EXPECT_EQ(r.ms->_explain->getString(), "点击或长按");
    EXPECT_GT(r.ms->_explain->getContentSize().width, 0);
}

TEST(Ball, StepIsSemiImplicitEuler) {
    auto r = handDriven();
    Stone& s = *r->ms->stone;
    s.p_acc = {0, 800};
    const double dts[] = {0.01, 0.02, 0.005};
    double v = 0, y = s.getPositionY();
    for (double dt : dts) {
        s.onUpdate(dt);
        v += 800 * dt;  // velocity first
        y += v * dt;    // then position with the new velocity
        EXPECT_NEAR(s.p.y, v, 1e-9);
        EXPECT_NEAR(s.getPositionY(), y, 1e-9);
    }
    EXPECT_EQ(s.getPositionX(), 240);
}

TEST(Ball, ReleasingWhileRisingSlowsBeforeFalling) {
    Round r;
    r.d().touchBegan({10, 10});
    r.d().step(20);
    r.d().touchEnded({10, 10});
    const double atRelease = r.ms->stone->getPositionY();
    r.d().step(5);
    EXPECT_GT(r.ms->stone->getPositionY(), atRelease);  // still rising
    r.d().step(40);
    EXPECT_LT(r.ms->stone->p.y, 0);
}

TEST(Touch, FollowsTheLatestBeganOrEndedOfAnyFinger) {
    Round r;
    Stone& s = *r.ms->stone;
    r.d().touchBegan({1, 1}, 1);
    EXPECT_EQ(s.p_acc, (Vec2{0, 800}));
    r.d().touchBegan({1, 1}, 2);
    r.d().touchEnded({1, 1}, 2);  // the other finger is still down
    EXPECT_EQ(s.p_acc, (Vec2{0, -800}));
    r.d().touchBegan({1, 1}, 3);
    r.d().touchCancelled({1, 1}, 3);  // a cancelled touch changes nothing
    EXPECT_EQ(s.p_acc, (Vec2{0, 800}));
    r.d().touchMoved({5, 5}, 1);
    EXPECT_EQ(s.p_acc, (Vec2{0, 800}));
}

TEST(Touch, HintFadesOnTheFirstTouchOnly) {
    Round r;
    auto& hint = *r.ms->_explain;
    r.d().tap({100, 100});
    EXPECT_EQ(hint.getTag(), 888);
    r.d().step(60);
    EXPECT_EQ(hint.getOpacity(), 0);
    EXPECT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.getParent(), r.ms->_uiNode.get());
    r.d().tap({100, 100});
    r.d().step(60);
    EXPECT_EQ(hint.getOpacity(), 0);
    EXPECT_EQ(hint.getNumberOfRunningActions(), 0u);
}

TEST(Score, APointEveryThreeSecondsWithItsSound) {
    Round r;
    r.d().step(298);  // 299 frames = 2.99 s since construction
    EXPECT_EQ(r.ms->score, 0);
    r.d().step(1);
    EXPECT_EQ(r.ms->score, 1);
    EXPECT_EQ(r.ms->scoreLab->getString(), "1");
    EXPECT_EQ(r.d().audio().count("defen.mp3"), 1u);
}

TEST(Score, SilentWithSoundOff) {
    Round r;
    r.game.app->_isPlayingMusic = false;
    r.ms->rushScore();
    r.ms->rushScore();
    EXPECT_EQ(r.ms->scoreLab->getString(), "2");
    EXPECT_TRUE(r.d().audio().played.empty());
}

// ---- trail ---------------------------------------------------------------------

TEST(Trail, ThirtyUnitsLayNothingAndThirtyOneLayTwo) {
    auto r = handDriven();
    MainScene& ms = *r->ms;
    const Vec2 ball = ms.stone->getPosition();
    ms.startPos = ball - Vec2{30, 0};
    ms.drawStone();
    EXPECT_EQ(ms.stoneNode->getChildren().size(), 0u);
    EXPECT_EQ(ms.startPos, (ball - Vec2{30, 0}));

    ms.startPos = ball - Vec2{31, 0};
    ms.drawStone();
    ASSERT_EQ(ms.stoneNode->getChildren().size(), 2u);
    const double holder = ms.stoneNode->getPositionX();
    EXPECT_NEAR(ms.stoneNode->getChildren()[0]->getPositionX() + holder, ball.x - 15.5, 1e-9);
    EXPECT_NEAR(ms.stoneNode->getChildren()[1]->getPositionX() + holder, ball.x, 1e-9);
    EXPECT_EQ(ms.startPos, ball);
    EXPECT_EQ(ms.nNum, 3);
    EXPECT_EQ(liveSlots(ms), 2);
}

TEST(Trail, SegmentsAreLaidInTheTrailHoldersSpaceAndShrink) {
    auto r = handDriven();
    MainScene& ms = *r->ms;
    ms.stoneNode->setPositionX(-100);  // the holder has scrolled
    const Vec2 ball = ms.stone->getPosition();
    ms.startPos = ball - Vec2{60, 0};
    ms.drawStone();
    ASSERT_EQ(ms.stoneNode->getChildren().size(), 2u);
    auto* last = ms.stoneNode->getChildren()[1].get();
    EXPECT_NEAR(last->convertToWorldSpace({last->getContentSize().width / 2, last->getContentSize().height / 2}).x,
                ball.x, 1e-9);
    EXPECT_NEAR(last->getScaleX(), 0.5, 1e-12);
    r->d().step(150);
    EXPECT_NEAR(last->getScaleX(), 0.1, 1e-9);
    r->d().step(50);
    EXPECT_NEAR(last->getScaleX(), 0.1, 1e-9);
}

TEST(Trail, BallAtRestGetsASegmentEverySixteenUnitsWithAlternatingBurstSpeeds) {
    Round r;
    MainScene& ms = *r.ms;
    r.d().step(39);  // 40 updates with the first frame
    // Every 8th frame d reaches 32: two segments 16 apart, five batches.
    const auto& segs = ms.stoneNode->getChildren();
    ASSERT_EQ(segs.size(), 10u);
    for (size_t i = 1; i < segs.size(); ++i)
        EXPECT_NEAR(segs[i]->getPositionX() - segs[i - 1]->getPositionX(), 16, 1e-9);
    // The sign alternates from segment to segment across batches; the first is downward.
    for (size_t i = 0; i < segs.size(); ++i) {
        auto* t = dynamic_cast<Tailing*>(segs[i].get());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->p.x, 0);
        if (i % 2 == 0)
            EXPECT_LE(t->p.y, 0) << i;
        else
            EXPECT_GE(t->p.y, 0) << i;
        EXPECT_LE(std::abs(t->p.y), 600);
    }
    EXPECT_EQ(ms.nNum, 11);
}

TEST(Trail, CleanUpRemovesSegmentsPastMinusThirtyFromTheHighestSlotDown) {
    auto r = handDriven();
    MainScene& ms = *r->ms;
    const Vec2 ball = ms.stone->getPosition();
    ms.startPos = ball - Vec2{31, 0};
    ms.drawStone();
    auto first = ms.arr_stone[0];
    // Scroll the holder so that the first segment's corner is just past -30.
    const double corner = first->convertToWorldSpace({0, 0}).x;
    ms.stoneNode->setPositionX(ms.stoneNode->getPositionX() - (corner + 30) - 0.5);
    ms.cleanTrail();
    EXPECT_EQ(ms.arr_stone[0], nullptr);
    EXPECT_NE(ms.arr_stone[1], nullptr);
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(ms.stoneNode->getChildren().size(), 1u);
    // The freed slot is the first one filled again.
    ms.startPos = ms.stone->getPosition() - Vec2{31, 0};
    ms.drawStone();
    EXPECT_NE(ms.arr_stone[0], nullptr);
    EXPECT_NE(ms.arr_stone[2], nullptr);
}

TEST(Trail, ASegmentLivesAboutSixtyEightFrames) {
    Round r;
    r.d().step(7);  // the first batch is laid in update 8
    ASSERT_EQ(liveSlots(*r.ms), 2);
    auto first = r.ms->arr_stone[1];  // the one laid on the ball
    int frames = 0;
    while (first->getParent() && frames < 200) {
        r.d().step(1);
        ++frames;
    }
    EXPECT_NEAR(frames, (640 * 3 / 8 + 30) / 4, 4);
}

TEST(Trail, AFullSlotTableLeavesNewSegmentsUnheld) {
    auto r = handDriven();
    MainScene& ms = *r->ms;
    for (auto& slot : ms.arr_stone) slot = Tailing::create("bbb.png");
    ms.startPos = ms.stone->getPosition() - Vec2{31, 0};
    ms.drawStone();
    EXPECT_EQ(ms.stoneNode->getChildren().size(), 2u);  // shown all the same
    for (const auto& slot : ms.arr_stone) EXPECT_EQ(slot->getParent(), nullptr);
}

TEST(Trail, BurstFallsAndFadesEverySegmentInTheTable) {
    auto r = handDriven();
    MainScene& ms = *r->ms;
    ms.startPos = ms.stone->getPosition() - Vec2{31, 0};
    ms.drawStone();
    auto* t = ms.arr_stone[1].get();
    const double v0 = t->p.y, y0 = t->getPositionY();
    const double panelsAt = ms.centerNode->getPositionX();
    r->game.app->_isOver = true;
    ms.Update(0.5);
    EXPECT_NEAR(t->op, 127.5, 1e-9);
    EXPECT_NEAR(t->getOpacity(), 127.5, 1e-9);
    EXPECT_NEAR(t->p.y, v0 - 400, 1e-9);
    EXPECT_NEAR(t->getPositionY(), y0 + (v0 - 400) * 0.5, 1e-9);
    ms.Update(0.6);
    EXPECT_EQ(t->op, 0);
    // Nothing scrolls after the crash.
    EXPECT_EQ(ms.centerNode->getPositionX(), panelsAt);
}

// ---- panels ----------------------------------------------------------------------

TEST(Panels, EachHoldsSpacedObstaclesOfTheThreeClasses) {
    Round r;
    for (size_t i = 0; i < r.ms->arr_node.size(); ++i) {
        const auto& panel = r.ms->arr_node[i];
        const auto& kids = panel->getChildren();
        ASSERT_GE(kids.size(), 1u);
        ASSERT_LE(kids.size(), 14u);
        EXPECT_EQ(panel->getParent(), r.ms->centerNode.get());
        EXPECT_EQ(panel->isVisible(), i == 0);
        EXPECT_EQ(panel->getPositionX(), i == 0 ? 960 : -10000);
        int big = 0;
        for (size_t a = 0; a < kids.size(); ++a) {
            auto* ba = dynamic_cast<Ball*>(kids[a].get());
            ASSERT_NE(ba, nullptr);
            EXPECT_EQ(ba->getColor(), (Color3B{11, 12, 42}));
            const Vec2 c = ba->getPosition();
            EXPECT_GE(c.x, ba->radius + 10);
            EXPECT_LE(c.x, 640 - ba->radius - 10);
            EXPECT_GE(c.y, ba->radius);
            EXPECT_LE(c.y, 1136 - ba->radius);
            big += ba->radius == 120;
            for (size_t b = 0; b < a; ++b) {
                auto* bb = static_cast<Ball*>(kids[b].get());
                EXPECT_GE(c.distance(bb->getPosition()), ba->radius + bb->radius + 30);
                EXPECT_GE(bb->radius, ba->radius);  // classes in the order big, middle, small
            }
        }
        EXPECT_GE(big, 1);
        EXPECT_LE(big, 2);
    }
}

TEST(Panels, SpacingRuleAcceptsExactlyTheMinimumDistance) {
    auto r = handDriven();
    auto a = Ball::create("Sp_KtZhangAi04.png");
    a->radius = 120;
    a->setPosition(200, 500);
    auto b = Ball::create("Sp_KtZhangAi06.png");
    b->radius = 40;
    b->setPosition(200 + 190, 500);  // 120 + 40 + 30
    EXPECT_TRUE(r->ms->checkBall({a.get(), b.get()}));
    b->setPosition(200 + 189.999, 500);
    EXPECT_FALSE(r->ms->checkBall({a.get(), b.get()}));
    // Three: the candidate is compared with every earlier one.
    auto c = Ball::create("Sp_KtZhangAi06.png");
    c->radius = 40;
    c->setPosition(200 + 190, 500 + 109);
    EXPECT_FALSE(r->ms->checkBall({a.get(), b.get(), c.get()}));
    EXPECT_TRUE(r->ms->checkBall({a.get()}));
}

TEST(Panels, SecondPanelFirstShownInFrame161AtX956) {
    Round r;
    r.d().step(159);  // 160 updates
    EXPECT_FALSE(r.ms->arr_node[1]->isVisible());
    EXPECT_EQ(r.ms->sceneIndex, 1);
    r.d().step(1);
    EXPECT_TRUE(r.ms->arr_node[1]->isVisible());
    EXPECT_EQ(r.ms->sceneIndex, 2);
    EXPECT_NEAR(r.ms->arr_node[1]->convertToWorldSpace({0, 0}).x, 956, 1e-9);
}

TEST(Panels, CycleOfTenWithPanelOneAgainAfterTen) {
    auto r = handDriven();
    MainScene& ms = *r->ms;
    std::vector<Vec2> layout;
    for (const auto& c : ms.arr_node[0]->getChildren()) layout.push_back(c->getPosition());
    std::vector<int> advanceFrames;
    // The round's first update has already run: this loop starts at the second.
    for (int frame = 2; frame <= 1600 + 1; ++frame) {
        const int before = ms.sceneIndex;
        ms.centerNode->setPositionX(ms.centerNode->getPositionX() - 4);
        ms.recyclePanels();
        if (ms.sceneIndex != before) advanceFrames.push_back(frame);
    }
    ASSERT_EQ(advanceFrames.size(), 10u);
    EXPECT_EQ(advanceFrames[0], 161);
    for (size_t i = 1; i < advanceFrames.size(); ++i) EXPECT_EQ(advanceFrames[i] - advanceFrames[i - 1], 160);
    EXPECT_EQ(ms.sceneIndex, 1);
    // Panel 1 stands directly against panel 10's right edge, unchanged inside.
    EXPECT_EQ(ms.arr_node[0]->getPositionX(), ms.arr_node[9]->getPositionX() + 640);
    std::vector<Vec2> again;
    for (const auto& c : ms.arr_node[0]->getChildren()) again.push_back(c->getPosition());
    EXPECT_EQ(layout, again);
}

TEST(Panels, ASeedNamesTheSameTenPanels) {
    auto snapshot = [](double clock) {
        HeadlessOptions o;
        o.clock = clock;
        Round r(o);
        std::vector<std::vector<Vec2>> out;
        for (const auto& p : r.ms->arr_node) {
            out.emplace_back();
            for (const auto& c : p->getChildren()) out.back().push_back(c->getPosition());
        }
        return out;
    };
    const auto a = snapshot(1700001234.2), b = snapshot(1700001234.7), c = snapshot(1700001235.2);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

// ---- crash ---------------------------------------------------------------------

TEST(Crash, CentreExactlyOnTheEdgesIsNoCrashJustBeyondIs) {
    struct Case {
        double y;
        bool crash;
    };
    const Case cases[] = {{1136, false}, {0, false}, {1136.0001, true}, {-0.0001, true}, {568, false}};
    for (const auto& c : cases) {
        auto r = handDriven();
        parkPanelsFarRight(*r->ms);
        r->ms->stone->setPositionY(c.y);
        r->ms->StoneCollision();
        EXPECT_EQ(r->game.app->_isOver, c.crash) << c.y;
    }
}

TEST(Crash, ObstacleTestSquareCoversItsCorners) {
    auto r = handDriven();
    MainScene& ms = *r->ms;
    auto* panel = ms.arr_node[0].get();
    panel->setPositionX(0);
    ms.centerNode->setPositionX(0);
    auto* ob = panel->getChildren()[0].get();
    // The ball just inside the square's corner, away from the drawn disc.
    const Vec2 corner = ob->convertToWorldSpace({0, 0});
    const double half = ms.stone->getBoundingBox().size.width / 2;
    for (auto& other : panel->getChildren())
        if (other.get() != ob) other->setPosition(-5000, -5000);
    ms.stone->setPosition(corner.x - half + 1, corner.y - half + 1);
    ms.StoneCollision();
    EXPECT_TRUE(r->game.app->_isOver);
}

TEST(Crash, PanelsOutsideTheWindowAreNotTested) {
    auto r = handDriven();
    MainScene& ms = *r->ms;
    auto* panel = ms.arr_node[0].get();
    ms.centerNode->setPositionX(0);
    auto* ob = panel->getChildren()[0].get();
    for (double left : {-320.0, 320.0, -10000.0}) {
        panel->setPositionX(left);
        ms.stone->setPosition(
            ob->convertToWorldSpace({ob->getContentSize().width / 2, ob->getContentSize().height / 2}));
        ms.StoneCollision();
        EXPECT_FALSE(r->game.app->_isOver) << left;
    }
    panel->setPositionX(319.5);
    ms.stone->setPosition(ob->convertToWorldSpace({ob->getContentSize().width / 2, ob->getContentSize().height / 2}));
    ms.StoneCollision();
    EXPECT_TRUE(r->game.app->_isOver);
}

TEST(Crash, TwoHitsInOneFrameGiveOneCrash) {
    Round r;
    MainScene& ms = *r.ms;
    auto* panel = ms.arr_node[0].get();
    ASSERT_GE(panel->getChildren().size(), 2u);
    panel->setPositionX(4);  // at 0 once this frame has scrolled
    // Pile two obstacles onto the ball, which is also leaving the screen.
    ms.stone->setPosition(240, 1140);
    ms.startPos = ms.stone->getPosition();
    for (int i = 0; i < 2; ++i) panel->getChildren()[i]->setPosition(240, 1140);
    r.d().step(1);
    EXPECT_TRUE(r.game.app->_isOver);
    r.d().step(99);
    r.d().finishBackgroundWork();
    EXPECT_EQ(r.d().audio().count("gameover.mp3"), 1u);
    EXPECT_EQ(r.d().log().count("share.jpg"), 1u);
    int curtains = 0;
    for (const auto& c : ms._uiNode->getChildren()) curtains += c->getLocalZOrder() == 999;
    EXPECT_EQ(curtains, 1);
    r.d().step(5);
    EXPECT_NE(r.game.running<GameOverScene>(), nullptr);
}

TEST(Crash, SequenceCurtainShakeAndRoundEnd) {
    Round r;
    MainScene& ms = *r.ms;
    const TimerId update = ms._Update, scoring = ms._addScore;
    ms.score = 7;
    ms.stone->setPositionY(2000);
    r.d().step(1);
    ASSERT_TRUE(r.game.app->_isOver);
    EXPECT_FALSE(r.d().engine().scheduler().isScheduled(scoring));
    EXPECT_TRUE(r.d().engine().scheduler().isScheduled(update));  // the burst goes on
    EXPECT_FALSE(ms.stone->isVisible());
    ASSERT_NE(ms.curtain, nullptr);
    EXPECT_EQ(ms.curtain->getPosition(), (Vec2{640, 0}));
    const double panelsAt = ms.centerNode->getPositionX();
    // Mid-shake the scene is off its place, and it ends where it started.
    r.d().step(2);
    EXPECT_NE(ms.getPositionX(), 0);
    r.d().step(40);
    EXPECT_NEAR(ms.getPositionX(), 0, 1e-9);
    EXPECT_EQ(ms.centerNode->getPositionX(), panelsAt);  // the world no longer scrolls
    r.d().step(40);                                      // 0.83 s after the crash: the curtain is moving in
    EXPECT_LT(ms.curtain->getPositionX(), 640);
    EXPECT_GT(ms.curtain->getPositionX(), 0);
    r.d().step(18);  // 1.0 s: covered, and the round ends
    EXPECT_NEAR(ms.curtain->getPositionX(), 0, 1e-9);
    EXPECT_EQ(r.game.app->_gameScore, 7);
    EXPECT_TRUE(r.game.app->_newRecord);
    EXPECT_FALSE(r.d().engine().scheduler().isScheduled(update));
    r.d().step(1);  // ms is gone from here on
    EXPECT_NE(r.game.running<GameOverScene>(), nullptr);
    // Only the game-over screen's shake timer is left.
    EXPECT_EQ(r.d().engine().scheduler().count(), 1u);
}

TEST(Crash, RoundScoreAgainstStoredBest) {
    struct Case {
        int64_t best, score;
        bool record;
    };
    const Case cases[] = {{5, 5, false}, {5, 6, true}, {0, 0, false}, {9, 3, false}};
    for (const auto& c : cases) {
        Round r;
        r.game.settings().set(keys::score, c.best);
        r.ms->score = c.score;
        r.ms->stone->setPositionY(-10);
        r.d().step(101);
        EXPECT_EQ(r.game.app->_newRecord, c.record) << c.best << " vs " << c.score;
        EXPECT_EQ(r.game.app->_gameScore, c.score);
        // The round end stores nothing.
        EXPECT_EQ(r.game.settings().get(keys::score), c.best);
    }
}

TEST(Crash, BeforeTheFirstTouchAnObstacleReachesTheStillBall) {
    Round r;
    int frames = 0;
    while (!r.game.app->_isOver && frames < 20000) {
        r.d().step(1);
        ++frames;
    }
    ASSERT_TRUE(r.game.app->_isOver);
    EXPECT_EQ(r.ms->stone->getPosition(), (Vec2{240, 568}));
    EXPECT_EQ(r.ms->_explain->getTag(), 999);
    EXPECT_EQ(r.ms->_explain->getOpacity(), 255);
    EXPECT_EQ(r.d().audio().count("gameover.mp3"), 1u);
}

TEST(Crash, NoSoundWithSoundOff) {
    Round r;
    r.game.app->_isPlayingMusic = false;
    r.ms->stone->setPositionY(-1);
    r.d().step(1);
    EXPECT_TRUE(r.game.app->_isOver);
    EXPECT_EQ(r.d().audio().count("gameover.mp3"), 0u);
}

TEST(FrameRate, AtFiftyFramesTheWorldScrollsHalfAsFastButTheBallFallsAlike) {
    auto riseInHalfASecond = [](double dt, double* scrolled) {
        Round r;
        const double panel0 = r.ms->centerNode->getPositionX();
        const double y0 = r.ms->stone->getPositionY();
        r.d().touchBegan({1, 1});
        const int frames = static_cast<int>(std::lround(0.5 / dt));
        r.d().step(frames, dt);
        *scrolled = panel0 - r.ms->centerNode->getPositionX();
        return r.ms->stone->getPositionY() - y0;
    };
    double s100 = 0, s50 = 0;
    const double rise100 = riseInHalfASecond(0.01, &s100);
    const double rise50 = riseInHalfASecond(0.02, &s50);
    EXPECT_EQ(s100, 200);  // 50 frames of 4 units
    EXPECT_EQ(s50, 100);   // 25 frames: half the distance in the same time
    // 0.5 s at 800 units/s²: 100 units, up to the integration step.
    EXPECT_NEAR(rise100, 100, 3);
    EXPECT_NEAR(rise50, 100, 6);
}

// ---- time that jumps -----------------------------------------------------------

TEST(TimeJump, AJumpWithTheFingerHeldMovesTheRoundOneFramesWorth) {
    struct Case {
        const char* what;
        double jump;
    };
    const Case cases[] = {{"a 600 s jump", 600}, {"a 3600 s jump", 3600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Round r;
        MainScene& ms = *r.ms;
        r.d().touchBegan({10, 10});
        r.d().step(20);  // 0.2 s of rising
        ASSERT_FALSE(r.game.app->_isOver);
        const double y = ms.stone->getPositionY();
        const double v = ms.stone->p.y;
        const size_t segments = ms.stoneNode->getChildren().size();
        const double scrolled = ms.centerNode->getPositionX();

        r.d().step(1, c.jump);

        // One step of kMaxFrameSeconds, however long the clock says it was.
        const double vNext = v + MainScene::kLift * kMaxFrameSeconds;
        EXPECT_NEAR(ms.stone->p.y, vNext, 1e-9);
        EXPECT_NEAR(ms.stone->getPositionY(), y + vNext * kMaxFrameSeconds, 1e-9);
        EXPECT_EQ(ms.centerNode->getPositionX(), scrolled - MainScene::kScroll);
        EXPECT_FALSE(r.game.app->_isOver);
        EXPECT_EQ(ms.score, 0);
        // The trail gets one batch for the distance of that one step (the
        // rise, the scroll and at most one spacing left over from before).
        const double reach = vNext * kMaxFrameSeconds + MainScene::kScroll + MainScene::kTrailSpacing;
        EXPECT_LE(ms.stoneNode->getChildren().size(), segments + std::ceil(reach / MainScene::kTrailSpacing));

        // The score timer goes on from where it was: 0.31 s of round time
        // have passed, so the first point is 2.69 s away, not due at once.
        ms.stone->p = {0, 0};
        ms.stone->p_acc = {0, 0};
        parkPanelsFarRight(ms);
        r.d().step(268);
        EXPECT_EQ(ms.score, 0);
        r.d().step(2);
        EXPECT_EQ(ms.score, 1);
        EXPECT_FALSE(r.game.app->_isOver);
    }
}

// ---- share snapshot ------------------------------------------------------------

TEST(Snapshot, HalfSizeWithTheBannerAndWithoutTheBall) {
    Round r;
    MainScene& ms = *r.ms;
    // Crash into an obstacle: the ball sits on its centre.
    auto* panel = ms.arr_node[0].get();
    panel->setPositionX(4);
    auto* ob = panel->getChildren()[0].get();
    for (auto& other : panel->getChildren()) other->setPosition(-5000, -5000);
    ob->setPosition(400, 300);
    ms.stone->setPosition(400, 300);
    ms.startPos = ms.stone->getPosition();
    r.d().step(1);
    ASSERT_TRUE(r.game.app->_isOver);
    r.d().finishBackgroundWork();
    const std::string path = r.d().writableDir() + "share.jpg";
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(r.d().log().contains(path));
    const auto shot = loadPicture(path);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->width(), 320);
    EXPECT_EQ(shot->height(), 568);
    // The banner's light strip along the bottom, between the icon and the labels.
    const Color4B strip = shot->pixel(85, 565);
    EXPECT_EQ(strip, (Color4B{240, 240, 240, 255}));
    // Where the ball was, the obstacle shows: dark, not the ball's pink.
    const Color4B at = shot->pixel(396 / 2, 568 - 300 / 2);
    EXPECT_LT(at.r, 60);
    EXPECT_LT(at.g, 60);
    // The background of the play screen shows above the banner.
    const Color4B bg = shot->pixel(10, 100);
    EXPECT_EQ(bg, (Color4B{211, 210, 232, 255}));
    // The banner is gone from the scene again.
    EXPECT_EQ(ms.getChildByTag(0), nullptr);
}

TEST(Snapshot, BannerCountDependsOnTheSecondOfTheCrash) {
    auto countFor = [](double clock) {
        HeadlessOptions o;
        o.clock = clock;
        Round r(o);
        r.ms->stone->setPositionY(-5);
        r.d().step(1);
        // The reseed fixes every draw that follows: compare the next draw.
        return r.d().engine().random().range(0, 1000000);
    };
    EXPECT_EQ(countFor(1700004321.1), countFor(1700004321.3));
    EXPECT_NE(countFor(1700004321.1), countFor(1700004322.1));
}

TEST(Snapshot, NotTakenOnAndroid) {
    Round r(bv::test::device(TargetPlatform::Android));
    ASSERT_NE(r.ms, nullptr);
    r.ms->stone->setPositionY(-5);
    r.d().step(2);
    ASSERT_TRUE(r.game.app->_isOver);
    EXPECT_FALSE(std::filesystem::exists(r.d().writableDir() + "share.jpg"));
}

TEST(Snapshot, AnUnwritableDirectoryLogsAFailureAndNotThePath) {
    Round r;
    std::filesystem::remove_all(r.d().writableDir());
    // A regular file where the directory was: nothing can be written there.
    std::FILE* f = std::fopen(r.d().writableDir().substr(0, r.d().writableDir().size() - 1).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const size_t before = r.d().log().lines.size();
    r.ms->stone->setPositionY(-5);
    r.d().step(1);
    EXPECT_TRUE(r.game.app->_isOver);
    r.d().finishBackgroundWork();
    const std::string path = r.d().writableDir() + "share.jpg";
    size_t failures = 0;
    for (size_t i = before; i < r.d().log().lines.size(); ++i) {
        const auto& line = r.d().log().lines[i];
        EXPECT_NE(line.text, path) << "the path is logged as if saved";
        failures += line.level == LogLevel::Error && line.text.find("cannot write " + path) != std::string::npos;
    }
    EXPECT_EQ(failures, 1u) << r.d().log().text();
    r.d().step(101);  // the round ends 1 s after the crash, the switch comes a frame later
    EXPECT_NE(r.game.running<GameOverScene>(), nullptr) << r.d().log().text();
    std::filesystem::remove(r.d().writableDir().substr(0, r.d().writableDir().size() - 1));
}
