#include "sdl2/SdlInput.h"

#include "bv/core/Engine.h"
#include "bv/render/Viewport.h"
#include "sdl2/SdlWindow.h"

namespace bv {

WindowGeometry windowGeometry(SDL_Window* window, SDL_Renderer* renderer) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return {{static_cast<double>(w), static_cast<double>(h)}, drawablePixels(renderer)};
}

bool keyControl(SDL_Keycode key, Control& c, bool& finger) {
    switch (key) {
        case SDLK_UP:
            c = Control::Up, finger = true;
            return true;
        case SDLK_DOWN:
            c = Control::Down, finger = false;
            return true;
        case SDLK_LEFT:
            c = Control::Left, finger = false;
            return true;
        case SDLK_RIGHT:
            c = Control::Right, finger = false;
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE:
            c = Control::Accept, finger = true;
            return true;
        case SDLK_ESCAPE:
            c = Control::Cancel, finger = false;
            return true;
        default:
            return false;
    }
}

SdlInput::SdlInput(Engine& engine, Hooks hooks) : engine_(engine), hooks_(std::move(hooks)) {}

Vec2 SdlInput::toDesign(double x, double y) const {
    const WindowGeometry g = hooks_.geometry();
    return windowToDesign({x, y}, g.points, g.pixels, engine_.designSize());
}

Vec2 SdlInput::pointer() const {
    if (hooks_.pointer) return hooks_.pointer();
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    return toDesign(x, y);
}

int SdlInput::freeId() const {
    for (int id = 0;; ++id) {
        bool held = id == mouse_;
        for (const auto& [finger, other] : fingers_) held = held || other == id;
        if (!held) return id;
    }
}

void SdlInput::mouse(TouchPhase phase, double x, double y) {
    const Vec2 p = toDesign(x, y);
    const int id = mouse_;
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) mouse_ = -1;
    if (hooks_.onMouseTouch) hooks_.onMouseTouch(phase, p);
    engine_.touch(phase, id, p);
}

void SdlInput::finger(const SDL_TouchFingerEvent& f, Uint32 type) {
    // SDL's fingers are at fractions of the window's size.
    const WindowGeometry g = hooks_.geometry();
    const Vec2 p = toDesign(f.x * g.points.width, f.y * g.points.height);
    const auto key = std::make_pair(f.touchId, f.fingerId);
    auto it = fingers_.find(key);
    if (type == SDL_FINGERDOWN) {
        if (it != fingers_.end()) return;  // told twice of the same press
        engine_.keyFocus().pointerUsed();
        const int id = freeId();
        fingers_[key] = id;
        engine_.touch(TouchPhase::Began, id, p);
        return;
    }
    if (it == fingers_.end()) return;
    const int id = it->second;
    if (type == SDL_FINGERUP) fingers_.erase(it);
    engine_.touch(type == SDL_FINGERUP ? TouchPhase::Ended : TouchPhase::Moved, id, p);
}

void SdlInput::control(int source, Control c, bool finger, bool down) {
    engine_.keyFocus().handle({source, c, finger, down, pointer()});
}

bool SdlInput::handle(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Mouse events SDL makes from touches are left out: the fingers
            // come as themselves.
            const SDL_MouseButtonEvent& b = ev.button;
            if (b.button != SDL_BUTTON_LEFT || b.which == SDL_TOUCH_MOUSEID) return true;
            if (ev.type == SDL_MOUSEBUTTONDOWN && mouse_ < 0) {
                mouse_ = freeId();
                engine_.keyFocus().pointerUsed();
                mouse(TouchPhase::Began, b.x, b.y);
            } else if (ev.type == SDL_MOUSEBUTTONUP && mouse_ >= 0) {
                mouse(TouchPhase::Ended, b.x, b.y);
            }
            return true;
        }
        case SDL_MOUSEMOTION:
            if (mouse_ >= 0 && ev.motion.which != SDL_TOUCH_MOUSEID) mouse(TouchPhase::Moved, ev.motion.x, ev.motion.y);
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            // Likewise touches SDL makes from the mouse.
            if (ev.tfinger.touchId != SDL_MOUSE_TOUCHID) finger(ev.tfinger, ev.type);
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = ev.type == SDL_KEYDOWN;
            if (down && ev.key.repeat) return true;
            Control c = Control::None;
            bool isFinger = false;
            if (keyControl(ev.key.keysym.sym, c, isFinger)) control(ev.key.keysym.scancode, c, isFinger, down);
            return true;
        }
        default:
            return false;
    }
}

void SdlInput::releaseKeys() { engine_.keyFocus().releaseAll(); }

void SdlInput::releaseAll() {
    releaseKeys();
    if (mouse_ >= 0) {
        const Vec2 p = pointer();
        const int id = mouse_;
        mouse_ = -1;
        if (hooks_.onMouseTouch) hooks_.onMouseTouch(TouchPhase::Ended, p);
        engine_.touch(TouchPhase::Ended, id, p);
    }
    const auto fingers = std::move(fingers_);
    fingers_.clear();
    for (const auto& [finger, id] : fingers) engine_.touch(TouchPhase::Cancelled, id, {});
}

}  // namespace bv
