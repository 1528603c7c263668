#include "bv/flow/Touch.h"

#include <algorithm>

#include "bv/core/Error.h"
#include "bv/scene/Node.h"

namespace bv {

void TouchDispatcher::addFixedPriority(const std::shared_ptr<TouchListener>& listener, int priority) {
    listener->node = nullptr;
    fixed_.push_back({listener, priority, nextOrder_++});
    std::stable_sort(fixed_.begin(), fixed_.end(), [](const Fixed& a, const Fixed& b) {
        return a.priority != b.priority ? a.priority < b.priority : a.order < b.order;
    });
}

void TouchDispatcher::remove(const std::shared_ptr<TouchListener>& listener) {
    fixed_.erase(std::remove_if(fixed_.begin(), fixed_.end(), [&](const Fixed& f) { return f.listener == listener; }),
                 fixed_.end());
}

void TouchDispatcher::cancelAll() { claims_.clear(); }

bool TouchDispatcher::accepts(const TouchListener& l) {
    if (!l.enabled) return false;
    if (l.node && (!l.node->isRunning() || l.node->isPaused())) return false;
    return true;
}

// Scene-graph listeners, topmost first: the reverse of drawing order. A
// node's children with z >= 0 are drawn after it, so they come before it here.
void TouchDispatcher::collect(Node* node, std::vector<std::shared_ptr<TouchListener>>& out) {
    const auto& order = node->drawOrder();
    // Copy the order: collecting must not depend on later tree changes.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->getLocalZOrder() >= 0) collect(*it, out);
    if (node->touchListener()) out.push_back(node->touchListener());
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->getLocalZOrder() < 0) collect(*it, out);
}

void TouchDispatcher::dispatch(Node* scene, TouchPhase phase, int id, Vec2 location) {
    if (phase == TouchPhase::Began)
        begin(scene, id, location);
    else
        deliver(phase, id, location);
}

// A touch begins: the listeners are asked in order until a swallowing one
// claims it; those that claimed it hear the rest of it.
void TouchDispatcher::begin(Node* scene, int id, Vec2 location) {
    // A touch id that begins again replaces its old claim.
    claims_.erase(id);
    // The listener list reuses its storage from touch to touch.
    std::vector<std::shared_ptr<TouchListener>> order = std::move(scratch_);
    order.clear();
    for (const auto& f : fixed_)
        if (f.priority < 0) order.push_back(f.listener);
    if (scene) collect(scene, order);
    for (const auto& f : fixed_)
        if (f.priority > 0) order.push_back(f.listener);

    Claim claim{location, {}};
    Touch t{id, location, location};
    for (auto& l : order) {
        if (!accepts(*l) || !l->onBegan) continue;
        bool claimed = false;
        guarded([&] { claimed = l->onBegan(t); });
        if (claimed) {
            claim.listeners.push_back(l);
            if (l->swallow) break;
        }
    }
    if (!claim.listeners.empty()) claims_[id] = std::move(claim);
    order.clear();
    scratch_ = std::move(order);
}

// A move, end or cancellation of a claimed touch, to the listeners that
// claimed it; an end or cancellation ends the claim.
void TouchDispatcher::deliver(TouchPhase phase, int id, Vec2 location) {
    auto it = claims_.find(id);
    if (it == claims_.end()) return;
    Touch t{id, location, it->second.start};
    // A listener may end or start claims; walk a copy kept in reused storage.
    std::vector<std::weak_ptr<TouchListener>> listeners = std::move(claimScratch_);
    listeners.assign(it->second.listeners.begin(), it->second.listeners.end());
    if (phase != TouchPhase::Moved) claims_.erase(it);
    for (auto& w : listeners) {
        auto l = w.lock();
        if (!l) continue;
        // A listener whose node left the scene or was paused hears no more.
        if (l->node && (!l->node->isRunning() || l->node->isPaused())) continue;
        guarded([&] {
            switch (phase) {
                case TouchPhase::Moved:
                    if (l->onMoved) l->onMoved(t);
                    break;
                case TouchPhase::Ended:
                    if (l->onEnded) l->onEnded(t);
                    break;
                case TouchPhase::Cancelled:
                    if (l->onCancelled) l->onCancelled(t);
                    break;
                case TouchPhase::Began:
                    break;
            }
        });
    }
    listeners.clear();
    claimScratch_ = std::move(listeners);
}

}  // namespace bv
