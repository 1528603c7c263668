/*
 * Runs one round, from building the screen to handing over the result. The constructor builds the
 * nodes, seeds the generator, adds the ball and the obstacle panels, and only then starts two
 * timers. Each frame Update moves the ball, slides centerNode and stoneNode left, then recycles
 * panels, trims and extends the trail and looks for a crash. The ball hangs under _uiNode, so the
 * scroll does not carry it along. A crash sets app._isOver, which leaves Update only the trail
 * burst until gameOver stops it a second later.
 */
#include "scenes/MainScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/MyApp.h"
#include "bv/core/Engine.h"
#include "bv/core/Log.h"
#include "bv/flow/Action.h"
#include "bv/flow/Touch.h"
#include "bv/render/RenderTexture.h"
#include "bv/scene/Label.h"
#include "bv/scene/LayerColor.h"
#include "bv/scene/Scene.h"
#include "bv/scene/Sprite.h"
#include "round/Ball.h"
#include "round/Stone.h"
#include "round/Tailing.h"

namespace bv {

namespace {
const Color3B kObstacleTint{11, 12, 42};

struct SizeClass {
    const char* image;
    int radius;
    int wantedMin, wantedMax;
    // Limits the random positions tried per panel, so a crowded panel gets fewer obstacles than
    // wanted instead of looping for ever.
    int attempts;
};
// Big, middle and small obstacles, placed in this order.
constexpr SizeClass kClasses[] = {
    {"Sp_KtZhangAi04.png", 120, 1, 2, 200},
    {"Sp_KtZhangAi05.png", 70, 3, 5, 2000},
    {"Sp_KtZhangAi06.png", 40, 3, 7, 1000},
};
}  // namespace

// Reversing puts the fastest-changing digits first, so rounds a second apart get very different
// seeds: 1700000123 gives 321000 and 1700000124 gives 421000. Leading zeros vanish: 1700000120
// gives 21000.
uint32_t seedFromClock(int64_t epochSeconds) {
    std::string digits = std::to_string(epochSeconds);
    std::reverse(digits.begin(), digits.end());
    digits = digits.substr(0, 6);
    uint32_t seed = 0;
    for (char c : digits)
        if (c >= '0' && c <= '9') seed = seed * 10 + static_cast<uint32_t>(c - '0');
    return seed;
}

MainScene::MainScene(MyApp& a) : app(a) {
    Engine& e = app.engine();
    size_ = e.designSize();
    reset();

    _uiNode = Node::create();
    addChild(_uiNode, 0);

    e.random().seed(seedFromClock(e.device().epochSeconds()));

    bgNode = LayerColor::create({211, 210, 232, 255}, W(), H());
    bgNode->setScale(1.2);
    _uiNode->addChild(bgNode, -1, 10);

    centerNode = Node::create();
    _uiNode->addChild(centerNode, 1);
    stoneNode = Node::create();
    _uiNode->addChild(stoneNode, 1);

    scoreBadge = Sprite::create("Sp_KtZhangAi02.png");
    scoreBadge->setAnchorPoint({1, 0.5});
    scoreBadge->setPosition(W() - 20, H() - 50);
    _uiNode->addChild(scoreBadge, 1);
    scoreLab = Label::createWithSystemFont("0", "Arial-BoldMT", 38);
    scoreLab->setTextColor({0, 0, 0, 255});
    scoreLab->setAnchorPoint({0.5, 0.5});
    const Size badge = scoreBadge->getContentSize();
    scoreLab->setPosition(badge.width / 2, badge.height / 2);
    scoreBadge->addChild(scoreLab, 1);

    _explain = Label::createWithSystemFont(e.device().isChinese() ? "点击或长按" : "TAP&HOLD", "Arial-BoldMT", 30);
    _explain->setTextColor({228, 17, 105, 255});
    _explain->setPosition(W() / 2, H() * 3 / 5);
    _uiNode->addChild(_explain, 1, 999);

    // Touches anywhere on the screen.
    auto listener = std::make_shared<TouchListener>();
    listener->onBegan = [this](const Touch& t) { return onTouch("began", t.location.x, t.location.y); };
    listener->onMoved = [this](const Touch& t) { onTouch("moved", t.location.x, t.location.y); };
    listener->onEnded = [this](const Touch& t) { onTouch("ended", t.location.x, t.location.y); };
    listener->onCancelled = [this](const Touch& t) { onTouch("cancelled", t.location.x, t.location.y); };
    setTouchListener(listener);

    // The ball and all the panels must exist before the timers start, because Update uses stone
    // and indexes arr_node without checking.
    createStone();
    for (int i = 0; i < kPanels; ++i) createBallSence();

    _Update = e.scheduler().schedule([this](double dt) { Update(dt); }, 0);
    _addScore = e.scheduler().schedule([this](double) { rushScore(); }, 3.0);
}

MainScene::~MainScene() {
    // The round stops its own timers at its end; a round discarded earlier
    // (shutdown) must not leave them pointing at it.
    if (Engine::hasCurrent()) {
        app.engine().scheduler().unschedule(_Update);
        app.engine().scheduler().unschedule(_addScore);
    }
}

// Clears the round's counters and the results an earlier round left in app. It drops references
// only: no node is taken from its parent and no timer is stopped.
void MainScene::reset() {
    app._isOver = false;
    app.engine().resumeFrameLoop();
    nNum = 1;
    score = 0;
    for (auto& slot : arr_stone) slot.reset();
    trailLive_ = false;
    arr_node.clear();
    sceneIndex = 1;
    app._newRecord = false;
    app._gameScore = 0;
}

void MainScene::Update(double dt) {
    // After a crash the scroll and the collision test stop with this return, so the end sequence
    // cannot start twice.
    if (app._isOver) {
        burstTrail(dt);
        return;
    }
    stone->onUpdate(dt);
    centerNode->setPositionX(centerNode->getPositionX() - kScroll);
    stoneNode->setPositionX(stoneNode->getPositionX() - kScroll);
    // startPos is in screen coordinates, so it must shift with stoneNode to stay on the last
    // segment drawn.
    startPos.x -= kScroll;
    recyclePanels();
    cleanTrail();
    drawStone();
    StoneCollision();
}

bool MainScene::onTouch(const std::string& event, double, double) {
    if (event == "began") {
        stone->p_acc = {0, kLift};
        // Tag 999 means the hint is still showing; changing it to 888 keeps later touches from
        // starting the fade again.
        if (_explain && _explain->getTag() == 999) {
            _explain->runAction(fadeOut(0.5));
            _explain->setTag(888);
        }
        return true;
    }
    if (event == "ended") stone->p_acc = {0, -kLift};
    return false;
}

// The 3 second timer is the only source of points, so a crash after 10 seconds leaves a score of
// 3.
void MainScene::rushScore() {
    ++score;
    char text[32];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(score));
    scoreLab->setString(text);
    if (app._isPlayingMusic) app.engine().audio().playEffect("defen.mp3");
}

