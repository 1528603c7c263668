#include "bv/scene/Node.h"

#include <algorithm>

#include "bv/core/Error.h"
#include "bv/core/Log.h"
#include "bv/flow/Action.h"
#include "bv/flow/Touch.h"

namespace bv {

namespace {
uint64_t g_arrival = 0;
}

Node::Node() = default;

Node::~Node() {
    for (auto& c : children_) c->parent_ = nullptr;
    if (touchListener_) touchListener_->node = nullptr;
}

std::shared_ptr<Node> Node::create() { return std::make_shared<Node>(); }

void Node::addChild(const NodePtr& child) { addChild(child, child->z_, child->tag_); }
void Node::addChild(const NodePtr& child, int z) { addChild(child, z, child->tag_); }

void Node::addChild(const NodePtr& child, int z, int tag) {
    if (!child) raiseError("Node::addChild - child is null");
    if (child->parent_) raiseError("Node::addChild - child already has a parent");
    if (child.get() == this) raiseError("Node::addChild - a node cannot be its own child");
    child->parent_ = this;
    child->z_ = z;
    child->tag_ = tag;
    child->arrival_ = ++g_arrival;
    children_.push_back(child);
    drawOrderDirty_ = true;
    if (running_) child->onEnter();
}

void Node::removeChild(Node* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](const NodePtr& c) { return c.get() == child; });
    if (it == children_.end()) return;
    NodePtr keep = *it;  // alive until we are done with it
    children_.erase(it);
    drawOrderDirty_ = true;
    if (keep->running_) keep->onExit();
    keep->cleanup();
    keep->parent_ = nullptr;
}

void Node::removeFromParent() {
    if (parent_) parent_->removeChild(this);
}

Node* Node::getChildByTag(int tag) const {
    for (const auto& c : children_)
        if (c->tag_ == tag) return c.get();
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (const auto& c : children_)
        if (c->name_ == name) return c.get();
    return nullptr;
}

void Node::setLocalZOrder(int z) {
    z_ = z;
    if (parent_) parent_->drawOrderDirty_ = true;
}

Rect Node::getBoundingBox() const {
    const Affine t = nodeToParentTransform();
    Vec2 a = t.apply({0, 0}), b = t.apply({contentSize_.width, contentSize_.height});
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

Affine Node::placedTransform(Vec2 position, double scaleX, double scaleY) const {
    const Vec2 ap{anchor_.x * contentSize_.width, anchor_.y * contentSize_.height};
    // The anchor sits at the position (or, ignoring it, the corner does) and
    // scaling happens about the anchor.
    const Vec2 pivot = ignoreAnchorForPosition_ ? position + ap : position;
    return Affine{scaleX, scaleY, pivot.x - scaleX * ap.x, pivot.y - scaleY * ap.y};
}

Affine Node::nodeToParentTransform() const { return placedTransform(position_, scaleX_, scaleY_); }

Affine Node::restingNodeToParentTransform() const {
    Placement p{position_, scaleX_, scaleY_};
    for (const auto& a : actions_)
        if (!a->isDone()) a->settle(p, true);
    return placedTransform(p.position, p.scaleX, p.scaleY);
}

Affine Node::restingNodeToWorldTransform() const {
    Affine t = restingNodeToParentTransform();
    for (const Node* p = parent_; p; p = p->parent_) t = p->restingNodeToParentTransform() * t;
    return t;
}

Affine Node::nodeToWorldTransform() const {
    Affine t = nodeToParentTransform();
    for (const Node* p = parent_; p; p = p->parent_) t = p->nodeToParentTransform() * t;
    return t;
}

Action* Node::runAction(const ActionPtr& action) {
    if (!action) raiseError("Node::runAction - action is null");
    action->start(this);
    actions_.push_back(action);
    return action.get();
}

void Node::stopAllActions() {
    for (auto& a : actions_) a->stop();
    actions_.clear();
    ++actionsGeneration_;
}

void Node::schedule(std::function<void(double)> fn, double interval, const std::string& key) {
    timers_.cancelKey(key);
    timers_.add(std::move(fn), interval, key);
}

void Node::unschedule(const std::string& key) { timers_.cancelKey(key); }

void Node::unscheduleAll() { timers_.cancelAll(); }

void Node::stepActionsAndTimers(double dt) {
    NodePtr self = shared_from_this();
    // An action counts time from the frame after both its start and its
    // node's entry: nothing is credited with time from before it was shown.
    const uint64_t now = frameClock();
    const bool enteredNow = enteredFrame_ >= now;
    const size_t n = actions_.size();
    const uint64_t gen = actionsGeneration_;
    for (size_t i = 0; i < n && i < actions_.size(); ++i) {
        ActionPtr a = actions_[i];
        if (a->isDone() || enteredNow || a->startFrame() >= now) continue;
        a->advance(dt);
        if (actionsGeneration_ != gen) break;  // stopped from inside a callback
    }
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [](const ActionPtr& a) { return a->isDone(); }),
                   actions_.end());

    timers_.tick(dt, [this] { return paused_; });
}

double Node::untilOwnChange() const {
    double soonest = timers_.untilNextFiring();
    for (const auto& a : actions_)
        if (!a->isDone()) soonest = std::min(soonest, a->untilChange());
    return soonest;
}

void Node::pauseTree() {
    pause();
    for (const auto& c : children_) c->pauseTree();
}

void Node::resumeTree() {
    resume();
    for (const auto& c : children_) c->resumeTree();
}

void Node::setTouchListener(std::shared_ptr<TouchListener> listener) {
    if (touchListener_) touchListener_->node = nullptr;
    touchListener_ = std::move(listener);
    if (touchListener_) touchListener_->node = this;
}

void Node::onEnter() {
    running_ = true;
    enteredFrame_ = frameClock();
    // Copy: onEnter of a child may change the tree.
    auto kids = children_;
    for (auto& c : kids)
        if (c->parent_ == this && !c->running_) c->onEnter();
}

void Node::onExit() {
    running_ = false;
    auto kids = children_;
    for (auto& c : kids)
        if (c->running_) c->onExit();
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAll();
    for (auto& c : children_) c->cleanup();
}

const std::vector<Node*>& Node::drawOrder() {
    if (drawOrderDirty_ || drawOrder_.size() != children_.size()) {
        drawOrder_.clear();
        for (auto& c : children_) drawOrder_.push_back(c.get());
        std::stable_sort(drawOrder_.begin(), drawOrder_.end(), [](const Node* a, const Node* b) {
            return a->z_ != b->z_ ? a->z_ < b->z_ : a->arrival_ < b->arrival_;
        });
        drawOrderDirty_ = false;
    }
    return drawOrder_;
}

void Node::draw(RenderContext&, const Affine&) {}

}  // namespace bv
