// The desktop's frame schedule against a fake display: its reported refresh
// rate, a present that waits for the refresh or comes back at once, and a
// clock that only moves when the loop sleeps, presents or works.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "desktop/FrameSchedule.h"

namespace bv {
namespace {

class FakeDisplay : public FrameDisplay {
public:
    // Refreshes at k / hz seconds; blocks: a present waits for the next one.
    FakeDisplay(double hz, bool blocks) : hz_(hz), blocks_(blocks) {}
    double now() override { return t_; }
    void sleepUntil(double deadline) override {
        sleeps.push_back({t_, deadline});
        if (deadline > t_) t_ = deadline;
    }
    bool hearsInput() const override { return hears; }
    // Input that comes during the wait, or came before it and is still
    // unread (as bytes waiting on the connection), ends it.
    void sleepUntilInput(double deadline) override {
        if (inputAt > 0 && inputAt < deadline) {
            deadline = std::max(t_, inputAt);
            inputAt = 0;
        }
        sleepUntil(deadline);
    }
    void present() override {
        ++presents;
        if (blocks_ && vsync_) {
            const double refresh = std::floor(t_ * hz_ + 1e-9) + 1;
            t_ = refresh / hz_;
            shownAt.push_back(static_cast<long>(refresh));
        }
    }
    void stopVsync() override { vsync_ = false; }
    void work(double seconds) { t_ += seconds; }

