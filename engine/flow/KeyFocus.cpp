#include "bv/flow/KeyFocus.h"

#include <algorithm>
#include <cmath>

#include "bv/core/Engine.h"
#include "bv/scene/Scene.h"
#include "bv/scene/Widgets.h"

namespace bv {

namespace {

Vec2 centreOf(const Node& n) {
    const Size s = n.getContentSize();
    return n.convertToWorldSpace({s.width / 2, s.height / 2});
}

// Where a button's centre comes to rest. The order of the buttons, and the
// one a screen's focus starts on, are those of the screen's resting layout,
// not of a panel still zooming or sliding in.
Vec2 restingCentreOf(const Node& n) {
    const Size s = n.getContentSize();
    return n.restingNodeToWorldTransform().apply({s.width / 2, s.height / 2});
}

// A button a touch at its centre would press: on screen, shown, taking
// touches, enabled and not paused (as under an overlay).
bool pressable(Button& b, Size screen) {
    if (!b.isRunning() || b.isPaused() || !b.isTouchEnabled() || !b.isEnabled() || !isShownOnScreen(&b)) return false;
    const auto& l = b.touchListener();
    if (!l || !l->enabled) return false;
    const Vec2 c = centreOf(b);
    return c.x >= 0 && c.y >= 0 && c.x <= screen.width && c.y <= screen.height;
}

void collect(Node& node, Size screen, std::vector<Button*>& out) {
    if (!node.isVisible()) return;
    if (auto* b = dynamic_cast<Button*>(&node); b && pressable(*b, screen)) out.push_back(b);
    for (const auto& c : node.getChildren()) collect(*c, screen, out);
}

// Rows from the top of the screen, each from the left, at rest: a button
// belongs to a row when its centre lies within half a button's height of the
// row's.
std::vector<std::vector<Button*>> rowsOf(std::vector<Button*> buttons) {
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](Button* a, Button* b) { return restingCentreOf(*a).y > restingCentreOf(*b).y; });
    std::vector<std::vector<Button*>> rows;
    for (Button* b : buttons) {
        if (!rows.empty()) {
            Button* first = rows.back().front();
            const double tolerance =
                0.5 * std::min(std::abs(first->getContentSize().height * first->restingNodeToWorldTransform().sy),
                               std::abs(b->getContentSize().height * b->restingNodeToWorldTransform().sy));
            if (restingCentreOf(*first).y - restingCentreOf(*b).y <= tolerance) {
                rows.back().push_back(b);
                continue;
            }
        }
        rows.push_back({b});
    }
    for (auto& row : rows)
        std::stable_sort(row.begin(), row.end(),
                         [](Button* a, Button* b) { return restingCentreOf(*a).x < restingCentreOf(*b).x; });
    return rows;
}

std::vector<Button*> flatten(const std::vector<std::vector<Button*>>& rows) {
    std::vector<Button*> out;
    for (const auto& row : rows) out.insert(out.end(), row.begin(), row.end());
    return out;
}

}  // namespace

std::vector<Button*> KeyFocus::focusable() const {
    std::vector<Button*> found;
    if (Scene* scene = engine_.director().getRunningScene()) collect(*scene, engine_.designSize(), found);
    return flatten(rowsOf(std::move(found)));
}

// The focused button when it can still be pressed; otherwise the focus goes
// to the button whose resting place is nearest the middle of the screen (the
// first of equals in on-screen order).
Button* KeyFocus::validFocus(const std::vector<Button*>& buttons) {
    if (auto f = focus_.lock()) {
        for (Button* b : buttons)
            if (b == f.get()) return b;
    }
    const Size s = engine_.designSize();
    const Vec2 middle{s.width / 2, s.height / 2};
    Button* best = nullptr;
    double bestDistance = 0;
    for (Button* b : buttons) {
        const Vec2 c = restingCentreOf(*b);
        const double d = std::hypot(c.x - middle.x, c.y - middle.y);
        if (!best || d < bestDistance - 1e-6) {
            best = b;
            bestDistance = d;
        }
    }
    if (best)
        focus_ = best->shared_from_this();
    else
        focus_.reset();
    return best;
}

