#include "sdl2/FrameGate.h"

namespace bv {

std::optional<double> FrameGate::refresh(double nowMs, bool afterWait) {
    if (paused_) return std::nullopt;
    if (restart_) {
        restart_ = false;
        lastMs_ = nowMs;
        return intervalMs_ / 1000;
    }
    const double gap = nowMs - lastMs_;
    // A clock that went back starts the count again.
    if (gap < 0) {
        lastMs_ = nowMs;
        return std::nullopt;
    }
    if (gap < kMinGapMs) return std::nullopt;
    lastMs_ = nowMs;
    if (gap <= kMaxIntervalMs && !afterWait) intervalMs_ = gap;
    return gap / 1000;
}

}  // namespace bv
