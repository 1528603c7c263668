#include "bv/flow/Scheduler.h"

namespace bv {

void Scheduler::tick(double dt) {
    if (paused_) return;
    // The pause switch takes effect at once, even inside a tick.
    timers_.tick(dt, [this] { return paused_; });
}

}  // namespace bv
