#include "desktop/InputTranslator.h"

#include <algorithm>

#include "bv/core/Engine.h"

namespace bv {

namespace {

// What a key or button is, for folding: its kind and its id within the kind.
enum FoldKind { kMouseButton = 1, kKey, kFinger, kPadButton, kMouseMotion, kFingerMotion, kPadAxis };
using FoldKey = std::pair<int, int64_t>;

int64_t fingerKey(const SDL_TouchFingerEvent& f) { return f.touchId * 1000003 + f.fingerId; }

// A press or a release: its key and whether it goes down.
bool transition(const SDL_Event& ev, FoldKey& key, bool& down) {
    switch (ev.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            key = {kMouseButton, (static_cast<int64_t>(ev.button.which) << 8) | ev.button.button};
            down = ev.type == SDL_MOUSEBUTTONDOWN;
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key = {kKey, ev.key.keysym.scancode};
            down = ev.type == SDL_KEYDOWN;
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
            key = {kFinger, fingerKey(ev.tfinger)};
            down = ev.type == SDL_FINGERDOWN;
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            key = {kPadButton, static_cast<int64_t>(ev.cbutton.which) * 64 + ev.cbutton.button};
            down = ev.type == SDL_CONTROLLERBUTTONDOWN;
            return true;
        default:
            return false;
    }
}

// A motion that only its last instance in a frame matters for.
bool motion(const SDL_Event& ev, FoldKey& key) {
    switch (ev.type) {
        case SDL_MOUSEMOTION:
            key = {kMouseMotion, ev.motion.which};
            return true;
        case SDL_FINGERMOTION:
            key = {kFingerMotion, fingerKey(ev.tfinger)};
            return true;
        case SDL_CONTROLLERAXISMOTION:
            key = {kPadAxis, static_cast<int64_t>(ev.caxis.which) * 16 + ev.caxis.axis};
            return true;
        default:
            return false;
    }
}

}  // namespace

EventFolder::Track& EventFolder::track(int kind, int64_t id) {
    for (Track& t : tracks_)
        if (t.kind == kind && t.id == id) return t;
    Track t;
    t.kind = kind;
    t.id = id;
    const auto it = down_.find({kind, id});
    t.state = t.wasDown = it != down_.end() && it->second;
    tracks_.push_back(t);
    return tracks_.back();
}

// A frame holds few distinct keys, however many events: each is followed in
// storage kept from frame to frame, so that a flood allocates nothing.
void EventFolder::fold(std::vector<SDL_Event>& events) {
    tracks_.clear();
    keep_.assign(events.size(), 1);
    for (size_t i = 0; i < events.size(); ++i) {
        const SDL_Event& ev = events[i];
        FoldKey key;
        bool down = false;
        if (ev.type == SDL_KEYDOWN && ev.key.repeat) {
            keep_[i] = 0;
        } else if (transition(ev, key, down)) {
            keep_[i] = 0;
            Track& t = track(key.first, key.second);
            if (t.state != down) {
                t.state = down;
                t.beforeLast = t.last;
                t.last = i;
                ++t.changes;
            }
        } else if (motion(ev, key)) {
            keep_[i] = 0;
            Track& t = track(key.first, key.second);
            t.last = i;
            t.changes = 1;
            t.motion = true;
        }
    }
    for (const Track& t : tracks_) {
        if (t.changes == 0) continue;
        // The last change, and when the key ends as it began, the one before
        // it: the latest press and release, where the player is now. Of a
        // motion, the last.
        keep_[t.last] = 1;
        if (!t.motion && t.changes > 1 && t.wasDown == t.state) keep_[t.beforeLast] = 1;
        if (!t.motion) down_[{t.kind, t.id}] = t.state;
    }
    size_t out = 0;
    for (size_t i = 0; i < events.size(); ++i)
        if (keep_[i]) events[out++] = events[i];
    events.resize(out);
}

InputTranslator::InputTranslator(Engine& engine, Hooks hooks)
    : toggleFullScreen_(std::move(hooks.toggleFullScreen)),
      input_(engine, {std::move(hooks.geometry), std::move(hooks.pointer), std::move(hooks.onMouseTouch)}) {}

InputTranslator::~InputTranslator() {
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
}

namespace {
constexpr int kPadSource = 10000;
int padSource(SDL_JoystickID pad, int code) { return kPadSource + static_cast<int>(pad) * 100 + code; }

// The d-pad as the arrows (its up the finger too), A presses, B cancels;
// every face button is the finger in a round.
bool padControl(Uint8 button, Control& c, bool& finger) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            c = Control::Up, finger = true;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            c = Control::Down, finger = false;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            c = Control::Left, finger = false;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            c = Control::Right, finger = false;
            return true;
        case SDL_CONTROLLER_BUTTON_A:
            c = Control::Accept, finger = true;
            return true;
        case SDL_CONTROLLER_BUTTON_B:
            c = Control::Cancel, finger = true;
            return true;
        case SDL_CONTROLLER_BUTTON_X:
        case SDL_CONTROLLER_BUTTON_Y:
            c = Control::None, finger = true;
            return true;
        default:
            return false;
    }
}

