#pragma once
// The desktop backend: a real window, the mouse and touch screens as touches,
// sound through SDL_mixer, and the frame loop.
#include <functional>
#include <memory>
#include <string>

#include "platform/Geometry.h"

namespace bv {

class Engine;

struct DesktopHooks {
    // The design resolution for the screen's pixel size and device model.
    std::function<Size(Size screenPixels, const std::string& deviceModel)> designFor;
    // Builds and starts the game; what it returns lives until the window closes.
    std::function<std::shared_ptr<void>(Engine&)> start;
};

// Runs the game until the window is closed. Without a display it says so in
// one line on stderr and returns non-zero.
int runDesktop(const DesktopHooks& hooks);

}  // namespace bv
