#pragma once
// Which display refreshes carry a game frame, and the step each takes. The
// page is called at every display refresh, and the desktop on a display with
// vsync counts them; the game runs at most 100 frames a second, so a refresh
// comes through once at least kMinGapMs have passed since the last frame that
// ran: 60 Hz gives 60 frames, 90 Hz gives 90, 120 Hz every other refresh, 60,
// and 144 Hz every other, 72. While the game is away (a hidden page, a
// minimised window) no frame runs; the first frame after its return steps one
// frame interval, not the time it was away.
#include <optional>

namespace bv {

class FrameGate {
public:
    // A little under 10 ms, so that a 100 Hz display's refreshes, which come
    // with some jitter, all pass.
    static constexpr double kMinGapMs = 9.5;
    // Longer gaps than this are stalls, not the display's rhythm.
    static constexpr double kMaxIntervalMs = 100;

    // A display refresh at nowMs (milliseconds on a steady clock): the step
    // in seconds of the game frame to run now, or nothing. afterWait: the
    // frame ends a wait of the loop's own through many refreshes, whose
    // length tells nothing of the display's interval.
    std::optional<double> refresh(double nowMs, bool afterWait = false);
    // The page went away: no frame runs until resume().
    void pause() { paused_ = true; }
    // Back: the next refresh runs a frame of one frame interval.
    void resume() {
        paused_ = false;
        restart_ = true;
    }
    bool paused() const { return paused_; }
    // The display's frame interval as last seen, in milliseconds (60 Hz until
    // two frames have run).
    double intervalMs() const { return intervalMs_; }

private:
    double lastMs_ = 0;
    double intervalMs_ = 1000.0 / 60;
    bool paused_ = false;
    bool restart_ = true;  // the next frame is the first (after start or a return)
};

}  // namespace bv