Button* KeyFocus::focused() {
    if (!ringShown_) return nullptr;
    return validFocus(focusable());
}

bool KeyFocus::ringRect(Rect& out) {
    Button* b = focused();
    if (!b) return false;
    const Affine t = b->nodeToWorldTransform();
    const Size s = b->getContentSize();
    const Vec2 a = t.apply({0, 0}), c = t.apply({s.width, s.height});
    out = Rect(std::min(a.x, c.x), std::min(a.y, c.y), std::abs(c.x - a.x), std::abs(c.y - a.y));
    return true;
}

// Left and Right walk the on-screen order, round at its ends; Up and Down go
// to the nearest button of the row above or below, if there is one. The
// first key only shows where the focus is.
void KeyFocus::move(Control c) {
    const auto rows = rowsOf(focusable());
    const auto buttons = flatten(rows);
    Button* current = validFocus(buttons);
    if (!current) return;
    if (!ringShown_) {
        ringShown_ = true;
        return;
    }
    Button* next = current;
    if (c == Control::Left || c == Control::Right) {
        const auto n = static_cast<long>(buttons.size());
        const long i = std::find(buttons.begin(), buttons.end(), current) - buttons.begin();
        next = buttons[static_cast<size_t>((i + (c == Control::Right ? 1 : n - 1)) % n)];
    } else {
        long row = 0;
        for (size_t r = 0; r < rows.size(); ++r)
            if (std::find(rows[r].begin(), rows[r].end(), current) != rows[r].end()) row = static_cast<long>(r);
        const long target = row + (c == Control::Down ? 1 : -1);
        if (target < 0 || target >= static_cast<long>(rows.size())) return;
        const double x = restingCentreOf(*current).x;
        double bestDx = 0;
        next = nullptr;
        for (Button* b : rows[static_cast<size_t>(target)]) {
            const double dx = std::abs(restingCentreOf(*b).x - x);
            if (!next || dx < bestDx - 1e-6) {
                next = b;
                bestDx = dx;
            }
        }
    }
    focus_ = next->shared_from_this();
}

void KeyFocus::press(int source, Button* target) {
    if (!target) return;
    for (const auto& [s, kind] : held_)
        if (kind == Held::Press) return;  // one button at a time
    pressAt_ = centreOf(*target);
    held_[source] = Held::Press;
    engine_.touch(TouchPhase::Began, kPressTouch, pressAt_);
}

void KeyFocus::handle(const ControlEvent& e) {
    if (!e.down) {
        auto it = held_.find(e.source);
        if (it == held_.end()) return;
        const Held kind = it->second;
        held_.erase(it);
        if (kind == Held::Press) {
            engine_.touch(TouchPhase::Ended, kPressTouch, pressAt_);
        } else if (--fingersHeld_ == 0) {
            engine_.touch(TouchPhase::Ended, kFingerTouch, e.pointer);
        }
        return;
    }
    if (held_.count(e.source)) return;
    const auto buttons = focusable();
    if (buttons.empty()) {
        if (!e.finger) return;
        held_[e.source] = Held::Finger;
        if (fingersHeld_++ == 0) {
            fingerAt_ = e.pointer;
            engine_.touch(TouchPhase::Began, kFingerTouch, e.pointer);
        }
        return;
    }
    switch (e.control) {
        case Control::Up:
        case Control::Down:
        case Control::Left:
        case Control::Right:
            move(e.control);
            break;
        case Control::Accept:
            if (!ringShown_)
                move(e.control);
            else
                press(e.source, validFocus(buttons));
            break;
        case Control::Cancel:
            for (Button* b : buttons)
                if (b->isPressedByCancel()) {
                    press(e.source, b);
                    break;
                }
            break;
        case Control::None:
            break;
    }
}

void KeyFocus::releaseAll() {
    const bool finger = fingersHeld_ > 0;
    bool pressed = false;
    for (const auto& [s, kind] : held_) pressed = pressed || kind == Held::Press;
    held_.clear();
    fingersHeld_ = 0;
    if (finger) engine_.touch(TouchPhase::Ended, kFingerTouch, fingerAt_);
    if (pressed) engine_.touch(TouchPhase::Cancelled, kPressTouch, pressAt_);
}

}  // namespace bv