// A stick or trigger counts as pressed past half its travel and as let go
// below a quarter, so that a hand resting near the middle does not flicker.
constexpr int kAxisPress = 16384, kAxisRelease = 8192;
}  // namespace

void InputTranslator::gamepadAxis(const SDL_ControllerAxisEvent& e) {
    auto set = [&](int code, bool pressed, Control c, bool finger) {
        const int source = padSource(e.which, 50 + code);
        bool& was = axisDown_[source];
        if (was == pressed) return;
        was = pressed;
        input_.control(source, c, finger, pressed);
    };
    // Past the press threshold it goes down; it comes up only below the release one.
    auto crossed = [&](int code, int value) {
        const bool was = axisDown_[padSource(e.which, 50 + code)];
        return was ? value > kAxisRelease : value > kAxisPress;
    };
    const int v = e.value;
    switch (e.axis) {
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            set(e.axis, crossed(e.axis, v), Control::None, true);
            break;
        case SDL_CONTROLLER_AXIS_LEFTX:
            set(0, crossed(0, -v), Control::Left, false);
            set(1, crossed(1, v), Control::Right, false);
            break;
        case SDL_CONTROLLER_AXIS_LEFTY:
            set(2, crossed(2, -v), Control::Up, false);
            set(3, crossed(3, v), Control::Down, false);
            break;
        default:
            break;
    }
}

void InputTranslator::closeGamepad(SDL_JoystickID id) {
    auto it = pads_.find(id);
    if (it == pads_.end()) return;
    // What it held is let go.
    for (int code = 0; code < 100; ++code) {
        const int source = padSource(id, code);
        axisDown_.erase(source);
        input_.control(source, Control::None, false, false);
    }
    SDL_GameControllerClose(it->second);
    pads_.erase(it);
}

void InputTranslator::handle(const SDL_Event& ev) {
    if (ev.type == SDL_KEYDOWN && ev.key.keysym.sym == SDLK_F11) {
        if (!ev.key.repeat && toggleFullScreen_) toggleFullScreen_();
        return;
    }
    if (ev.type == SDL_KEYUP && ev.key.keysym.sym == SDLK_F11) return;
    if (input_.handle(ev)) return;
    switch (ev.type) {
        case SDL_CONTROLLERDEVICEADDED:
            if (SDL_GameController* pad = SDL_GameControllerOpen(ev.cdevice.which)) {
                const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
                if (pads_.count(id))
                    SDL_GameControllerClose(pad);  // told twice of the same pad
                else
                    pads_[id] = pad;
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            closeGamepad(ev.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            Control c;
            bool finger = false;
            if (padControl(ev.cbutton.button, c, finger))
                input_.control(padSource(ev.cbutton.which, ev.cbutton.button), c, finger,
                               ev.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        }
        case SDL_CONTROLLERAXISMOTION:
            gamepadAxis(ev.caxis);
            break;
        default:
            break;
    }
}

void InputTranslator::releaseAll() {
    axisDown_.clear();
    input_.releaseAll();
}

}  // namespace bv
