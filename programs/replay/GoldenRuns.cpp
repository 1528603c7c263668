#include "GoldenRuns.h"

#include <memory>
#include <optional>
#include <unordered_set>

#include "RecordedRun.h"
#include "app/MyApp.h"
#include "app/ReplayState.h"
#include "app/config.h"
#include "bv/core/Engine.h"
#include "bv/core/Log.h"
#include "bv/replay/ReplayRecorder.h"
#include "bv/scene/Widgets.h"
#include "headless/HeadlessDriver.h"
#include "headless/ScratchDir.h"
#include "round/Stone.h"
#include "scenes/GameOverScene.h"
#include "scenes/MainScene.h"
#include "scenes/MenuScene.h"
#include "scenes/TitleScene.h"

namespace bv {

namespace {

// Checkpoints close together, so a change shows within a few frames of where
// it begins.
constexpr uint32_t kGoldenCheckpointEvery = 10;

const Vec2 kFinger{320, 300};

// Holds while the ball is below the band's middle, lets go above it.
void keepInBand(RecordedRun& run, MainScene& m, bool& holding, double low, double high) {
    const double y = m.stone->getPositionY();
    if (!holding && (y < low || (m.stone->p.y < -350 && y < (low + high) / 2))) {
        run.driver().touchBegan(kFinger);
        holding = true;
    } else if (holding && (y > high || (m.stone->p.y > 350 && y > (low + high) / 2))) {
        run.driver().touchEnded(kFinger);
        holding = false;
    }
}

// The round ends and the game-over screen has been up for a while.
bool untilGameOver(RecordedRun& run, int extraFrames) {
    for (int i = 0; i < 3000 && !run.running<GameOverScene>(); ++i) run.step();
    if (!run.running<GameOverScene>()) return false;
    run.step(extraFrames);
    return true;
}

bool crashOnObstacle(Replay& out, std::string& why) {
    RecordedRun run(1700000123.0, {}, kGoldenCheckpointEvery);
    run.step();
    if (!run.pressPlay()) return (why = "no Play button on the title screen", false);
    MainScene* m = run.untilRound();
    if (!m) return (why = "Play started no round", false);
    // The first touch gives the ball its acceleration, down once let go.
    run.driver().tap(kFinger);
    bool holding = false;
    for (int i = 0; i < 20000 && !run.app()->_isOver; ++i) {
        keepInBand(run, *m, holding, 450, 700);
        run.step();
    }
    const double y = m->stone->getPositionY();
    if (!run.app()->_isOver || y < 0 || y > run.engine().designSize().height)
        return (why = "the round did not end on an obstacle", false);
    if (holding) run.driver().touchEnded(kFinger);
    if (!untilGameOver(run, 60)) return (why = "no game-over screen", false);
    out = run.finish();
    return true;
}

bool leaveTheTop(Replay& out, std::string& why) {
    RecordedRun run(1700000456.0, {}, kGoldenCheckpointEvery);
    run.step();
    if (!run.pressPlay()) return (why = "no Play button on the title screen", false);
    MainScene* m = run.untilRound();
    if (!m) return (why = "Play started no round", false);
    run.driver().touchBegan(kFinger);
    for (int i = 0; i < 2000 && !run.app()->_isOver; ++i) run.step();
    if (!run.app()->_isOver || m->stone->getPositionY() <= run.engine().designSize().height)
        return (why = "the ball did not leave the screen at the top", false);
    run.driver().touchEnded(kFinger);
    if (!untilGameOver(run, 60)) return (why = "no game-over screen", false);
    out = run.finish();
    return true;
}

// A round that lives through all ten panels and well into the second cycle.
// The way is planned a little ahead at every step: the ball's motion (the
// same semi-implicit step as the game's) against the obstacles' test squares
// as they scroll 4 units a frame, searched depth first over hold/let-go
// decisions a few frames long; the first decision of a way that lasts the
// horizon is taken.
class Planner {
public:
    static constexpr int kChunk = 5;
    static constexpr int kHorizon = 36;  // chunks: about as far as obstacles are seen

    Planner(MainScene& m, double height) : m_(m), height_(height) {}

