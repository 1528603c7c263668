#pragma once
// Even frame pacing without vsync: each frame starts one interval after the
// previous one started. A frame that ran long is followed at once by the
// next, and the schedule goes on from there: no burst of catch-up frames.
namespace bv {

class FramePacer {
public:
    explicit FramePacer(double interval) : interval_(interval) {}
    void setInterval(double interval) { interval_ = interval; }
    // The first frame starts now (seconds).
    void start(double now) {
        start_ = now;
        started_ = true;
    }
    // Called when a frame's work is done, at time now; returns how long to
    // wait before the next frame starts.
    double waitAfterFrame(double now) {
        if (!started_) start(now);
        double next = start_ + interval_;
        if (now > next) next = now;
        start_ = next;
        return next - now;
    }

private:
    double interval_;
    double start_ = 0;
    bool started_ = false;
};

}  // namespace bv
