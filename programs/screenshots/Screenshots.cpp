#include "Screenshots.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/MyApp.h"
#include "bv/core/Engine.h"
#include "bv/render/Image.h"
#include "common/GameStart.h"
#include "common/PlayBridge.h"
#include "headless/HeadlessDriver.h"
#include "round/Stone.h"
#include "scenes/GameOverScene.h"
#include "scenes/MainScene.h"
#include "scenes/TitleScene.h"

namespace bv::shots {

namespace {

constexpr double kFrame = 1.0 / 60;

// The desktop game on a screen of the pictures' size, its clock at a fixed
// moment so every run deals the same obstacles.
struct DesktopGame {
    HeadlessDriver driver;
    std::shared_ptr<RunningGame> game;
    MyApp* app = nullptr;

    // Drawn for pictures, the game acts on nothing outside, as in a play.
    explicit DesktopGame(const std::string& language) : driver(options(language)) {
        game = startGame(driver.engine(), playBridgeMaker(nullptr));
        app = game->app.get();
        if (app) driver.step(1, kFrame);
    }
    static HeadlessOptions options(const std::string& language) {
        HeadlessOptions o;
        o.language = language;
        o.screenWidth = kWidth;
        o.screenHeight = kHeight;
        return o;
    }
    template <class T>
    T* running() {
        return dynamic_cast<T*>(driver.engine().director().getRunningScene());
    }
    // Runs frames until the scene of type T runs, up to the given time.
    template <class T>
    T* waitFor(double seconds) {
        for (double t = 0; t < seconds && !running<T>(); t += kFrame) driver.step(1, kFrame);
        return running<T>();
    }
};

// The obstacles' boxes now, in design units, as the round's collision test
// sees them.
std::vector<Rect> obstacles(MainScene& round) {
    std::vector<Rect> boxes;
    for (const auto& panel : round.arr_node)
        for (const auto& child : panel->getChildren()) {
            const Vec2 corner = child->convertToWorldSpace({0, 0});
            const double side = child->getContentSize().width;
            boxes.emplace_back(corner.x, corner.y, side, side);
        }
    return boxes;
}

// How many of the next frames the ball lives through when the finger is
// down for the first `hold` of them (or up for the first `-hold`) and then
// the other way, with the obstacles scrolling as they do; ties go to the
// plan that ends nearer the middle of the screen.
double survival(MainScene& round, const std::vector<Rect>& boxes, int hold, int horizon, double height) {
    const double lift = MainScene::kLift;
    Rect ball = round.stone->getBoundingBox();
    double v = round.stone->p.y;
    for (int f = 0; f < horizon; ++f) {
        const bool down = hold >= 0 ? f < hold : f >= -hold;
        v += (down ? lift : -lift) * kFrame;
        ball.origin.y += v * kFrame;
        const double centre = ball.origin.y + ball.size.height / 2;
        bool hit = centre > height || centre < 0;
        const double shift = MainScene::kScroll * (f + 1);
        for (const Rect& r : boxes)
            if (!hit && Rect(r.origin.x - shift, r.origin.y, r.size.width, r.size.height).intersects(ball)) hit = true;
        if (hit) return f;
    }
    const double centre = ball.origin.y + ball.size.height / 2;
    return horizon + 1 - std::abs(centre - height / 2) / height;
}

// Plays the round as a player who looks ahead would: each frame, the finger
// does what the best of a few simple plans for the next second starts with.
void playFor(DesktopGame& g, MainScene& round, double seconds) {
    const Vec2 finger{320, 568};
    const double height = g.driver.engine().designSize().height;
    constexpr int kHorizon = 60;
    bool down = false;
    for (double t = 0; t < seconds && !g.app->_isOver; t += kFrame) {
        const auto boxes = obstacles(round);
        int bestPlan = 0;
        double best = -1;
        for (int hold = -kHorizon; hold <= kHorizon; hold += 3) {
            const double s = survival(round, boxes, hold, kHorizon, height);
            if (s > best) {
                best = s;
                bestPlan = hold;
            }
        }
        const bool want = bestPlan > 0;
        if (want && !down) g.driver.touchBegan(finger);
        if (!want && down) g.driver.touchEnded(finger);
        down = want;
        g.driver.step(1, kFrame);
    }
    if (down) g.driver.touchEnded(finger);
}

bool save(DesktopGame& g, const std::string& path, std::string& error) {
    g.driver.render();
    if (g.driver.saveScreenshot(path)) return true;
    error = "cannot write " + path;
    return false;
}

}  // namespace

const std::vector<Shot>& allShots() {
    static const std::vector<Shot> shots = [] {
        std::vector<Shot> list;
        for (const char* language : {"en", "zh"}) {
            const std::string l = language;
            list.push_back({Screen::Title, l, "title-" + l + ".png"});
            list.push_back({Screen::Round, l, "round-" + l + ".png"});
            list.push_back({Screen::GameOver, l, "gameover-" + l + ".png"});
        }
        return list;
    }();
    return shots;
}

bool drawShot(const Shot& shot, const std::string& path, std::string& error) {
    DesktopGame g(shot.language);
    if (!g.app) {
        error = "the game did not start";
        return false;
    }
    // The title screen, once its buttons have come in.
    if (!g.waitFor<TitleScene>(2)) {
        error = "no title screen";
        return false;
    }
    g.driver.advance(1.5, kFrame);
    if (shot.screen == Screen::Title) return save(g, path, error);

    g.app->enterMainScene();
    auto* round = g.waitFor<MainScene>(1);
    if (!round) {
        error = "no round";
        return false;
    }
    // The round as it opens: the ball waits for the first touch under the
    // hint, and the first obstacles scroll in from the right.
    if (shot.screen == Screen::Round) {
        g.driver.advance(2.3, kFrame);
        return save(g, path, error);
    }

    playFor(g, *round, 7.5);
    if (g.app->_isOver) {
        error = "the round ended early";
        return false;
    }
    // Let go: the ball falls out of the screen and the round ends.
    if (!g.waitFor<GameOverScene>(10)) {
        error = "no game-over screen";
        return false;
    }
    g.driver.advance(1.5, kFrame);
    return save(g, path, error);
}

Difference compare(Image& a, Image& b, int channelTolerance) {
    Difference d;
    if (a.width() != b.width() || a.height() != b.height()) return d;
    d.sameSize = true;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const Color4B p = a.pixel(x, y), q = b.pixel(x, y);
            const int delta =
                std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
            d.largestDelta = std::max(d.largestDelta, delta);
            if (delta > channelTolerance) ++d.pixels;
        }
    return d;
}

}  // namespace bv::shots