// ---- the ball and its trail -------------------------------------------------

void MainScene::createStone() {
    stone = Stone::create("bbb.png");
    stone->setScale(0.5);
    stone->setPosition(W() * 3 / 8, H() / 2);
    _uiNode->addChild(stone, 1);
    startPos = stone->getPosition();
}

// Lays segments on the straight line from startPos to the ball once the gap exceeds 30, split into
// n equal parts of at most 30. With the ball holding its place, the scroll opens 4 units a frame:
// 28 after 7 frames draws nothing, 32 after 8 gives n = ceil(32 / 30) = 2, so two segments 16
// apart.
void MainScene::drawStone() {
    const Vec2 p = stoneNode->convertToWorldSpace({0, 0});
    const Vec2 p1 = stone->getPosition();
    const Vec2 p2 = startPos;
    const double d = p2.distance(p1);
    if (d <= kTrailSpacing) return;
    const int n = static_cast<int>(std::ceil(d / kTrailSpacing));
    Random& rnd = app.engine().random();
    for (int i = 1; i <= n; ++i) {
        auto seg = Tailing::create("bbb.png");
        seg->setScale(0.5);
        seg->runAction(scaleBy(1.5, 0.2));
        // Subtracting p, the world position of stoneNode's origin, makes the point local to
        // stoneNode, which then carries the segment left.
        seg->setPosition(p2 + (p1 - p2) * (static_cast<double>(i) / n) - p);
        stoneNode->addChild(seg, 1);
        // A full table leaves the segment on screen but out of the clean-up and the burst.
        for (auto& slot : arr_stone) {
            if (!slot) {
                slot = seg;
                trailLive_ = true;
                break;
            }
        }
        ++nNum;
        // nNum is raised before its parity is tested, so the round's first segment has nNum 2 and
        // takes -v, the second v.
        const double v = static_cast<double>(rnd.range(0, 600));
        seg->p = {0, (nNum % 2 != 0) ? v : -v};
    }
    // The factor is 1, so startPos lands on the ball, where the last segment was put.
    startPos = p2 + (p1 - p2) * (static_cast<double>(n) / n);
}

// Frees the slots of segments more than 30 units past the left edge, for drawStone to fill again.
// Each full scan recomputes trailLive_, which spares later frames the walk over 200 empty slots.
void MainScene::cleanTrail() {
    if (!trailLive_) return;
    bool any = false;
    for (int i = kTrailSlots - 1; i >= 0; --i) {
        auto& slot = arr_stone[i];
        if (!slot) continue;
        if (slot->convertToWorldSpace({0, 0}).x < -30) {
            slot->removeFromParent();
            slot.reset();
        } else {
            any = true;
        }
    }
    trailLive_ = any;
}

