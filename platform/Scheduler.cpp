#include "platform/Scheduler.h"

#include <algorithm>

#include "platform/Action.h"
#include "platform/Error.h"

namespace bv {

TimerId Scheduler::schedule(std::function<void(double)> fn, double interval) {
    Timer t{next_++, interval < 0 ? 0 : interval, 0, std::move(fn), false};
    TimerId id = t.id;
    if (ticking_)
        added_.push_back(std::move(t));
    else
        timers_.push_back(std::move(t));
    return id;
}

void Scheduler::unschedule(TimerId id) {
    if (id == kNoTimer) return;
    for (auto& t : timers_)
        if (t.id == id) t.dead = true;
    for (auto& t : added_)
        if (t.id == id) t.dead = true;
}

bool Scheduler::isScheduled(TimerId id) const {
    for (const auto& t : timers_)
        if (t.id == id && !t.dead) return true;
    for (const auto& t : added_)
        if (t.id == id && !t.dead) return true;
    return false;
}

size_t Scheduler::count() const {
    size_t n = 0;
    for (const auto& t : timers_) n += !t.dead;
    for (const auto& t : added_) n += !t.dead;
    return n;
}

void Scheduler::tick(double dt) {
    if (!paused_) {
        ticking_ = true;
        // Index loop: callbacks may start timers (they go to added_) or
        // cancel any timer (it is only marked).
        for (size_t i = 0; i < timers_.size(); ++i) {
            Timer& t = timers_[i];
            if (t.dead) continue;
            t.elapsed += dt;
            if (t.interval > 0 && t.elapsed + kTimeEpsilon < t.interval) continue;
            const double since = t.elapsed;
            t.elapsed = t.interval > 0 ? std::max(0.0, t.elapsed - t.interval) : 0;
            // Safe to call in place: timers started now go to added_, so
            // timers_ does not move, and cancelling only marks.
            guarded([&] { t.fn(since); });
            if (paused_) break;  // the pause switch takes effect at once
        }
        ticking_ = false;
    }
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.dead; }),
                  timers_.end());
    for (auto& t : added_)
        if (!t.dead) timers_.push_back(std::move(t));
    added_.clear();
}

}  // namespace bv
