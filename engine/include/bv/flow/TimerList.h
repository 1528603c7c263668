#pragma once
// Timers that fire after an interval, repeating, or every frame (interval 0):
// the one core behind the global timers and the nodes' own timers.
// A callback may start or cancel any timer of its list, itself included:
// timers started during a tick join the list after it (they first fire in
// the next one), and cancelling only marks a timer until the tick is over,
// so a callback always runs in place, never from a copy.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "bv/core/Error.h"
#include "bv/flow/Action.h"

namespace bv {

using TimerId = uint64_t;
constexpr TimerId kNoTimer = 0;

class TimerList {
public:
    using Callback = std::function<void(double)>;

    // fn receives the time since it last fired (or since it was started).
    TimerId add(Callback fn, double interval, std::string key = {}) {
        Timer t{next_++, std::move(key), interval < 0 ? 0 : interval, 0, std::move(fn), false};
        const TimerId id = t.id;
        (ticking_ ? added_ : timers_).push_back(std::move(t));
        return id;
    }
    void cancel(TimerId id) {
        mark([id](const Timer& t) { return t.id == id; });
    }
    void cancelKey(const std::string& key) {
        mark([&key](const Timer& t) { return t.key == key; });
    }
    void cancelAll() {
        mark([](const Timer&) { return true; });
    }
    bool contains(TimerId id) const {
        return id != kNoTimer && countIf([id](const Timer& t) { return t.id == id; }) > 0;
    }
    // The time gathered by a live timer since it last fired; 0 for any other.
    double elapsed(TimerId id) const {
        for (const auto* list : {&timers_, &added_})
            for (const auto& t : *list)
                if (t.id == id && !t.dead) return t.elapsed;
        return 0;
    }
    // Timers that are neither cancelled nor finished.
    size_t size() const {
        return countIf([](const Timer&) { return true; });
    }
    bool empty() const { return size() == 0; }
    // Seconds of ticks before the next live timer fires: 0 for a timer that
    // fires every frame, infinity for an empty list.
    double untilNextFiring() const {
        double soonest = std::numeric_limits<double>::infinity();
        for (const auto* list : {&timers_, &added_})
            for (const auto& t : *list)
                if (!t.dead) soonest = std::min(soonest, std::max(0.0, t.interval - t.elapsed));
        return soonest;
    }

    // Advances every timer by dt and fires the due ones in the order they
    // were started. Once stop() answers true no further timer fires.
    template <class Stop>
    void tick(double dt, Stop&& stop) {
        ticking_ = true;
        for (size_t i = 0; i < timers_.size(); ++i) {
            if (stop()) break;
            Timer& t = timers_[i];
            if (t.dead) continue;
            t.elapsed += dt;
            if (t.interval > 0 && t.elapsed + kTimeEpsilon < t.interval) continue;
            const double since = t.elapsed;
            // Repeating timers keep the remainder, so they do not drift, and
            // fire at most once a tick.
            t.elapsed = t.interval > 0 ? std::max(0.0, t.elapsed - t.interval) : 0;
            guarded([&] { t.fn(since); });
        }
        ticking_ = false;
        settle();
    }
    // Drops cancelled timers and lets those started during a tick in.
    void settle() {
        if (ticking_) return;
        timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.dead; }),
                      timers_.end());
        for (auto& t : added_)
            if (!t.dead) timers_.push_back(std::move(t));
        added_.clear();
    }

private:
    struct Timer {
        TimerId id;
        std::string key;
        double interval;
        double elapsed;
        Callback fn;
        bool dead;
    };
    template <class Pred>
    void mark(Pred pred) {
        for (auto* list : {&timers_, &added_})
            for (auto& t : *list)
                if (pred(t)) t.dead = true;
        settle();
    }
    template <class Pred>
    size_t countIf(Pred pred) const {
        size_t n = 0;
        for (const auto* list : {&timers_, &added_})
            for (const auto& t : *list) n += !t.dead && pred(t);
        return n;
    }

    std::vector<Timer> timers_;
    std::vector<Timer> added_;
    TimerId next_ = 1;
    bool ticking_ = false;
};

}  // namespace bv
