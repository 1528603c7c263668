#include "bv/scene/Scene.h"

namespace bv {

Scene::Scene() = default;

std::shared_ptr<Scene> Scene::create() { return std::make_shared<Scene>(); }

}  // namespace bv
