#pragma once
// What the window system reports, as the engine's input: the mouse, the
// fingers and the keys as every SDL backend takes them (sdl2/SdlInput.h);
// on top, gamepad buttons and sticks as controls (bv/flow/KeyFocus.h: the
// focus walk on screens with buttons, the finger in a round) and F11 as the
// full-screen switch. Gamepads come and go while the game runs.
//
// Each frame takes everything the window system queued and folds it first
// (foldEvents): a flood of clicks costs one press and one release a frame.
#include <SDL.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "bv/core/Geometry.h"
#include "bv/flow/KeyFocus.h"
#include "bv/flow/Touch.h"
#include "sdl2/SdlInput.h"

namespace bv {

class Engine;

// Folds one frame's events in place: every pointer's motion into its last
// position; each key, button and finger to at most one press and one
// release, in their order: the latest ones, that leave it as the frame's
// events left it (a key that ends as it began keeps its last press and last
// release, one that changed keeps its last change); key repeats dropped. Everything else stays as and where it was.
// Keeps each key's and button's state from frame to frame.
class EventFolder {
public:
    void fold(std::vector<SDL_Event>& events);

private:
    // One key, button, finger or motion seen in the frame being folded.
    struct Track {
        int kind = 0;
        int64_t id = 0;
        bool wasDown = false, state = false, motion = false;
        size_t changes = 0, last = 0, beforeLast = 0;
    };
    Track& track(int kind, int64_t id);
    std::map<std::pair<int, int64_t>, bool> down_;
    std::vector<Track> tracks_;
    std::vector<char> keep_;
};

class InputTranslator {
public:
    struct Hooks {
        // The window as it is now (see SdlInput).
        std::function<WindowGeometry()> geometry;
        // Where the mouse pointer is, in design units; unset, SDL is asked.
        std::function<Vec2()> pointer;
        std::function<void()> toggleFullScreen;
        // Told of every touch made from the mouse (the frame log).
        std::function<void(TouchPhase, Vec2)> onMouseTouch;
    };
    InputTranslator(Engine& engine, Hooks hooks);
    ~InputTranslator();
    InputTranslator(const InputTranslator&) = delete;
    InputTranslator& operator=(const InputTranslator&) = delete;

    // One event of the window system.
    void handle(const SDL_Event& ev);
    // Everything held is let go (the window lost the keyboard): the mouse's
    // touch ends, fingers are cancelled, held keys and buttons are released.
    void releaseAll();
    size_t gamepadCount() const { return pads_.size(); }

private:
    void gamepadAxis(const SDL_ControllerAxisEvent& e);
    void closeGamepad(SDL_JoystickID id);

    std::function<void()> toggleFullScreen_;
    SdlInput input_;
    std::map<SDL_JoystickID, SDL_GameController*> pads_;
    // Sticks and triggers past their threshold, by source.
    std::map<int, bool> axisDown_;
};

}  // namespace bv
