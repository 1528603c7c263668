#include "desktop/FrameSchedule.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace bv {

bool parseFramePacing(const std::string& text, FramePacing& out) {
    std::string t = text;
    for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "display") {
        out = FramePacing::Display;
        return true;
    }
    if (t == "fixed") {
        out = FramePacing::Fixed;
        return true;
    }
    return false;
}

bool followDisplayBeat(FramePacing wanted, bool softwareRenderer, double refreshHz) {
    return wanted == FramePacing::Display && !softwareRenderer && refreshHz > 0;
}

FrameSchedule::FrameSchedule(FrameDisplay& display, double frameInterval, double refreshHz)
    : display_(display), pacer_(frameInterval), interval_(frameInterval), period_(refreshHz > 0 ? 1 / refreshHz : 0) {
    start();
}

void FrameSchedule::start() {
    const double now = display_.now();
    last_ = now - interval_;
    pacer_.start(now);
    gate_.pause();
    gate_.resume();
    phaseKnown_ = false;
    planned_ = false;
    earlyPresents_ = 0;
}

double FrameSchedule::beginFrame() {
    const double now = display_.now();
    double dt = now - last_;
    last_ = now;
    if (onDisplayBeat()) {
        // The first frame after a start takes its step from the gate (one
        // interval); the later ones the step counted when they were planned.
        if (!planned_) {
            target_ = now;
            step_ = gate_.refresh(now * 1000).value_or(interval_);
        }
        dt = step_;
    }
    return dt;
}

void FrameSchedule::endFrame(bool drawn, double quietFor) {
    quietWait_ = false;
    if (!onDisplayBeat()) {
        if (drawn) display_.present();
        if (!drawn && waitQuiet(quietFor)) return;
        waitFixed();
        return;
    }
    if (drawn) {
        display_.present();
        const double after = display_.now();
        // A present that waits for the refresh comes back at it, give or
        // take the wake-up; one that does not comes back at once, most of a
        // period early.
        if (phaseKnown_ && after < target_ - period_ / 4) {
            if (++earlyPresents_ >= kEarlyPresentsToGiveUp) {
                giveUpBeat(after);
                waitFixed();
                return;
            }
        } else {
            earlyPresents_ = 0;
        }
        if (!phaseKnown_) restartGateAt(after);
        anchor_ = after;
        phaseKnown_ = true;
    } else if (phaseKnown_) {
        anchor_ = target_;
    } else {
        anchor_ = display_.now();
        restartGateAt(anchor_);
    }
    // The first refresh still to come that the gate lets through.
    const double now = display_.now();
    double t = anchor_ + period_;
    if (t <= now) t = anchor_ + period_ * (std::floor((now - anchor_) / period_) + 1);
    for (;;) {
        if (auto step = gate_.refresh(t * 1000)) {
            step_ = *step;
            break;
        }
        t += period_;
    }
    target_ = t;
    planned_ = true;
    // Just after the refresh before it: a present made from then on is shown
    // at t. The present's wait, not the wake-up, sets when it shows.
    display_.sleepUntil(t - period_ + std::min(0.001, period_ / 4));
}

// The first frame after a start ran before the loop knew where the
// refreshes fall; the count goes on from the one it was shown at.
void FrameSchedule::restartGateAt(double refresh) {
    gate_.pause();
    gate_.resume();
    gate_.refresh(refresh * 1000);
}

void FrameSchedule::giveUpBeat(double now) {
    display_.stopVsync();
    period_ = 0;
    pacer_.start(now);
}

// A quiet stretch of at least two frames is slept through in one wait, from
// the start of the frame that found it (the time the next frame steps).
// Input ends the wait, but not before a frame interval has passed: a flood
// of events gets no more frames than the pacer gives.
bool FrameSchedule::waitQuiet(double quietFor) {
    if (!(quietFor >= 2 * interval_) || !display_.hearsInput()) return false;
    display_.sleepUntil(last_ + interval_);
    display_.sleepUntilInput(last_ + std::min(quietFor, kQuietWaitAtMost));
    // The fixed pacer goes on from the frame that ends the wait.
    pacer_.start(display_.now());
    quietWait_ = true;
    return true;
}

void FrameSchedule::waitFixed() {
    const double done = display_.now();
    display_.sleepUntil(done + pacer_.waitAfterFrame(done));
}

}  // namespace bv
