// The page's frame source: frames on the display's refresh while something
// moves, on timers just before each refresh while nothing does.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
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
    double stepS = 0;  // the step the game took
};

// A title screen's game as the frame loop sees it: a timer fires every
// periodS of the game's own time and starts a shake of moveS; every frame
// that steps into the shake draws. Between shakes it says how long it stays
// as it is: until the timer's next firing.
struct Title {
    double periodS = 3, moveS = 0.75;
    double clockS = 0;  // the game's time: every step added
    double nextFireS = 3;
    double moveUntilS = -1;
    std::vector<double> firedAtS;  // the game's time at each frame that fired the timer

    bool step(double dt) {
        const double before = clockS;
        clockS += dt;
        bool fired = false;
        if (clockS >= nextFireS) {
            fired = true;
            firedAtS.push_back(clockS);
            moveUntilS = clockS + moveS;
            nextFireS += periodS;
        }
        return fired || before < moveUntilS;
    }
    double quietMs() const { return clockS < moveUntilS ? 0 : 1000 * (nextFireS - clockS); }
};

// The page's loop: each frame, once its work is done, asks where the next
// comes from; a refresh's frame starts a little after the refresh, a
// timer's when asked. Frames the gate lets by are not kept. A frame that
// ends a quiet wait steps the whole time since the last one; the player's
// input (inputsMs) ends a timer's wait at once, as the page's script does.
struct Loop {
    Display display;
    FrameGate gate;
    FrameSource source;
    double nowMs = 0;
    double workMs = 0.4;     // a frame's own time
    double latencyMs = 0.3;  // from the refresh to its frame, on average
    double jitterMs = 0.2;   // give or take this, alternately
    double lateMs = 0;       // how late the next timer fires (a busy page), once
    std::vector<double> inputsMs;
    std::vector<Frame> frames;
    int refused = 0;
    int timersWoken = 0;  // timers cut short by input

    double refreshFrameAfter(double t) const {
        return display.refreshAfter(t) + latencyMs + (frames.size() % 2 ? jitterMs : -jitterMs);
    }
    // The first input after t and before untilMs, if any.
    std::optional<double> inputBetween(double t, double untilMs) const {
        for (double in : inputsMs)
            if (in > t && in < untilMs) return in;
        return std::nullopt;
    }

