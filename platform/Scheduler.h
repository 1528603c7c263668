#pragma once
// Global timers: repeating with an interval, or every frame (interval 0).
// They belong to no scene. While the pause switch is on, none of them fires.
// Cancelling a timer from inside any timer's callback is safe; a timer
// started inside a callback first fires in the next frame.
#include <cstdint>
#include <functional>
#include <vector>

namespace bv {

using TimerId = uint64_t;
constexpr TimerId kNoTimer = 0;

class Scheduler {
public:
    // fn receives the time since it last fired (or since it was started).
    TimerId schedule(std::function<void(double)> fn, double interval);
    void unschedule(TimerId id);
    bool isScheduled(TimerId id) const;
    void setPaused(bool paused) { paused_ = paused; }
    bool isPaused() const { return paused_; }
    void tick(double dt);
    size_t count() const;

private:
    struct Timer {
        TimerId id;
        double interval;
        double elapsed;
        std::function<void(double)> fn;
        bool dead;
    };
    std::vector<Timer> timers_;
    std::vector<Timer> added_;
    TimerId next_ = 1;
    bool paused_ = false;
    bool ticking_ = false;
};

}  // namespace bv
