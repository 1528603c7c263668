/*
 * Makes scenes that take the engine's design size as their content size when an engine is current.
 */
#include "platform/Scene.h"

#include "platform/Engine.h"

namespace bv {

Scene::Scene() {
    if (Engine::hasCurrent()) setContentSize(engine().designSize());
}

std::shared_ptr<Scene> Scene::create() { return std::make_shared<Scene>(); }

}  // namespace bv
