#pragma once
// The root of what the screen shows; the director runs one at a time.
#include <memory>

#include "bv/scene/Node.h"

namespace bv {

// Its content size is the logical screen.
class Scene : public Node {
public:
    Scene();
    static std::shared_ptr<Scene> create();
};

}  // namespace bv