    // Runs frames until untilMs; frameAt steps the game by a frame's step at
    // a time and says whether it drew and how long it stays quiet (ms).
    void run(double untilMs, const std::function<std::pair<bool, double>(double, double)>& frameAt) {
        while (nowMs < untilMs) {
            const double done = nowMs + workMs;
            const std::optional<double> timer = source.nextFrame(done);
            double at;
            bool fromRefresh = !timer;
            if (timer) {
                EXPECT_GT(*timer, done) << "a timer for a time already past";
                at = *timer + lateMs;
                lateMs = 0;
                if (const auto in = inputBetween(done, at)) {
                    ++timersWoken;
                    if (source.inputCame(*in)) gate.resume();
                    EXPECT_FALSE(source.nextFrame(*in)) << "input leaves the frames on timers";
                    at = refreshFrameAfter(*in);
                    fromRefresh = true;
                }
            } else {
                at = refreshFrameAfter(done);
            }
            nowMs = at;
            const std::optional<double> quietAtMost = source.quietStepAtMostMs();
            std::optional<double> dt = gate.refresh(at, quietAtMost.has_value());
            if (!dt) {
                ++refused;
                continue;
            }
            const double step = quietAtMost ? std::min(*dt, *quietAtMost / 1000) : std::min(*dt, 0.1);
            const auto [drew, quietMs] = frameAt(at, step);
            source.frameRan(at, drew, drew ? 0 : quietMs);
            frames.push_back({at, fromRefresh, drew, step});
        }
    }
    void runUntil(double untilMs, const std::function<bool(double)>& drawsAt) {
        run(untilMs, [&](double at, double) { return std::pair{drawsAt(at), 0.0}; });
    }
    void runTitle(double untilMs, Title& title) {
        run(untilMs, [&](double, double step) {
            const bool drew = title.step(step);
            return std::pair{drew, title.quietMs()};
        });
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
    // The input comes between a timer's frame and the refresh it stood for:
    // the frame after steps one frame interval, however soon it comes.
    EXPECT_TRUE(loop.source.inputCame(loop.nowMs));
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

const auto kQuietForGood = [](double, double) { return std::pair{false, std::numeric_limits<double>::infinity()}; };

TEST(FrameSource, AQuietStretchWakesOnceForEachLongestWait) {
    Loop loop;
    loop.runUntil(500, kAlways);
    loop.run(5500, kQuietForGood);
    const auto quiet = loop.between(600, 5500);
    ASSERT_GT(quiet.size(), 2u);
    // One frame for each longest wait, and now and then one on the refresh
    // to see where the refreshes fall: far from one a refresh.
    const double spanMs = quiet.back().atMs - quiet.front().atMs;
    const double waits = spanMs / FrameSource::kQuietWaitAtMostMs;
    const double looks = spanMs / (FrameSource::kTimersBetweenLooks * loop.display.intervalMs);
    EXPECT_GE(static_cast<double>(quiet.size()), waits - 1);
    EXPECT_LE(static_cast<double>(quiet.size()), waits + looks + 2);
    for (size_t i = 1; i < quiet.size(); ++i) {
        const double gap = quiet[i].atMs - quiet[i - 1].atMs;
        EXPECT_LE(gap, FrameSource::kQuietWaitAtMostMs + loop.display.intervalMs) << "frame " << i;
        if (!quiet[i].fromRefresh) {
            EXPECT_GE(gap, FrameSource::kQuietWaitAtMostMs - loop.display.intervalMs) << "frame " << i;
            const double ahead = loop.display.refreshAfter(quiet[i].atMs) - quiet[i].atMs;
            EXPECT_NEAR(ahead, FrameSource::kLeadMs, 0.6) << "the timer's frame at " << quiet[i].atMs;
        }
        // Each frame steps all the time since the one before.
        EXPECT_NEAR(quiet[i].stepS * 1000, gap, 1e-9) << "frame " << i;
    }
    EXPECT_TRUE(loop.source.onTimers());
}

TEST(FrameSource, ATitleStepsAllTheTimeAndShowsEachShakeAtTheSameRefresh) {
    // The same title twice: with frames that say nothing of the quiet (one
    // frame a refresh), and with quiet waits. The game's time is the time
    // passed in both, its timer fires at the same refresh, and every frame
    // that draws runs just before a refresh or just after one.
    const double lengths[] = {3.0, 0.7, 0.1};
    for (double periodS : lengths) {
        SCOPED_TRACE(testing::Message() << "a timer every " << periodS << " s");
        Loop plain, quiet;
        Title plainTitle, quietTitle;
        plainTitle.periodS = quietTitle.periodS = periodS;
        plainTitle.nextFireS = quietTitle.nextFireS = periodS;
        plainTitle.moveS = quietTitle.moveS = periodS / 4;
        plain.run(10000, [&](double, double step) { return std::pair{plainTitle.step(step), 0.0}; });
        quiet.runTitle(10000, quietTitle);
        ASSERT_GT(quietTitle.firedAtS.size(), 2u);
        for (const Loop* l : {&plain, &quiet}) {
            double stepped = 0;
            for (size_t i = 1; i < l->frames.size(); ++i) stepped += l->frames[i].stepS;
            EXPECT_NEAR(stepped * 1000, l->frames.back().atMs - l->frames.front().atMs, 1e-6)
                << "the time stepped is the time passed";
        }
        // The frames that fire the timer, by the refresh they are shown at.
        const auto firing = [](const Loop& l) {
            std::vector<double> out;
            bool wasDrawing = false;
            for (const Frame& f : l.frames) {
                if (f.drew && !wasDrawing) out.push_back(l.display.refreshAfter(f.atMs - 1));
                wasDrawing = f.drew;
            }
            return out;
        };
        const auto plainShows = firing(plain), quietShows = firing(quiet);
        ASSERT_EQ(plainShows.size(), quietShows.size());
        for (size_t i = 0; i < plainShows.size(); ++i) EXPECT_NEAR(quietShows[i], plainShows[i], 1e-6) << "shake " << i;
        for (const Frame& f : quiet.frames) {
            if (!f.drew) continue;
            const double ahead = quiet.display.refreshAfter(f.atMs) - f.atMs;
            const double behind = quiet.display.intervalMs - ahead;
            EXPECT_TRUE(ahead <= FrameSource::kLeadMs + 0.6 || behind <= quiet.latencyMs + quiet.jitterMs + 1e-9)
                << "a drawn frame at " << f.atMs << " between two refreshes";
        }
        // And it costs the page far fewer wakes than one a refresh.
        if (periodS >= 3) {
            EXPECT_LT(quiet.frames.size(), plain.frames.size() / 2);
        }
    }
}

TEST(FrameSource, InputEndsAQuietWaitAtTheNextRefresh) {
    // Input in the middle of a quiet wait, and an input just after a frame.
    struct InputCase {
        double afterMs;  // after the last frame before it
    };
    for (const InputCase c : {InputCase{137}, InputCase{40}, InputCase{230}}) {
        SCOPED_TRACE(testing::Message() << "input " << c.afterMs << " ms after the last frame");
        Loop loop;
        loop.runUntil(500, kAlways);
        loop.run(2000, kQuietForGood);
        ASSERT_TRUE(loop.source.onTimers());
        const double last = loop.nowMs;
        const double input = last + c.afterMs;
        loop.inputsMs = {input};
        const size_t before = loop.frames.size();
        loop.run(input + 100, kQuietForGood);
        ASSERT_GT(loop.frames.size(), before);
        EXPECT_EQ(loop.timersWoken, 1) << "the wait went on to its end";
        const Frame& next = loop.frames[before];
        EXPECT_TRUE(next.fromRefresh);
        EXPECT_LT(next.atMs, loop.display.refreshAfter(input) + 1) << "taken at the refresh after the input";
        EXPECT_GT(next.atMs, input);
        EXPECT_NEAR(next.stepS * 1000, next.atMs - last, 1e-9) << "the step is the time passed";
    }
}

TEST(FrameSource, AQuietWaitThatEndsLateStepsNoMoreThanAStalledFrame) {
    Loop loop;
    loop.runUntil(500, kAlways);
    loop.run(2000, kQuietForGood);
    ASSERT_TRUE(loop.source.onTimers());
    const double last = loop.nowMs;
    loop.lateMs = 3000;  // the page was busy, or stopped
    const size_t before = loop.frames.size();
    loop.run(last + 1, kQuietForGood);
    ASSERT_EQ(loop.frames.size(), before + 1);
    EXPECT_GT(loop.frames[before].atMs - last, 3000);
    EXPECT_NEAR(loop.frames[before].stepS * 1000, FrameSource::kQuietWaitAtMostMs + FrameSource::kLongestLateMs,
                loop.display.intervalMs);
}

}  // namespace
}  // namespace bv
