#pragma once
// Where the page's next frame comes from: the display's refresh, or a timer.
//
// Every display refresh the page asks for costs the browser its own frame
// work (animations, style, layout, paint, the commit) even when the page
// changes nothing, and on a still screen that is most of what a frame costs.
// So once two frames in a row have drawn nothing, the frames run on timers
// instead, one for each refresh and a little before it, so that a frame that
// draws is shown at the same refresh as it would have been; the game's step
// still runs for every refresh. The first frame that draws, or the player's
// input, brings the frames back to the refresh. Now and then one timer's frame
// is taken on the refresh instead, which tells again where the refreshes
// fall, so the timers do not drift away from them.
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
    // Timer frames between two frames taken on the refresh.
    static constexpr int kTimersBetweenLooks = 60;

    // A frame that ran its step at nowMs drew something or nothing.
    void frameRan(double nowMs, bool drew) {
        if (next_ == Next::Refresh) seeRefresh(nowMs);
        ran_ = true;
        if (drew) {
            still_ = 0;
            onTimers_ = false;
            return;
        }
        if (still_ < kStillBeforeTimers) ++still_;
        if (!onTimers_ && still_ >= kStillBeforeTimers && refreshes_ >= 2) {
            onTimers_ = true;
            timerFrames_ = 0;
        }
    }

    // Where the frame after this one comes from, asked at nowMs once this
    // one is done: the time of its timer, or nothing for the next refresh.
    std::optional<double> nextFrame(double nowMs) {
        if (!onTimers_) return askRefresh();
        // A refresh asked for that ran no frame (the gate let it by, as it
        // came right after a timer's frame): the next one.
        if (next_ == Next::Refresh && !ran_) return std::nullopt;
        if (++timerFrames_ > kTimersBetweenLooks) {
            timerFrames_ = 0;
            return askRefresh();
        }
        next_ = Next::Timer;
        // The first refresh, less the lead, at least a millisecond from now.
        const double k = std::ceil((nowMs + 1 + kLeadMs - phaseMs_) / intervalMs_);
        return phaseMs_ + std::max(1.0, k) * intervalMs_ - kLeadMs;
    }

    // The player touched or pressed something, the page came back, or the
    // frame loop started again: frames come from the refresh, and the still
    // frames are counted anew.
    void backToRefresh() {
        onTimers_ = false;
        still_ = 0;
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
                // gap fits it; a late or missed refresh, or a clock that went
                // back, is left out, and a few in a row that do not fit start
                // the count again (the display's rate changed).
                const double n = std::round(gap / intervalMs_);
                if (n >= 1 && std::abs(gap / n - intervalMs_) < 0.25 * intervalMs_) {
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

    // Longer gaps than the gate's are stalls, not the display's rhythm.
    static constexpr double kLongestIntervalMs = FrameGate::kMaxIntervalMs;
    // The mean is over about this many intervals at most.
    static constexpr double kSpanIntervals = 600;

    Next next_ = Next::Refresh;  // where the frame that runs next comes from
    bool ran_ = false;           // a frame ran since next_ was last chosen
    bool onTimers_ = false;
    int still_ = 0;        // frames in a row that drew nothing, up to kStillBeforeTimers
    int refreshes_ = 0;    // refreshes seen, up to 2
    int timerFrames_ = 0;  // timer frames since the last one on the refresh
    double phaseMs_ = 0;
    double intervalMs_ = 1000.0 / 60;
    double spanMs_ = 0, spanIntervals_ = 0;  // the refresh intervals counted, and their time
    int misfits_ = 0;                        // gaps in a row that did not fit the interval
};

}  // namespace bv