    // Whether to hold for the next chunk.
    bool decide(bool holding) {
        squares_.clear();
        const double w = m_.getContentSize().width > 0 ? m_.getContentSize().width : 640;
        for (const auto& panel : m_.arr_node) {
            const double left = panel->convertToWorldSpace({0, 0}).x;
            if (left < -w || left > 2 * w) continue;
            for (const auto& child : panel->getChildren()) {
                const Vec2 corner = child->convertToWorldSpace({0, 0});
                squares_.push_back(
                    {left, Rect(corner.x, corner.y, child->getContentSize().width, child->getContentSize().width)});
            }
        }
        width_ = w;
        box_ = m_.stone->getBoundingBox();
        const double y = m_.stone->getPositionY();
        const double v = m_.stone->p.y;
        // The guess first: towards the middle.
        const bool guess = y + v * 0.2 < height_ / 2;
        dead_.clear();
        for (bool hold : {guess, !guess}) {
            double yy = y, vv = v;
            if (survives(0, hold, yy, vv, 0)) return hold;
        }
        return holding;
    }

private:
    struct Square {
        double panelLeft;
        Rect square;
    };
    bool crashedAt(int frame, double y) const {
        if (y > height_ || y < 0) return true;
        const double shift = 4.0 * frame;
        Rect ball = box_;
        ball.origin.y += y - m_.stone->getPositionY();
        for (const auto& s : squares_) {
            const double left = s.panelLeft - shift;
            if (!(left > -width_ / 2 && left < width_ / 2)) continue;
            Rect r = s.square;
            r.origin.x -= shift;
            if (r.intersects(ball)) return true;
        }
        return false;
    }
    bool survives(int chunk, bool hold, double y, double v, int frame) const {
        const double a = hold ? 800 : -800;
        for (int i = 0; i < kChunk; ++i) {
            v = v + a * 0.01;
            y = y + v * 0.01;
            ++frame;
            // A margin of a few units for the model's small differences.
            if (crashedAt(frame, y) || crashedAt(frame, y + 4) || crashedAt(frame, y - 4)) return false;
        }
        if (chunk + 1 >= kHorizon) return true;
        const uint64_t key = (static_cast<uint64_t>(chunk) << 48) ^
                             (static_cast<uint64_t>(static_cast<int64_t>(v) + 100000) << 24) ^
                             static_cast<uint64_t>(static_cast<int64_t>(y * 4) + 100000);
        if (dead_.count(key)) return false;
        const bool guess = y + v * 0.2 < height_ / 2;
        if (survives(chunk + 1, guess, y, v, frame) || survives(chunk + 1, !guess, y, v, frame)) return true;
        dead_.insert(key);
        return false;
    }

    MainScene& m_;
    double height_;
    double width_ = 640;
    Rect box_;
    std::vector<Square> squares_;
    // States (chunk, speed, height to a quarter unit) known to lead nowhere.
    mutable std::unordered_set<uint64_t> dead_;
};

bool pastTheTenthPanel(Replay& out, std::string& why) {
    constexpr int kGoalFrames = 161 + 160 * 10 + 200;  // panel 1 again, and on
    for (int attempt = 0; attempt < 20; ++attempt) {
        RecordedRun run(1700000789.0 + attempt, {}, kGoldenCheckpointEvery);
        run.step();
        if (!run.pressPlay()) return (why = "no Play button on the title screen", false);
        MainScene* m = run.untilRound();
        if (!m) return (why = "Play started no round", false);
        Planner planner(*m, run.engine().designSize().height);
        // The first touch gives the ball its acceleration, down once let go.
        run.driver().tap(kFinger);
        bool holding = false;
        int frames = 0;
        bool wrapped = false;
        while (frames < kGoalFrames && !run.app()->_isOver) {
            const bool hold = planner.decide(holding);
            if (hold != holding) {
                hold ? run.driver().touchBegan(kFinger) : run.driver().touchEnded(kFinger);
                holding = hold;
            }
            const int before = m->sceneIndex;
            run.step(Planner::kChunk);
            frames += Planner::kChunk;
            if (before == 10 && m->sceneIndex == 1) wrapped = true;
        }
        if (run.app()->_isOver || !wrapped) continue;
        // Let go: the ball falls out of the screen or meets an obstacle.
        if (holding) run.driver().touchEnded(kFinger);
        if (!untilGameOver(run, 60)) return (why = "no game-over screen", false);
        out = run.finish();
        return true;
    }
    return (why = "no round lasted past the tenth panel", false);
}

bool ratingPrompt(Replay& out, std::string& why) {
    // The nineteenth game over is stored: this run's is the twentieth.
    RecordedRun run(1700001012.0, {{"retryNum", 19}, {"score", 2}}, kGoldenCheckpointEvery);
    run.step();
    if (!run.pressPlay()) return (why = "no Play button on the title screen", false);
    MainScene* m = run.untilRound();
    if (!m) return (why = "Play started no round", false);
    bool holding = false;
    for (int i = 0; i < 20000 && !run.app()->_isOver; ++i) {
        keepInBand(run, *m, holding, 300, 800);
        run.step();
    }
    if (holding) run.driver().touchEnded(kFinger);
    if (!untilGameOver(run, 150)) return (why = "no game-over screen", false);
    if (run.engine().settings().getInt("retryNum", -1) != 0) return (why = "the rating prompt did not open", false);
    out = run.finish();
    return true;
}

}  // namespace

const std::vector<GoldenRun>& goldenRuns() {
    static const std::vector<GoldenRun> runs = {
        {"obstacle", "title, a round steered in the middle until it meets an obstacle, game over", crashOnObstacle},
        {"top", "title, a round held from the start until the ball leaves the screen at the top, game over",
         leaveTheTop},
        {"long", "title, a round that passes all ten panels and goes on into the second cycle, game over",
         pastTheTenthPanel},
        {"rating", "title, a round, the twentieth game over and its rating prompt", ratingPrompt},
    };
    return runs;
}

}  // namespace bv
