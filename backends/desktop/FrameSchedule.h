#pragma once
// When the desktop's frames start and the step each takes. Two ways:
//
// - On the display's beat: with the accelerated renderer, vsync, and a
//   display that says its refresh rate, each present waits for a refresh.
//   The loop counts the refreshes from the last present and lets one carry a
//   game frame as the page does (FrameGate: at least 9.5 ms after the last),
//   so a 60 Hz display shows every game frame once, 120 Hz runs 60 and
//   144 Hz 72. It wakes just after the refresh before the one it aims at, so
//   the frame has a whole refresh to be made in. A frame that presents
//   nothing waits for the next frame's start on the clock.
// - The fixed pacer: a frame every frame interval (100 a second), where
//   there is no vsync, where presents turn out not to wait for the refresh
//   (then the beat is given up), and when the player asks for it.
//
// Every wait is a plain sleep, nothing is spun. With the fixed pacer, a frame
// that drew nothing while the game is known to stay as it is for a while
// (quietFor) waits that long, up to kQuietWaitAtMost, instead of one
// interval: the loop then steps the time it slept through at once, so a still
// screen costs a few wake-ups a second, not one a frame.
#include <string>

#include "desktop/FramePacer.h"
#include "sdl2/FrameGate.h"
#include "sdl2/RunGame.h"

namespace bv {

// What the frame loop waits on. The desktop's is the monotonic clock and
// SDL's present; tests give a fake display.
class FrameDisplay {
public:
    virtual ~FrameDisplay() = default;
    // Seconds on a steady clock.
    virtual double now() = 0;
    // Sleeps until deadline (at once when it has passed).
    virtual void sleepUntil(double deadline) = 0;
    // Whether sleepUntilInput() hears the player: without it no wait is
    // longer than a frame.
    virtual bool hearsInput() const { return false; }
    // Sleeps until deadline, or until the window system has something to
    // say, whichever comes first.
    virtual void sleepUntilInput(double deadline) { sleepUntil(deadline); }
    // Shows the frame drawn; with vsync it waits for the display's refresh.
    virtual void present() = 0;
    // Presents no longer wait for the refresh.
    virtual void stopVsync() = 0;
};

// "display" or "fixed" (any case); anything else gives false.
bool parseFramePacing(const std::string& text, FramePacing& out);

// Whether the frames follow the display's beat: wanted, drawn by the
// accelerated renderer (SDL's software one has no vsync of its own) on a
// display that reports its rate (refreshHz > 0).
bool followDisplayBeat(FramePacing wanted, bool softwareRenderer, double refreshHz);

class FrameSchedule {
public:
    // refreshHz > 0: on the display's beat, with vsync on; 0: the fixed pacer.
    FrameSchedule(FrameDisplay& display, double frameInterval, double refreshHz);

    bool onDisplayBeat() const { return period_ > 0; }
    // The game's frame interval, for the fixed pacer.
    void setInterval(double interval) {
        interval_ = interval;
        pacer_.setInterval(interval);
    }

    // The loop starts, or is back from away: the next frame steps one frame
    // interval, not the time it was away.
    void start();
    // The step of the frame that begins now, in seconds.
    double beginFrame();
    // The frame's work is done: presents it when it was drawn, then waits
    // until the next frame is to begin. quietFor: how long the game is known
    // to stay as it is unless input comes (seconds).
    void endFrame(bool drawn, double quietFor = 0);
    // The last wait was for a quiet stretch: the frame now beginning steps
    // the time slept through, which may be longer than a frame may step.
    bool afterQuietWait() const { return quietWait_; }

    // The longest quiet wait: what a wait on the window system's connection
    // cannot hear (a controller's buttons, hot-plugging) is looked at
    // after it.
    static constexpr double kQuietWaitAtMost = 0.1;

    // Presents in a row that came back well before the refresh they were
    // meant for before the beat is given up for the fixed pacer.
    static constexpr int kEarlyPresentsToGiveUp = 8;

private:
    void restartGateAt(double refresh);
    void giveUpBeat(double now);
    void waitFixed();
    bool waitQuiet(double quietFor);

    FrameDisplay& display_;
    FramePacer pacer_;
    double interval_;
    double last_ = 0;  // the fixed pacer: when the last frame began

    double period_ = 0;  // the display's refresh period (s); 0 off the beat
    FrameGate gate_;
    bool phaseKnown_ = false;  // a present has shown where the refreshes fall
    double anchor_ = 0;        // a refresh: the last present's, or one counted since
    bool planned_ = false;     // the coming frame has its refresh
    double target_ = 0;        // the refresh the coming frame is meant for
    double step_ = 0;          // its step
    int earlyPresents_ = 0;
    bool quietWait_ = false;
};

}  // namespace bv
