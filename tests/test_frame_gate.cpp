// The frame gate: which display refreshes carry a game frame, and the step of
// the frame after the game comes back.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sdl2/FrameGate.h"

namespace bv {
namespace {

struct Refreshes {
    int frames = 0;
    int refreshes = 0;
    std::vector<double> steps;  // seconds
};

// One second of refreshes at hz, each moved by jitterMs alternately early
// and late.
Refreshes second(FrameGate& gate, double hz, double jitterMs, double startMs = 0) {
    Refreshes run;
    const double period = 1000.0 / hz;
    for (int i = 1; i <= static_cast<int>(std::lround(hz)); ++i) {
        const double t = startMs + i * period + (i % 2 ? -jitterMs : jitterMs);
        ++run.refreshes;
        if (auto dt = gate.refresh(t)) {
            ++run.frames;
            run.steps.push_back(*dt);
        }
    }
    return run;
}

struct RateCase {
    double hz;
    double jitterMs;
    int frames;     // game frames in the second
    double stepMs;  // each frame's step (after the first)
};

TEST(FrameGate, EachDisplayRateGivesItsShareOfFrames) {
    const RateCase cases[] = {
        {60, 0, 60, 1000.0 / 60},  {60, 0.4, 60, 1000.0 / 60},  {90, 0, 90, 1000.0 / 90},   {100, 0.2, 100, 10},
        {120, 0, 60, 1000.0 / 60}, {120, 0.3, 60, 1000.0 / 60}, {144, 0, 72, 2000.0 / 144}, {30, 0, 30, 1000.0 / 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz, jitter " << c.jitterMs << " ms");
        FrameGate gate;
        gate.refresh(0);  // the first frame
        const Refreshes run = second(gate, c.hz, c.jitterMs);
        EXPECT_EQ(run.frames, c.frames);
        ASSERT_FALSE(run.steps.empty());
        // Steps are measured: with jitter each is the period give or take twice it.
        for (size_t i = 1; i < run.steps.size(); ++i) EXPECT_NEAR(run.steps[i] * 1000, c.stepMs, 2 * c.jitterMs + 1e-9);
        double sum = 0;
        for (double s : run.steps) sum += s;
        EXPECT_NEAR(sum, 1.0, 0.03) << "the steps add up to the time that passed";
    }
}

TEST(FrameGate, TheFirstFrameStepsOneInterval) {
    FrameGate gate;
    auto dt = gate.refresh(123456.0);
    ASSERT_TRUE(dt.has_value());
    EXPECT_NEAR(*dt, 1.0 / 60, 1e-9);
}

TEST(FrameGate, NoFrameWhileAwayAndOneIntervalAfter) {
    for (double hz : {60.0, 90.0, 120.0}) {
        SCOPED_TRACE(testing::Message() << hz << " Hz");
        FrameGate gate;
        gate.refresh(0);
        second(gate, hz, 0);
        const double seen = gate.intervalMs();
        gate.pause();
        EXPECT_TRUE(gate.paused());
        // A browser that keeps calling while hidden runs nothing.
        const Refreshes away = second(gate, hz, 0, 1000);
        EXPECT_EQ(away.frames, 0);
        gate.resume();
        EXPECT_FALSE(gate.paused());
        auto first = gate.refresh(6000);
        ASSERT_TRUE(first.has_value());
        EXPECT_NEAR(*first * 1000, seen, 1e-9) << "not the 5 s away";
        EXPECT_NEAR(seen, 1000.0 / (hz > 100 ? hz / 2 : hz), 1e-6);
        // Then the rhythm goes on from the return.
        auto next = gate.refresh(6000 + seen);
        ASSERT_TRUE(next.has_value());
        EXPECT_NEAR(*next * 1000, seen, 1e-9);
    }
}

TEST(FrameGate, AStallIsMeasuredButDoesNotBecomeTheInterval) {
    FrameGate gate;
    gate.refresh(0);
    gate.refresh(16);
    auto stalled = gate.refresh(16 + 5000);  // a paused script: the engine bounds the step
    ASSERT_TRUE(stalled.has_value());
    EXPECT_NEAR(*stalled, 5.0, 1e-9);
    EXPECT_NEAR(gate.intervalMs(), 16, 1e-9);
    gate.pause();
    gate.resume();
    EXPECT_NEAR(*gate.refresh(9000), 0.016, 1e-9);
}

TEST(FrameGate, AWaitOfTheLoopsOwnIsSteppedButDoesNotBecomeTheInterval) {
    FrameGate gate;
    gate.refresh(0);
    gate.refresh(16);
    // Three refreshes slept through: all of it is stepped, but a display
    // refreshing every 16 ms is not taken for one every 48 ms.
    auto waited = gate.refresh(16 + 48, true);
    ASSERT_TRUE(waited.has_value());
    EXPECT_NEAR(*waited, 0.048, 1e-9);
    EXPECT_NEAR(gate.intervalMs(), 16, 1e-9);
    EXPECT_NEAR(*gate.refresh(16 + 48 + 17), 0.017, 1e-9);
    EXPECT_NEAR(gate.intervalMs(), 17, 1e-9);
}

TEST(FrameGate, AClockThatGoesBackRunsNoFrameAndStartsOver) {
    FrameGate gate;
    gate.refresh(1000);
    EXPECT_FALSE(gate.refresh(500).has_value());
    EXPECT_FALSE(gate.refresh(505).has_value());
    auto dt = gate.refresh(516);
    ASSERT_TRUE(dt.has_value());
    EXPECT_NEAR(*dt, 0.016, 1e-9);
}

}  // namespace
}  // namespace bv
