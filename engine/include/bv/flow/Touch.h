#pragma once
// Touch routing. Each touch has an id: a mouse's or a finger's takes the
// lowest that no held touch has (the first is 0), the keys' are negative. A
// listener that claims a touch on "began" receives its moves and its end.
// Fixed-priority listeners with a negative priority are asked before the
// scene graph's listeners, which are asked in drawing order, topmost first;
// positive priorities come after. A swallowing listener that claims a touch
// hides it from the listeners after it. A paused node takes no touches.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "bv/core/Geometry.h"

namespace bv {

class Node;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

struct Touch {
    int id = 0;
    Vec2 location;       // design units, origin bottom-left
    Vec2 startLocation;  // where it began
};

struct TouchListener {
    std::function<bool(const Touch&)> onBegan;  // true claims the touch
    std::function<void(const Touch&)> onMoved;
    std::function<void(const Touch&)> onEnded;
    std::function<void(const Touch&)> onCancelled;
    bool swallow = false;
    bool enabled = true;
    // Set by the dispatcher: the node it belongs to, or none for fixed priority.
    Node* node = nullptr;
};

class TouchDispatcher {
public:
    // Fixed-priority listeners belong to no node; they stay until removed.
    void addFixedPriority(const std::shared_ptr<TouchListener>& listener, int priority);
    void remove(const std::shared_ptr<TouchListener>& listener);
    // Routes one touch event of the running scene.
    void dispatch(Node* scene, TouchPhase phase, int id, Vec2 location);
    // Forgets every claim (a scene change).
    void cancelAll();

private:
    struct Fixed {
        std::shared_ptr<TouchListener> listener;
        int priority;
        uint64_t order;
    };
    struct Claim {
        Vec2 start;
        std::vector<std::weak_ptr<TouchListener>> listeners;
    };
    void begin(Node* scene, int id, Vec2 location);
    void deliver(TouchPhase phase, int id, Vec2 location);
    void collect(Node* node, std::vector<std::shared_ptr<TouchListener>>& out);
    static bool accepts(const TouchListener& l);

    std::vector<Fixed> fixed_;
    uint64_t nextOrder_ = 0;
    std::map<int, Claim> claims_;
    std::vector<std::shared_ptr<TouchListener>> scratch_;
    std::vector<std::weak_ptr<TouchListener>> claimScratch_;
};

}  // namespace bv
