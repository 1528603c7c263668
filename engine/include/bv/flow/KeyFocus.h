#pragma once
// Keys and gamepad buttons. On a screen with buttons that can be pressed,
// the arrows move a focus among them (shown as a ring once a key was used)
// and Accept presses the focused one with the same press and release a touch
// at its centre would make; Cancel presses the button marked for it (a
// dialog's No). On a screen without such buttons (a round), the controls
// marked as the finger are one held touch at the pointer.
#include <map>
#include <memory>
#include <vector>

#include "bv/core/Geometry.h"

namespace bv {

class Button;
class Engine;
class Node;

enum class Control { None, Up, Down, Left, Right, Accept, Cancel };

// One key or button going down or up. source names the physical key or
// button, so that its release goes where its press went; finger says whether
// it is the finger on a screen without buttons; pointer is where the mouse
// pointer is, in design units.
struct ControlEvent {
    int source = 0;
    Control control = Control::None;
    bool finger = false;
    bool down = true;
    Vec2 pointer;
};

class KeyFocus {
public:
    // The touch ids of the touches made here: the finger, and a press of a button.
    static constexpr int kFingerTouch = -2;
    static constexpr int kPressTouch = -3;

    explicit KeyFocus(Engine& engine) : engine_(engine) {}

    void handle(const ControlEvent& e);
    // Ends every held key's touch, as when the window loses the keyboard:
    // the finger is lifted, a held button press is cancelled.
    void releaseAll();
    // The mouse or a finger was used: the ring goes until the next key.
    void pointerUsed() { ringShown_ = false; }

    // The buttons of the running scene that can be pressed now, in on-screen
    // order: rows from the top, each from the left.
    std::vector<Button*> focusable() const;
    // The focused button while the ring is shown, else null.
    Button* focused();
    // The rectangle the ring is drawn around, in design units (the focused
    // button's box); false when no ring is shown.
    bool ringRect(Rect& out);

private:
    enum class Held { Finger, Press };
    void move(Control c);
    void press(int source, Button* target);
    Button* validFocus(const std::vector<Button*>& buttons);

    Engine& engine_;
    std::weak_ptr<Node> focus_;
    bool ringShown_ = false;
    std::map<int, Held> held_;
    int fingersHeld_ = 0;
    Vec2 fingerAt_, pressAt_;
};

}  // namespace bv
