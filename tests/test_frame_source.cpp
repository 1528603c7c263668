// The page's frame source: frames on the display's refresh while something
// moves, on timers just before each refresh while nothing does.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "sdl2/FrameGate.h"
#include "web/FrameSource.h"

namespace bv {
namespace {

// A display refreshing every intervalMs from firstMs on.
struct Display {
    double intervalMs = 1000.0 / 60;
    double firstMs = 3.1;
    double refreshAfter(double t) const {
        const double k = std::floor((t - firstMs) / intervalMs) + 1;
        return firstMs + std::max(0.0, k) * intervalMs;
    }
};

struct Frame {
    double atMs;
    bool fromRefresh;
    bool drew;
};

// The page's loop: each frame, once its work is done, asks where the next
// comes from; a refresh's frame starts a little after the refresh, a
// timer's when asked. Frames the gate lets by are not kept.
struct Loop {
    Display display;
    FrameGate gate;
    FrameSource source;
    double nowMs = 0;
    double workMs = 0.4;     // a frame's own time
    double latencyMs = 0.3;  // from the refresh to its frame, on average
    double jitterMs = 0.2;   // give or take this, alternately
    std::vector<Frame> frames;
    int refused = 0;

    // Runs frames until untilMs; drawsAt says whether the frame at a time
    // draws something.
    void runUntil(double untilMs, const std::function<bool(double)>& drawsAt) {
        while (nowMs < untilMs) {
            const double done = nowMs + workMs;
            const std::optional<double> timer = source.nextFrame(done);
            double at;
            if (timer) {
                EXPECT_GT(*timer, done) << "a timer for a time already past";
                at = *timer;
            } else {
                at = display.refreshAfter(done) + latencyMs + (frames.size() % 2 ? jitterMs : -jitterMs);
            }
            nowMs = at;
            if (!gate.refresh(at)) {
                ++refused;
                continue;
            }
            const bool drew = drawsAt(at);
            source.frameRan(at, drew);
            frames.push_back({at, !timer, drew});
        }
    }
    std::vector<Frame> between(double fromMs, double toMs) const {
        std::vector<Frame> out;
        for (const Frame& f : frames)
            if (f.atMs >= fromMs && f.atMs < toMs) out.push_back(f);
        return out;
    }
};

const auto kAlways = [](double) { return true; };
const auto kNever = [](double) { return false; };

TEST(FrameSource, FramesThatDrawStayOnTheRefresh) {
    Loop loop;
    loop.runUntil(2000, kAlways);
    ASSERT_GT(loop.frames.size(), 110u);
    for (const Frame& f : loop.frames) EXPECT_TRUE(f.fromRefresh) << "a timer's frame at " << f.atMs << " ms";
    EXPECT_FALSE(loop.source.onTimers());
}

TEST(FrameSource, StillFramesRunOnTimersJustBeforeEachRefresh) {
    Loop loop;
    loop.runUntil(500, kAlways);
    loop.runUntil(3500, kNever);
    // The first two still frames come from the refresh, then timers.
    const auto still = loop.between(500, 3500);
    ASSERT_GT(still.size(), 3u);
    EXPECT_TRUE(still[0].fromRefresh);
    EXPECT_TRUE(still[1].fromRefresh);
    int timers = 0;
    for (size_t i = 2; i < still.size(); ++i) {
        if (!still[i].fromRefresh) {
            ++timers;
            const double ahead = loop.display.refreshAfter(still[i].atMs) - still[i].atMs;
            EXPECT_NEAR(ahead, FrameSource::kLeadMs - loop.latencyMs, 0.6) << "the timer's frame at " << still[i].atMs;
        }
    }
    // Every refresh still has its frame: three seconds at 60 Hz, give or
    // take the refresh each look lets by.
    EXPECT_NEAR(static_cast<double>(still.size()), 180, 8);
    EXPECT_GT(timers, 150) << "most still frames come from timers";
    EXPECT_LT(timers, static_cast<int>(still.size()) - 3)
        << "now and then a frame on the refresh, to see where it falls";
}

TEST(FrameSource, AFrameThatDrawsBringsTheRefreshBack) {
    Loop loop;
    // Still until 1000 ms, then something moves: the first frame to draw
    // is a timer's, which stands for the first refresh whose frame had not
    // run yet; every one after it comes from the refresh.
    loop.runUntil(1500, [](double t) { return t >= 1000; });
    const auto moving = loop.between(1000, 1500);
    ASSERT_GT(moving.size(), 20u);
    ASSERT_TRUE(moving[0].drew);
    EXPECT_FALSE(moving[0].fromRefresh);
    for (size_t i = 1; i < moving.size(); ++i) EXPECT_TRUE(moving[i].fromRefresh) << "frame " << i;
    const double lastStill = loop.between(0, 1000).back().atMs;
    EXPECT_LT(moving[0].atMs, loop.display.refreshAfter(loop.display.refreshAfter(lastStill)))
        << "the first moving frame is shown at the refresh after the last still one's";
    EXPECT_FALSE(loop.source.onTimers());
}

TEST(FrameSource, InputBringsTheRefreshBackAtOnce) {
    Loop loop;
    loop.runUntil(1000, kNever);
    ASSERT_TRUE(loop.source.onTimers());
    // The input comes between a timer's frame and the refresh it stood for.
    loop.source.backToRefresh();
    loop.gate.resume();
    const size_t before = loop.frames.size();
    const int refusedBefore = loop.refused;
    const double refresh = loop.display.refreshAfter(loop.nowMs);
    loop.runUntil(refresh, kNever);
    ASSERT_GT(loop.frames.size(), before);
    EXPECT_TRUE(loop.frames[before].fromRefresh);
    EXPECT_NEAR(loop.frames[before].atMs, refresh + loop.latencyMs, loop.jitterMs + 1e-9)
        << "the input is taken at the next refresh";
    EXPECT_EQ(loop.refused, refusedBefore);
}

struct DriftCase {
    double hz;
    double firstMs;
};

TEST(FrameSource, TimersFollowTheDisplaysOwnRate) {
    // Rates a little off 60 Hz, which the estimate starts from: over ten
    // still seconds the timers keep landing just before a refresh.
    const DriftCase cases[] = {{59.5, 1.0}, {60.6, 7.7}, {59.94, 12.0}, {75, 4.2}, {50, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz");
        Loop loop;
        loop.display.intervalMs = 1000 / c.hz;
        loop.display.firstMs = c.firstMs;
        loop.runUntil(300, kAlways);
        loop.runUntil(10300, kNever);
        const auto late = loop.between(9300, 10300);
        int timers = 0;
        for (const Frame& f : late) {
            if (f.fromRefresh) continue;
            ++timers;
            const double ahead = loop.display.refreshAfter(f.atMs) - f.atMs;
            EXPECT_NEAR(ahead, FrameSource::kLeadMs - loop.latencyMs, 0.6) << "the timer's frame at " << f.atMs;
        }
        EXPECT_GT(timers, static_cast<int>(0.85 * c.hz));
        EXPECT_NEAR(loop.source.intervalMs(), 1000 / c.hz, 0.05);
    }
}

TEST(FrameSource, ALoopStartedAgainWaitsForRefreshesBeforeTimers) {
    Loop loop;
    loop.runUntil(1000, kNever);
    ASSERT_TRUE(loop.source.onTimers());
    loop.source.forgetRefreshes();
    EXPECT_FALSE(loop.source.onTimers());
    // Two still frames after the start again are not enough: the second
    // refresh tells the interval, and then the still frames count.
    const size_t before = loop.frames.size();
    loop.runUntil(1200, kNever);
    ASSERT_GT(loop.frames.size(), before + 3);
    EXPECT_TRUE(loop.frames[before].fromRefresh);
    EXPECT_TRUE(loop.frames[before + 1].fromRefresh);
    EXPECT_FALSE(loop.frames[before + 3].fromRefresh);
}

}  // namespace
}  // namespace bv
