#pragma once
// SDL's events as the engine's input, once for every SDL backend (the
// desktop's window and the browser's canvas): the mouse's left button and
// the fingers of a touch screen as touches, the keys as controls
// (bv/flow/KeyFocus.h: the focus walk on screens with buttons, the finger
// in a round). The desktop adds gamepads, F11 and the folding of a frame's
// events on top; the page adds its own events.
//
// Touch ids: every new touch, from the mouse or a finger, takes the lowest id
// that no held touch has (the first is 0). A finger is known by its device
// and its id there; a second press of a finger already down opens no second
// touch, and a release or motion of a pointer not held is nothing. Positions
// map from the window's points into design units the way the renderer fits
// the design into the window, past its edges as well: a finger lifted or a
// mouse let go outside the window ends its touch out there.
#include <SDL.h>

#include <functional>
#include <map>
#include <utility>

#include "bv/core/Geometry.h"
#include "bv/flow/KeyFocus.h"
#include "bv/flow/Touch.h"

namespace bv {

class Engine;

// A window's size in the window system's points and its drawable's in pixels
// (more pixels than points on a high-density display).
struct WindowGeometry {
    Size points;
    Size pixels;
};
WindowGeometry windowGeometry(SDL_Window* window, SDL_Renderer* renderer);

// Arrows, Return, Space and Escape as controls; Up, Return and Space are the
// finger in a round as well. False for any other key.
bool keyControl(SDL_Keycode key, Control& c, bool& finger);

class SdlInput {
public:
    struct Hooks {
        // The window as it is now.
        std::function<WindowGeometry()> geometry;
        // Where the mouse pointer is, in design units; unset, SDL's mouse
        // state is asked.
        std::function<Vec2()> pointer;
        // Told of every touch made from the mouse (the desktop's frame log).
        std::function<void(TouchPhase, Vec2)> onMouseTouch;
    };
    SdlInput(Engine& engine, Hooks hooks);
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    // A mouse, finger or key event: true when the event was one of those
    // (whether or not it made a touch or a control).
    bool handle(const SDL_Event& ev);
    // A key or button that is no key (a gamepad's), as a control at the pointer.
    void control(int source, Control c, bool finger, bool down);
    // Everything held is let go (the window lost the keyboard): the mouse's
    // touch ends where the pointer is, the fingers' are cancelled, held keys
    // are released.
    void releaseAll();
    // Held keys alone are released (a page that lost the keyboard hears no
    // key go up; its touches' ends still come).
    void releaseKeys();

    // A point of the window in design units.
    Vec2 toDesign(double x, double y) const;
    Vec2 pointer() const;
    // Touches held now, from the mouse and fingers.
    size_t touchesHeld() const { return fingers_.size() + (mouse_ >= 0 ? 1 : 0); }

private:
    int freeId() const;
    void mouse(TouchPhase phase, double x, double y);
    void finger(const SDL_TouchFingerEvent& f, Uint32 type);

    Engine& engine_;
    Hooks hooks_;
    int mouse_ = -1;  // the mouse's touch id while its button is held
    std::map<std::pair<SDL_TouchID, SDL_FingerID>, int> fingers_;
};

}  // namespace bv
