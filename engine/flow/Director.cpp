#include "bv/flow/Director.h"

#include <algorithm>
#include <limits>

#include "bv/core/Error.h"
#include "bv/flow/Touch.h"
#include "bv/scene/Scene.h"

namespace bv {

Director::~Director() { end(); }

void Director::replaceScene(std::shared_ptr<Scene> scene) {
    if (scene) scene->setContentSize(design_);
    next_ = std::move(scene);
}

void Director::applyPendingScene() {
    if (!next_) return;
    auto incoming = std::move(next_);
    next_.reset();
    if (running_) {
        running_->onExit();
        running_->cleanup();
    }
    if (touches_) touches_->cancelAll();
    running_ = std::move(incoming);
    guarded([&] { running_->onEnter(); });
}

namespace {
void collect(const NodePtr& node, std::vector<NodePtr>& out) {
    if (node->hasActionsOrTimers()) out.push_back(node);
    for (const auto& c : node->getChildren()) collect(c, out);
}
}  // namespace

void Director::stepActions(double dt) {
    if (!running_) return;
    scratch_.clear();
    collect(running_, scratch_);
    for (auto& n : scratch_)
        if (n->isRunning() && !n->isPaused()) n->stepActionsAndTimers(dt);
    scratch_.clear();
}

namespace {
double untilChangeBelow(const Node& node) {
    double soonest =
        node.isRunning() && !node.isPaused() ? node.untilOwnChange() : std::numeric_limits<double>::infinity();
    for (const auto& c : node.getChildren()) {
        if (soonest <= 0) break;
        soonest = std::min(soonest, untilChangeBelow(*c));
    }
    return soonest;
}
}  // namespace

double Director::untilSceneChange() const {
    if (next_) return 0;
    if (!running_) return std::numeric_limits<double>::infinity();
    return untilChangeBelow(*running_);
}

void Director::end() {
    if (running_) {
        running_->onExit();
        running_->cleanup();
        running_.reset();
    }
    next_.reset();
}

}  // namespace bv