void MainScene::burstTrail(double dt) {
    for (auto& slot : arr_stone)
        if (slot) slot->onUpdate(dt);
}

// ---- obstacle panels ------------------------------------------------------

void MainScene::createBallSence() {
    Random& rnd = app.engine().random();
    auto panel = Node::create();
    // Raw pointers suffice: the panel owns an accepted ball, and a rejected one is popped before
    // its shared_ptr ends with the attempt.
    std::vector<Ball*> accepted;
    std::vector<std::shared_ptr<Ball>> keep;
    int wanted[3];
    for (int c = 0; c < 3; ++c) wanted[c] = static_cast<int>(rnd.range(kClasses[c].wantedMin, kClasses[c].wantedMax));
    for (int c = 0; c < 3; ++c) {
        const SizeClass& k = kClasses[c];
        int placed = 0;
        for (int attempt = 0; attempt < k.attempts && placed < wanted[c]; ++attempt) {
            auto ball = Ball::create(k.image);
            ball->radius = k.radius;
            ball->setColor(kObstacleTint);
            const double x = static_cast<double>(rnd.range(k.radius + 10, static_cast<int64_t>(W()) - k.radius - 10));
            const double y = static_cast<double>(rnd.range(k.radius, static_cast<int64_t>(H()) - k.radius));
            ball->setPosition(x, y);
            accepted.push_back(ball.get());
            if (checkBall(accepted)) {
                panel->addChild(ball, 1);
                ++placed;
            } else {
                accepted.pop_back();
            }
        }
    }
    // The first panel starts half a screen beyond the right edge; the others wait hidden until
    // recyclePanels moves them in.
    if (centerNode->getChildren().empty()) {
        panel->setPosition(1.5 * W(), 0);
    } else {
        panel->setPosition(-10000, 0);
        panel->setVisible(false);
    }
    centerNode->addChild(panel, 1);
    arr_node.push_back(panel);
}

// The last entry is the candidate, so the caller pushes it before asking. Centres must be at least
// both radii plus 30 apart: a big and a middle obstacle need 120 + 70 + 30 = 220, and exactly 220
// passes.
bool MainScene::checkBall(const std::vector<Ball*>& accepted) const {
    if (accepted.empty()) return true;
    const Ball* candidate = accepted.back();
    const Vec2 c = candidate->getPosition();
    for (size_t i = 0; i + 1 < accepted.size(); ++i) {
        const Ball* other = accepted[i];
        const double minimum = candidate->radius + other->radius + 30;
        if (c.distance(other->getPosition()) < minimum) return false;
    }
    return true;
}

// sceneIndex counts from 1 and names the newest panel in the chain. Once its left edge passes
// mid-screen, the next panel is set one width to its right, still about half a screen out of view,
// and becomes current. After 10 comes 1, so the same ten layouts repeat.
void MainScene::recyclePanels() {
    Node* current = arr_node[sceneIndex - 1].get();
    if (current->convertToWorldSpace({0.5, 0.5}).x < W() / 2) {
        const int next = sceneIndex + 1 == kPanels + 1 ? 1 : sceneIndex + 1;
        Node* panel = arr_node[next - 1].get();
        panel->setVisible(true);
        panel->setPosition(current->getPositionX() + W(), 0);
        sceneIndex = next;
    }
}

// ---- crash and round end ----------------------------------------------------

void MainScene::StoneCollision() {
    const Rect ballBox = stone->getBoundingBox();
    bool crashed = false;
    for (const auto& panel : arr_node) {
        const double left = panel->convertToWorldSpace({0, 0}).x;
        // Panels in the chain stand W apart, so at most one has its left edge strictly inside this
        // window of width W.
        if (!(left > -W() / 2 && left < W() / 2)) continue;
        for (const auto& child : panel->getChildren()) {
            const Vec2 corner = child->convertToWorldSpace({0, 0});
            const double side = child->getContentSize().width;
            // Obstacles are tested as squares and the ball as its bounding box, so picture corners
            // can touch too.
            if (Rect(corner.x, corner.y, side, side).intersects(ballBox)) {
                crashed = true;
                break;
            }
        }
        if (crashed) break;
    }
    if (!crashed) {
        const double y = stone->getPositionY();
        crashed = y > H() || y < 0;
    }
    if (!crashed) return;

    Engine& e = app.engine();
    if (app._isPlayingMusic) e.audio().playEffect("gameover.mp3");
    e.scheduler().unschedule(_addScore);
    _addScore = kNoTimer;
    app._isOver = true;
    curtain = LayerColor::create({175, 169, 219, 255}, W(), H());
    curtain->setPosition(W(), 0);
    _uiNode->addChild(curtain, 999);
    // The curtain finishes at 0.8 + 0.2 = 1.0 second, the same moment the delay before gameOver
    // runs out. Keep the two in step.
    curtain->runAction(sequence({delayTime(0.8), moveBy(0.2, {-W(), 0})}));
    stone->setVisible(false);
    // The ball is already hidden and the curtain still off screen, so neither shows in the
    // snapshot.
    if (e.device().targetPlatform() != TargetPlatform::Android) screen();
    shakeScene(2.5);
    runAction(sequence({delayTime(1.0), callFunc([this] { gameOver(); })}));
}

