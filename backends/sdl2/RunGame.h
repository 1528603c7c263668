#pragma once
// The one entry point of a windowed backend (the desktop's window or the
// browser's canvas): it installs the error report, fills the engine's
// services, opens the window, calls start and runs the frame loop.
#include <functional>
#include <memory>
#include <optional>

#include "bv/core/Engine.h"
#include "bv/core/Geometry.h"

namespace bv {

class Engine;
class ReplayPlayback;

// How the desktop draws; the browser has one renderer and ignores it.
enum class RendererMode { Auto, Software, Accelerated };
// How the desktop paces its frames: on the display's refresh where presents
// can wait for it, else 100 a second (Display), or always 100 a second
// (Fixed). The browser always follows the display.
enum class FramePacing { Display, Fixed };

struct GameHooks {
    // Builds and starts the game (the design resolution included); what it
    // returns lives until the window closes.
    std::function<std::shared_ptr<void>(Engine&)> start;
    // From the command line; Auto leaves it to BV_RENDERER, then to the probe.
    RendererMode renderer = RendererMode::Auto;
    // From the command line; unset leaves it to BV_PACING, then Display.
    std::optional<FramePacing> pacing;
    // The window (or, in a browser that does not say the canvas's size, the
    // canvas) opens at this shape: the design size the game will choose.
    Size windowShape;

    // Replays. The services go through this before the engine is built on
    // them (a recorder wraps them; a player puts the replay's in their place).
    std::function<EngineServices(EngineServices)> services;
    // Called when the frame loop is over, while the game still runs.
    std::function<void(Engine&)> loopEnded;
    // Desktop only: when set, the frame loop plays this replay at its
    // recorded pace instead of taking the clock and the input (Space pauses
    // and resumes, the right arrow plays one frame while paused), and ends
    // with it.
    ReplayPlayback* playback = nullptr;
};

// Runs the game until the window is closed. Without a display it says so in
// one line on stderr and returns non-zero.
int runGame(const GameHooks& hooks);

}  // namespace bv