    struct Sleep {
        double from, until;
    };
    std::vector<Sleep> sleeps;
    std::vector<long> shownAt;  // the refresh each present was shown at
    int presents = 0;
    double inputAt = 0;
    bool hears = true;
    bool vsync() const { return vsync_; }

private:
    double hz_;
    bool blocks_;
    bool vsync_ = true;
    double t_ = 5.0;
};

struct Frames {
    int frames = 0;
    std::vector<double> steps;  // after the first
    double seconds = 0;         // the time the frames took on the fake clock
};

// The desktop loop's calls for `seconds` of the fake clock: each frame works
// workMs, and is drawn or not as drawn(frame number) says.
template <class Drawn>
Frames runFor(FakeDisplay& display, FrameSchedule& schedule, double seconds, double workMs, Drawn drawn) {
    Frames run;
    const double start = display.now();
    while (display.now() - start < seconds) {
        const double dt = schedule.beginFrame();
        if (run.frames > 0) run.steps.push_back(dt);
        display.work(workMs / 1000);
        schedule.endFrame(drawn(run.frames));
        ++run.frames;
    }
    run.seconds = display.now() - start;
    return run;
}
auto always = [](int) { return true; };

double sum(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return s;
}

struct BeatCase {
    double hz;
    int framesPerSecond;
    double stepMs;
    int refreshesPerFrame;
};

TEST(FrameSchedule, OnTheDisplaysBeatEachRateGetsItsShareOfFrames) {
    const BeatCase cases[] = {
        {60, 60, 1000.0 / 60, 1},  {90, 90, 1000.0 / 90, 1},   {100, 100, 10, 1},
        {120, 60, 1000.0 / 60, 2}, {144, 72, 2000.0 / 144, 2}, {240, 80, 12.5, 3},
    };
    for (const auto& c : cases) {
        for (double workMs : {0.5, 4.0}) {
            SCOPED_TRACE(testing::Message() << c.hz << " Hz, " << workMs << " ms a frame");
            FakeDisplay display(c.hz, true);
            FrameSchedule schedule(display, 0.01, c.hz);
            ASSERT_TRUE(schedule.onDisplayBeat());
            runFor(display, schedule, 0.5, workMs, always);  // settles
            display.shownAt.clear();
            display.sleeps.clear();
            const Frames run = runFor(display, schedule, 2.0, workMs, always);
            EXPECT_TRUE(schedule.onDisplayBeat());
            EXPECT_NEAR(run.frames / run.seconds, c.framesPerSecond, 1.0);
            for (double step : run.steps) EXPECT_NEAR(step * 1000, c.stepMs, 1e-6);
            EXPECT_NEAR(sum(run.steps), run.seconds, 0.03) << "the steps add up to the time that passed";
            // Every frame is shown, each on its own refresh, evenly spaced.
            ASSERT_EQ(display.shownAt.size(), static_cast<size_t>(run.frames));
            for (size_t i = 1; i < display.shownAt.size(); ++i)
                EXPECT_EQ(display.shownAt[i] - display.shownAt[i - 1], c.refreshesPerFrame);
            // One sleep a frame, up to just after the refresh before the
            // one it is shown at: the present's wait sets when it shows.
            EXPECT_LE(display.sleeps.size(), static_cast<size_t>(run.frames) + 1);
        }
    }
}

TEST(FrameSchedule, AStillScreenOnTheBeatPresentsNothingAndSleepsFromFrameToFrame) {
    FakeDisplay display(60, true);
    FrameSchedule schedule(display, 0.01, 60);
    runFor(display, schedule, 0.2, 1, always);
    const int presentsBefore = display.presents;
    display.sleeps.clear();
    const Frames still = runFor(display, schedule, 1.0, 1, [](int) { return false; });
    EXPECT_EQ(display.presents, presentsBefore);
    EXPECT_NEAR(still.frames, 60, 1) << "the game's clock still runs at the display's pace";
    // One sleep a frame, each for most of a refresh: no busy waiting.
    ASSERT_EQ(display.sleeps.size(), static_cast<size_t>(still.frames));
    for (const auto& s : display.sleeps) EXPECT_GT(s.until - s.from, 0.010);
    // Moving again: shown on the beat at once.
    display.shownAt.clear();
    const Frames moving = runFor(display, schedule, 0.5, 1, always);
    for (size_t i = 1; i < display.shownAt.size(); ++i) EXPECT_EQ(display.shownAt[i] - display.shownAt[i - 1], 1);
    EXPECT_EQ(display.shownAt.size(), static_cast<size_t>(moving.frames));
}

TEST(FrameSchedule, AFrameThatRunsLongIsShownAtTheNextRefreshAndTheBeatGoesOn) {
    for (double hz : {60.0, 144.0}) {
        SCOPED_TRACE(testing::Message() << hz << " Hz");
        FakeDisplay display(hz, true);
        FrameSchedule schedule(display, 0.01, hz);
        const Frames before = runFor(display, schedule, 0.5, 1, always);
        const double beat = before.steps.back();
        // One frame takes 50 ms (a stall), the next ones 1 ms again.
        schedule.beginFrame();
        display.work(0.050);
        schedule.endFrame(true);
        const double stalled = schedule.beginFrame();
        display.work(0.001);
        schedule.endFrame(true);
        EXPECT_GE(stalled, 0.050) << "the step after the stall covers it";
        EXPECT_LT(stalled, 0.050 + 2 * beat);
        display.shownAt.clear();
        const Frames after = runFor(display, schedule, 0.5, 1, always);
        EXPECT_TRUE(schedule.onDisplayBeat());
        for (double step : after.steps) EXPECT_NEAR(step, beat, 1e-6);
        for (size_t i = 1; i < display.shownAt.size(); ++i)
            EXPECT_EQ(display.shownAt[i] - display.shownAt[i - 1], hz > 100 ? 2 : 1);
    }
}

TEST(FrameSchedule, PresentsThatDoNotWaitForTheRefreshGiveUpTheBeatForTheFixedPacer) {
    for (double hz : {60.0, 144.0}) {
        SCOPED_TRACE(testing::Message() << hz << " Hz");
        FakeDisplay display(hz, false);
        FrameSchedule schedule(display, 0.01, hz);
        runFor(display, schedule, 0.5, 1, always);
        EXPECT_FALSE(schedule.onDisplayBeat());
        EXPECT_FALSE(display.vsync()) << "vsync is turned off with the beat";
        const Frames run = runFor(display, schedule, 2.0, 1, always);
        EXPECT_NEAR(run.frames / run.seconds, 100, 1);
        for (double step : run.steps) EXPECT_NEAR(step, 0.01, 1e-6);
    }
}

TEST(FrameSchedule, TheFixedPacerRunsAFrameEveryIntervalAndPresentsOnlyWhatWasDrawn) {
    FakeDisplay display(60, false);
    FrameSchedule schedule(display, 0.01, 0);
    EXPECT_FALSE(schedule.onDisplayBeat());
    // Drawn every fourth frame.
    const Frames run = runFor(display, schedule, 2.0, 2, [](int frame) { return frame % 4 == 0; });
    EXPECT_NEAR(run.frames / run.seconds, 100, 1);
    for (double step : run.steps) EXPECT_NEAR(step, 0.01, 1e-6);
    // One sleep a frame, each to the next frame's start.
    ASSERT_EQ(display.sleeps.size(), static_cast<size_t>(run.frames));
    for (size_t i = 1; i < display.sleeps.size(); ++i)
        EXPECT_NEAR(display.sleeps[i].until - display.sleeps[i - 1].until, 0.01, 1e-9);
    EXPECT_EQ(display.presents, (run.frames + 3) / 4);
}

// A frame that drew nothing while the game says it stays as it is for a
// while sleeps through that stretch (up to the longest quiet wait) and the
// frame after it steps the time slept; a stretch shorter than two frames, or
// a frame that was drawn, keeps the frame-by-frame pace.
TEST(FrameSchedule, TheFixedPacerSleepsThroughAQuietStretchAndStepsTheTimeItSlept) {
    struct Case {
        double quiet;
        bool drawn;
        double step;  // of the frame after each
        bool quietWait;
        bool hears = true;  // the display can wake for input
    };
    const Case cases[] = {
        {0, false, 0.01, false},
        {0.015, false, 0.01, false},
        {0.05, false, 0.05, true},
        {10, false, FrameSchedule::kQuietWaitAtMost, true},
        {10, true, 0.01, false},
        // A display that cannot wake for input never waits longer than a frame.
        {10, false, 0.01, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quiet " << c.quiet << (c.drawn ? ", drawn" : "")
                                        << (c.hears ? "" : ", deaf display"));
        FakeDisplay display(60, false);
        display.hears = c.hears;
        FrameSchedule schedule(display, 0.01, 0);
        const double start = display.now();
        double stepped = 0;
        schedule.beginFrame();
        for (int i = 0; i < 20; ++i) {
            display.work(0.002);
            schedule.endFrame(c.drawn, c.quiet);
            EXPECT_EQ(schedule.afterQuietWait(), c.quietWait);
            const double dt = schedule.beginFrame();
            EXPECT_NEAR(dt, c.step, 1e-9);
            stepped += dt;
        }
        // All of the time passed is stepped, none twice.
        EXPECT_NEAR(stepped, display.now() - start, 1e-9);
        EXPECT_EQ(display.presents, c.drawn ? 20 : 0);
    }
}

// Input during a quiet wait ends it (but never before a frame interval has
// passed, so that a flood of input runs no more frames than the pacer):
// that frame steps the time up to the input, and the frames after it go on
// one interval apart from there.
TEST(FrameSchedule, InputEndsAQuietWaitAndThePaceGoesOnFromIt) {
    FakeDisplay display(60, false);
    FrameSchedule schedule(display, 0.01, 0);
    const double start = display.now();
    schedule.beginFrame();
    display.inputAt = start + 0.037;
    schedule.endFrame(false, 10);
    EXPECT_TRUE(schedule.afterQuietWait());
    EXPECT_NEAR(schedule.beginFrame(), 0.037, 1e-9);
    display.work(0.001);
    schedule.endFrame(true, 10);  // the input's frame is drawn
    EXPECT_FALSE(schedule.afterQuietWait());
    EXPECT_NEAR(display.now() - start, 0.047, 1e-9);
    EXPECT_NEAR(schedule.beginFrame(), 0.01, 1e-9);

    // Input within the first interval waits for its end.
    display.work(0.001);
    display.inputAt = display.now() + 0.002;
    schedule.endFrame(false, 10);
    EXPECT_TRUE(schedule.afterQuietWait());
    EXPECT_NEAR(schedule.beginFrame(), 0.01, 1e-9);
}

TEST(FrameSchedule, BackFromAwayTheFirstFrameStepsOneInterval) {
    for (double hz : {0.0, 60.0, 144.0}) {
        SCOPED_TRACE(testing::Message() << hz << " Hz");
        FakeDisplay display(hz > 0 ? hz : 60, hz > 0);
        FrameSchedule schedule(display, 0.01, hz);
        const Frames before = runFor(display, schedule, 0.5, 1, always);
        const double seen = before.steps.back();
        display.work(30);  // away for half a minute
        schedule.start();
        EXPECT_NEAR(schedule.beginFrame(), seen, 1e-6);
        schedule.endFrame(true);
        EXPECT_NEAR(schedule.beginFrame(), seen, 1e-6);
    }
}

struct ChoiceCase {
    FramePacing wanted;
    bool software;
    double refreshHz;
    bool beat;
};

TEST(FrameSchedule, TheBeatIsFollowedOnlyWithTheAcceleratedRendererOnADisplayThatSaysItsRate) {
    const ChoiceCase cases[] = {
        {FramePacing::Display, false, 60, true}, {FramePacing::Display, false, 144, true},
        {FramePacing::Display, true, 60, false}, {FramePacing::Display, false, 0, false},
        {FramePacing::Fixed, false, 60, false},  {FramePacing::Fixed, true, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(followDisplayBeat(c.wanted, c.software, c.refreshHz), c.beat)
            << (c.wanted == FramePacing::Fixed ? "fixed" : "display") << (c.software ? " software " : " accelerated ")
            << c.refreshHz << " Hz";
    FramePacing p = FramePacing::Display;
    EXPECT_TRUE(parseFramePacing("Fixed", p));
    EXPECT_EQ(p, FramePacing::Fixed);
    EXPECT_TRUE(parseFramePacing("display", p));
    EXPECT_EQ(p, FramePacing::Display);
    EXPECT_FALSE(parseFramePacing("vsync", p));
    EXPECT_EQ(p, FramePacing::Display);
}

}  // namespace
}  // namespace bv
