#pragma once
// Where the page's next frame comes from: the display's refresh, or a timer.
//
// Every display refresh the page asks for costs the browser its own frame
// work (animations, style, layout, paint, the commit) even when the page
// changes nothing, and on a still screen that is most of what a frame costs.
// So once two frames in a row have drawn nothing, the frames run on timers
// instead, a little before a refresh, so that a frame that draws is shown at
// the same refresh as it would have been. While the game is known to stay as
// it is for a while (no action moves, no timer fires before then), one timer
// stands for the whole stretch, up to kQuietWaitAtMostMs: its frame steps all
// the time since the last one, and it runs before the refresh at which a
// frame on every refresh would have seen the change. The first frame that
// draws, or the player's input, brings the frames back to the refresh; input
// in the middle of such a wait ends it, and the frame after steps the time
// that has passed. Now and then a frame is taken on the refresh instead,
// which tells again where the refreshes fall, so the timers do not drift
// away from them.
//
// Pure arithmetic on the page's clock (milliseconds); the page's script does
// what it answers (WebBackend.cpp).
#include <algorithm>
#include <cmath>
#include <optional>

#include "sdl2/FrameGate.h"

namespace bv {

class FrameSource {
public:
    // Frames in a row that drew nothing before the frames go on timers.
    static constexpr int kStillBeforeTimers = 2;
    // A timer fires this long before the refresh it stands for: its frame is
    // done before the browser starts that refresh's work.
    static constexpr double kLeadMs = 4;
    // Display intervals on timers between two frames taken on the refresh.
    static constexpr int kTimersBetweenLooks = 60;
    // The longest wait through a stretch the game says is quiet: what it is
    // not told of at once is taken this late at the latest.
    static constexpr double kQuietWaitAtMostMs = 250;
    // A frame that ends a quiet wait late (a busy or stalled page) steps at
    // most this much beyond the wait, as any frame after a stall does.
    static constexpr double kLongestLateMs = 100;

    // A frame that ran its step at nowMs drew something or nothing; quietMs:
    // how long from then the game is known to stay as it is unless input
    // comes (0: it may change at the next frame; infinity: for good).
    void frameRan(double nowMs, bool drew, double quietMs = 0) {
        if (next_ == Next::Refresh) seeRefresh(nowMs);
        ran_ = true;
        lastRanMs_ = nowMs;
        quietWait_ = false;
        quietUntilMs_ = drew || !(quietMs > 0) ? nowMs : nowMs + quietMs;
        if (drew) {
            still_ = 0;
            onTimers_ = false;
            return;
        }
        if (still_ < kStillBeforeTimers) ++still_;
        if (!onTimers_ && still_ >= kStillBeforeTimers && refreshes_ >= 2 && spanIntervals_ >= kIntervalsBeforeTimers)
            onTimers_ = true;
    }

    // Where the frame after this one comes from, asked at nowMs once this
    // one is done: the time of its timer, or nothing for the next refresh.
    std::optional<double> nextFrame(double nowMs) {
        if (!onTimers_) return askRefresh();
        // A refresh asked for that ran no frame (the gate let it by, as it
        // came right after a timer's frame): the next one.
        if (next_ == Next::Refresh && !ran_) return std::nullopt;
        if (nowMs - phaseMs_ > kTimersBetweenLooks * intervalMs_) return askRefresh();
        next_ = Next::Timer;
        quietWait_ = false;
        // The first refresh, less the lead, at least a millisecond from now.
        const double next = slotFrom(nowMs + 1);
        // Quiet beyond it: the refresh at whose frame the steps since the
        // last one would first reach the end of the quiet time (or the
        // longest wait). A frame on the refresh runs a little after it, so a
        // refresh within half an interval of that end is taken: the wait
        // may end a refresh early, never late.
        const double until = std::min(quietUntilMs_, lastRanMs_ + kQuietWaitAtMostMs);
        const double at = std::max(next, slotFrom(until - intervalMs_ / 2));
        if (at > next + intervalMs_ / 2) {
            quietWait_ = true;
            waitMs_ = at - lastRanMs_;
        }
        return at;
    }

    // The frame about to run ends a wait through a quiet stretch: its step
    // is the time since the last frame, which may be longer than a frame's
    // step, up to this many milliseconds.
    std::optional<double> quietStepAtMostMs() const {
        if (!quietWait_) return std::nullopt;
        return waitMs_ + kLongestLateMs;
    }

