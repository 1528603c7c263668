#pragma once
// The scene graph's node: children in insertion order, drawn by z-order (ties
// in insertion order), with its own actions, timers and touch listener.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bv/core/Geometry.h"
#include "bv/flow/TimerList.h"

namespace bv {

class Action;
class Node;
class RenderContext;
struct TouchListener;

using NodePtr = std::shared_ptr<Node>;
using ActionPtr = std::shared_ptr<Action>;

class Node : public std::enable_shared_from_this<Node> {
public:
    static constexpr int kInvalidTag = -1;

    Node();
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    static std::shared_ptr<Node> create();

    // ---- tree
    void addChild(const NodePtr& child);  // at the child's own z-order
    void addChild(const NodePtr& child, int z);
    void addChild(const NodePtr& child, int z, int tag);
    // Removing a node ends its actions and timers (and those of its subtree).
    void removeChild(Node* child);
    void removeFromParent();
    Node* getParent() const { return parent_; }
    const std::vector<NodePtr>& getChildren() const { return children_; }
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;

    // ---- properties
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    int getLocalZOrder() const { return z_; }
    void setLocalZOrder(int z);

    Vec2 getPosition() const { return position_; }
    void setPosition(Vec2 p) { position_ = p; }
    void setPosition(double x, double y) { position_ = {x, y}; }
    double getPositionX() const { return position_.x; }
    double getPositionY() const { return position_.y; }
    void setPositionX(double x) { position_.x = x; }
    void setPositionY(double y) { position_.y = y; }

    // Anchor in fractions of the content size; the position is where the
    // anchor sits in the parent, and scaling happens about it.
    Vec2 getAnchorPoint() const { return anchor_; }
    void setAnchorPoint(Vec2 a) { anchor_ = a; }
    // When set, the position is that of the node's lower-left corner while
    // scaling still happens about the anchor (how solid-colour layers behave).
    void setIgnoreAnchorPointForPosition(bool ignore) { ignoreAnchorForPosition_ = ignore; }

    double getScaleX() const { return scaleX_; }
    double getScaleY() const { return scaleY_; }
    void setScale(double s) { scaleX_ = scaleY_ = s; }
    void setScale(double sx, double sy) {
        scaleX_ = sx;
        scaleY_ = sy;
    }

    bool isVisible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    // Tint: multiplies the node's colours.
    Color3B getColor() const { return color_; }
    void setColor(Color3B c) { color_ = c; }
    // 0 (transparent) to 255 (opaque); applies to this node alone.
    double getOpacity() const { return opacity_; }
    void setOpacity(double o) { opacity_ = o < 0 ? 0 : (o > 255 ? 255 : o); }

    Size getContentSize() const { return contentSize_; }
    virtual void setContentSize(Size s) { contentSize_ = s; }
    // The node's content rectangle in its parent's space.
    Rect getBoundingBox() const;

    // ---- coordinates
    Affine nodeToParentTransform() const;
    Affine nodeToWorldTransform() const;
    // The transform once the running moves and scales of the node and its
    // ancestors have ended: where the node comes to rest.
    Affine restingNodeToWorldTransform() const;
    Vec2 convertToWorldSpace(Vec2 local) const { return nodeToWorldTransform().apply(local); }
    Vec2 convertToNodeSpace(Vec2 world) const { return nodeToWorldTransform().inverse().apply(world); }
    // Whether a point in world space falls on the node's own rectangle
    // (its content size in its own space, edges included).
    bool containsWorldPoint(Vec2 world) const {
        return Rect(0, 0, contentSize_.width, contentSize_.height).contains(convertToNodeSpace(world));
    }

    // ---- actions (real time, paused with the node, ended with it)
    Action* runAction(const ActionPtr& action);
    void stopAllActions();
    size_t getNumberOfRunningActions() const { return actions_.size(); }

    // ---- the node's own timers (interval 0: every frame)
    void schedule(std::function<void(double)> fn, double interval, const std::string& key);
    void unschedule(const std::string& key);
    void unscheduleAll();

    // ---- pausing one node: its actions, its timers and its touches
    void pause() { paused_ = true; }
    void resume() { paused_ = false; }
    bool isPaused() const { return paused_; }
    // The same for this node and every node below it (a node paused on its
    // own is resumed with the rest).
    void pauseTree();
    void resumeTree();

    // ---- touch: a listener tied to this node, dispatched in drawing order
    void setTouchListener(std::shared_ptr<TouchListener> listener);
    const std::shared_ptr<TouchListener>& touchListener() const { return touchListener_; }

    // ---- lifecycle
    bool isRunning() const { return running_; }
    virtual void onEnter();
    virtual void onExit();
    // Ends actions and timers of the whole subtree.
    void cleanup();

    // ---- engine internals
    void stepActionsAndTimers(double dt);
    bool hasActionsOrTimers() const { return !actions_.empty() || !timers_.empty(); }
    // Seconds before this node's actions or timers change anything: until
    // the soonest of its actions moves it (a delay waits) or its next timer
    // fires (infinity: none of either).
    double untilOwnChange() const;
    // Children sorted by (z, insertion order).
    const std::vector<Node*>& drawOrder();
    virtual void draw(RenderContext& ctx, const Affine& toWorld);

protected:
    Size contentSize_;

private:
    Affine placedTransform(Vec2 position, double scaleX, double scaleY) const;
    Affine restingNodeToParentTransform() const;

    Node* parent_ = nullptr;
    std::vector<NodePtr> children_;
    std::vector<Node*> drawOrder_;
    bool drawOrderDirty_ = true;
    uint64_t arrival_ = 0;
    int tag_ = kInvalidTag;
    int z_ = 0;
    std::string name_;
    Vec2 position_;
    Vec2 anchor_;
    bool ignoreAnchorForPosition_ = false;
    double scaleX_ = 1, scaleY_ = 1;
    bool visible_ = true;
    Color3B color_;
    double opacity_ = 255;
    bool paused_ = false;
    bool running_ = false;
    uint64_t enteredFrame_ = 0;
    std::vector<ActionPtr> actions_;
    uint64_t actionsGeneration_ = 0;
    TimerList timers_;
    std::shared_ptr<TouchListener> touchListener_;
};

}  // namespace bv
