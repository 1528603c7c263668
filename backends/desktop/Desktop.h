#pragma once
// The desktop backend: a real window, the mouse, the Space key and touch
// screens as touches, sound through SDL_mixer, and the frame loop.
//
// Two environment variables are read:
//   BV_RENDERER=auto|software|accelerated  like the --renderer option
//   BV_FRAME_LOG=FILE   on exit, writes one line per frame ("frame DT drawn"
//                       or "frame DT same": its interval in seconds, and
//                       whether it was drawn) and per loop or input event ("pause",
//                       "resume", "fullscreen on|off", "touch began|moved|
//                       ended X Y" in design units) to FILE; for measuring
//                       and testing the loop.
#include <functional>
#include <memory>
#include <string>

#include "bv/core/Geometry.h"
#include "desktop/DataDirectory.h"
#include "desktop/RendererChoice.h"

namespace bv {

class Engine;

struct DesktopHooks {
    // Builds and starts the game (the design resolution included); what it
    // returns lives until the window closes.
    std::function<std::shared_ptr<void>(Engine&)> start;
    // From the command line; Auto leaves it to BV_RENDERER, then to the probe.
    RendererMode renderer = RendererMode::Auto;
    // The window (or, in a browser that does not say the canvas's size, the
    // canvas) opens at this shape: the design size the game will choose.
    Size windowShape;
};

// Runs the game until the window is closed. Without a display it says so in
// one line on stderr and returns non-zero.
int runDesktop(const DesktopHooks& hooks);

// Where the game keeps its files: the first writable of the data directory
// candidates. Makes the directory; the caller logs a refused first choice.
DataDirectory desktopDataDirectory();

}  // namespace bv
