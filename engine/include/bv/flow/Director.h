#pragma once
// The running scene and scene replacement. A replacement asked for now takes
// effect at the start of the next frame: the old scene is left (its actions
// end) and the new one entered. Until then isReplacing() answers true.
#include <memory>
#include <vector>

#include "bv/core/Geometry.h"

namespace bv {

class Node;
class Scene;
class TouchDispatcher;
using NodePtr = std::shared_ptr<Node>;

class Director {
public:
    // The touches in progress are cancelled at each scene change, in the
    // dispatcher given here (none: nothing to cancel).
    explicit Director(TouchDispatcher* touches = nullptr) : touches_(touches) {}
    ~Director();
    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;
    // The logical screen, in design units: a scene handed over takes it as
    // its content size.
    void setDesignSize(Size s) { design_ = s; }
    Size designSize() const { return design_; }
    // The first scene; it becomes the running scene at the next frame start.
    void runWithScene(std::shared_ptr<Scene> scene) { replaceScene(std::move(scene)); }
    void replaceScene(std::shared_ptr<Scene> scene);
    Scene* getRunningScene() const { return running_.get(); }
    std::shared_ptr<Scene> runningScenePtr() const { return running_; }
    bool isReplacing() const { return next_ != nullptr; }
    // Frame start: swaps in a pending scene.
    void applyPendingScene();
    // Advances the actions and node timers of the running scene.
    void stepActions(double dt);
    // Seconds before the running scene's actions or node timers change
    // anything (0 with a replacement pending, infinity when nothing will).
    double untilSceneChange() const;
    // Leaves the running scene for good (shutdown).
    void end();

private:
    TouchDispatcher* touches_;
    Size design_;
    std::shared_ptr<Scene> running_;
    std::shared_ptr<Scene> next_;
    std::vector<NodePtr> scratch_;
};

}  // namespace bv