// Ten moves of 0.04 seconds take 0.4 in all. They cancel in pairs, so the scene ends where it
// began; force 2.5 makes the first swing 15 units.
void MainScene::shakeScene(double force) {
    static constexpr double kSteps[] = {6, -6, 5, -5, 4, -4, 3, -3, 2, -2};
    std::vector<ActionPtr> moves;
    for (double s : kSteps) moves.push_back(moveBy(0.04, {s * force, 0}));
    runAction(sequence(std::move(moves)));
}

// Sets the results in app before changing screens, because the menu's share button reads
// app._gameScore. Equalling the stored best is no record.
void MainScene::gameOver() {
    app.engine().scheduler().unschedule(_Update);
    _Update = kNoTimer;
    const int64_t best = app.settings().get(keys::score);
    if (score > best) app._newRecord = true;
    app._gameScore = score;
    app.enterGameOverScene();
}

// ---- share snapshot ---------------------------------------------------------

void MainScene::screen() {
    Engine& e = app.engine();
    Scene* running = e.director().getRunningScene();
    Node* target = running ? static_cast<Node*>(running) : this;

    auto strip = LayerColor::create({240, 240, 240, 255}, W(), 120);
    strip->setPosition(0, 0);
    target->addChild(strip, 20000, 0);

    auto icon = Sprite::create("Icon-100.png");
    icon->setPosition(W() / 2 - 220, 60);
    strip->addChild(icon);
    auto name = Label::createWithSystemFont("BV", "Arial", 35);
    name->setAnchorPoint({0, 0.5});
    name->setPosition(W() / 2 - 135, 80);
    name->setTextColor({30, 30, 30, 255});
    strip->addChild(name);
    auto middle = Sprite::create("Sp_JdBeiJing02.png");
    middle->setAnchorPoint({0, 0});
    middle->setPosition(W() / 2 - 135, 25);
    strip->addChild(middle);

    // Reseeding does not disturb the round: its panels are built and drawStone no longer runs.
    e.random().seed(seedFromClock(e.device().epochSeconds()));
    const int64_t n = e.random().range(12500, 27896);

    // Built up in place: gcc 12's -Wrestrict misreads "(" + std::to_string(n)
    // in an optimised build (a false alarm inside libstdc++).
    std::string countText = "(";
    countText += std::to_string(n);
    countText += ")";
    auto count = Label::createWithSystemFont(countText, "Arial", 25);
    count->setAnchorPoint({0, 0});
    count->setPosition(W() / 2 - 135 + middle->getContentSize().width + 15, 23);
    count->setTextColor({30, 30, 30, 255});
    strip->addChild(count);
    auto corner = Sprite::create("Sp_JdBeiJing01.png");
    corner->setAnchorPoint({1, 0});
    corner->setPosition(W(), 0);
    strip->addChild(corner);

    const int pw = e.screenPixelWidth(), ph = e.screenPixelHeight();
    auto full = RenderTexture::create(pw, ph);
    std::shared_ptr<RenderTexture> half;
    if (full) {
        // Two passes: the scene at full pixel size, then that picture at scale 0.5 into a
        // half-size texture, such as 1080 x 1920 into 540 x 960. If either texture cannot be made,
        // half stays null and nothing is saved.
        full->renderScene(*target);
        auto picture = Sprite::createWithImage(full->image());
        picture->setAnchorPoint({0, 0});
        picture->setPosition(0, 0);
        picture->setScale(0.5);
        half = RenderTexture::create(pw / 2, ph / 2);
        if (half) half->renderPixels(*picture);
    }
    strip->removeFromParent();

    // Encoding and writing happen off the frame; the path is logged once the
    // whole file is in place.
    const std::string path = e.files().writablePath() + "share.jpg";
    // The callback holds a copy of the path and a reference to the engine's log, but not this
    // scene, so the log must outlive the save while the round need not.
    if (half)
        half->saveToFileInBackground(path, [path, &log = e.log()](bool saved) {
            if (saved) log.plain(path);
        });
}

}  // namespace bv