    // The player touched or pressed something at nowMs while the frames ran
    // on timers: the frames come from the refresh again. True when the frame
    // after is to step one frame interval however soon it comes (it stands
    // for a refresh whose frame ran early, on its timer); false when it steps
    // the time since the last frame, in the middle of a quiet wait.
    bool inputCame(double nowMs) {
        const bool waited = quietWait_ && nowMs - lastRanMs_ >= intervalMs_;
        backToRefresh();
        if (!waited) return true;
        quietWait_ = true;
        waitMs_ = nowMs - lastRanMs_ + intervalMs_;
        return false;
    }

    // The page came back, or the frame loop started again: frames come from
    // the refresh, and the still frames are counted anew.
    void backToRefresh() {
        onTimers_ = false;
        still_ = 0;
        quietWait_ = false;
        askRefresh();
    }
    // Since the loop stopped, the refreshes seen before tell nothing of
    // where the next ones fall.
    void forgetRefreshes() {
        backToRefresh();
        refreshes_ = 0;
    }

    bool onTimers() const { return onTimers_; }
    // The display's refresh interval as measured, and the time of a refresh.
    double intervalMs() const { return intervalMs_; }
    double phaseMs() const { return phaseMs_; }

private:
    enum class Next { Refresh, Timer };

    // The first refresh at or after t, less the lead (after the first refresh
    // from the last one seen).
    double slotFrom(double t) const {
        const double k = std::ceil((t + kLeadMs - phaseMs_) / intervalMs_);
        return phaseMs_ + std::max(1.0, k) * intervalMs_ - kLeadMs;
    }

    std::nullopt_t askRefresh() {
        next_ = Next::Refresh;
        ran_ = false;
        return std::nullopt;
    }

    void seeRefresh(double nowMs) {
        if (refreshes_ > 0) {
            const double gap = nowMs - phaseMs_;
            if (spanIntervals_ == 0) {
                // The first gap is taken as it is: a display's rate may be
                // far from 60 Hz.
                if (gap > 0 && gap <= kLongestIntervalMs) startSpan(gap, 1);
            } else {
                // Whole intervals since the last refresh seen (one in a row
                // of refreshes, many after a stretch on timers): the mean
                // over all the refreshes seen since the count began, where the
                // gap fits it within a quarter interval (so that a long gap
                // is not taken for one interval more or less than it spans);
                // a late or missed refresh, or a clock that went back, is left
                // out, and a few in a row that do not fit start the count
                // again (the display's rate changed).
                const double n = std::round(gap / intervalMs_);
                if (n >= 1 && std::abs(gap - n * intervalMs_) < 0.25 * intervalMs_) {
                    misfits_ = 0;
                    spanMs_ += gap;
                    spanIntervals_ += n;
                    if (spanIntervals_ > kSpanIntervals) {
                        spanMs_ /= 2;
                        spanIntervals_ /= 2;
                    }
                    intervalMs_ = spanMs_ / spanIntervals_;
                } else if (++misfits_ >= 4) {
                    spanIntervals_ = 0;
                    if (gap > 0 && gap <= kLongestIntervalMs) startSpan(gap, 1);
                }
            }
        }
        phaseMs_ = nowMs;
        if (refreshes_ < 2) ++refreshes_;
    }
    void startSpan(double ms, double intervals) {
        spanMs_ = ms;
        spanIntervals_ = intervals;
        misfits_ = 0;
        intervalMs_ = ms / intervals;
    }

    // Refresh intervals measured before the frames go on timers: the
    // timers run many intervals ahead of the last refresh seen.
    static constexpr double kIntervalsBeforeTimers = 8;
    // Longer gaps than the gate's are stalls, not the display's rhythm.
    static constexpr double kLongestIntervalMs = FrameGate::kMaxIntervalMs;
    // The mean is over about this many intervals at most.
    static constexpr double kSpanIntervals = 600;

    Next next_ = Next::Refresh;  // where the frame that runs next comes from
    bool ran_ = false;           // a frame ran since next_ was last chosen
    bool onTimers_ = false;
    int still_ = 0;      // frames in a row that drew nothing, up to kStillBeforeTimers
    int refreshes_ = 0;  // refreshes seen, up to 2
    double phaseMs_ = 0;
    double lastRanMs_ = 0;     // when the last frame ran
    double quietUntilMs_ = 0;  // the game stays as it is until then
    bool quietWait_ = false;   // the frame to come ends a quiet wait...
    double waitMs_ = 0;        // ...which began at lastRanMs_ and lasts this long at most
    double intervalMs_ = 1000.0 / 60;
    double spanMs_ = 0, spanIntervals_ = 0;  // the refresh intervals counted, and their time
    int misfits_ = 0;                        // gaps in a row that did not fit the interval
};

}  // namespace bv
