#pragma once
// Timed actions that belong to their node. They advance on real time (dt);
// when one frame's dt spans several steps of a sequence, each step still
// runs, in order, and the time left over carries into the next.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "bv/core/Geometry.h"

namespace bv {

class Node;

// A node's place and size: what moves and scales change.
struct Placement {
    Vec2 position;
    double scaleX = 1, scaleY = 1;
};

class Action {
public:
    virtual ~Action() = default;
    explicit Action(double duration) : duration_(duration < 0 ? 0 : duration) {}
    double duration() const { return duration_; }
    bool isDone() const { return done_; }
    Node* target() const { return target_; }
    // The frame in which the action was started (see frameClock()).
    uint64_t startFrame() const { return startFrame_; }

    // Records the target's starting values; called when the action starts.
    virtual void start(Node* target);
    // Advances by dt. Returns the part of dt that was not needed (> 0 only
    // when the action finished inside this step).
    virtual double advance(double dt);
    // Ends the action where it stands (its node stopped it).
    void stop() { done_ = true; }
    // Moves p, where its node stands now, to where this action leaves it once
    // it has run to its end; started says whether it is under way (a later
    // step of a sequence is not). Nothing is run: a callback is not called.
    virtual void settle(Placement& p, bool started) const;
    // Seconds of advancing during which the action changes nothing: what is
    // left of a delay it waits in; 0 for one that moves, scales, fades or
    // calls back at its next step.
    virtual double untilChange() const { return 0; }

protected:
    // Applies progress t in [0, 1].
    virtual void update(double /*t*/) {}
    Node* target_ = nullptr;
    double duration_;
    double elapsed_ = 0;
    bool done_ = false;
    uint64_t startFrame_ = 0;
};

// The number of the frame under way, counted by the engine at the start of
// every frame. Whatever is started during frame n, its scene's enter step
// included, first advances in frame n + 1.
uint64_t frameClock();
void advanceFrameClock();

// Time comparisons allow for the rounding of summed frame times.
constexpr double kTimeEpsilon = 1e-9;

std::shared_ptr<Action> delayTime(double seconds);
std::shared_ptr<Action> callFunc(std::function<void()> fn);
std::shared_ptr<Action> sequence(std::vector<std::shared_ptr<Action>> steps);
// Runs its actions together; it lasts as long as the longest.
std::shared_ptr<Action> spawn(std::vector<std::shared_ptr<Action>> actions);
std::shared_ptr<Action> moveBy(double seconds, Vec2 delta);
std::shared_ptr<Action> moveTo(double seconds, Vec2 to);
std::shared_ptr<Action> scaleTo(double seconds, double scale);
std::shared_ptr<Action> scaleBy(double seconds, double factor);
std::shared_ptr<Action> fadeIn(double seconds);
std::shared_ptr<Action> fadeOut(double seconds);
std::shared_ptr<Action> fadeTo(double seconds, double opacity);

}  // namespace bv
