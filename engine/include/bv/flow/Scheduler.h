#pragma once
// Global timers: repeating with an interval, or every frame (interval 0).
// They belong to no scene. While the pause switch is on, none of them fires.
// Cancelling a timer from inside any timer's callback is safe; a timer
// started inside a callback first fires in the next frame.
#include <functional>
#include <limits>

#include "bv/flow/TimerList.h"

namespace bv {

class Scheduler {
public:
    // fn receives the time since it last fired (or since it was started).
    TimerId schedule(std::function<void(double)> fn, double interval) { return timers_.add(std::move(fn), interval); }
    void unschedule(TimerId id) { timers_.cancel(id); }
    bool isScheduled(TimerId id) const { return timers_.contains(id); }
    // The time a timer has gathered towards its next firing.
    double elapsed(TimerId id) const { return timers_.elapsed(id); }
    void setPaused(bool paused) { paused_ = paused; }
    bool isPaused() const { return paused_; }
    void tick(double dt);
    size_t count() const { return timers_.size(); }
    // Seconds before a timer fires (none while paused): infinity when none will.
    double untilNextFiring() const {
        return paused_ ? std::numeric_limits<double>::infinity() : timers_.untilNextFiring();
    }

private:
    TimerList timers_;
    bool paused_ = false;
};

}  // namespace bv
