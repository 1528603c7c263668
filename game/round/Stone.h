#pragma once
// The player's ball: a sprite that moves up and down under an acceleration.
#include <memory>
#include <string>

#include "bv/scene/Sprite.h"

namespace bv {

class Stone : public Sprite {
public:
    static std::shared_ptr<Stone> create(const std::string& file);
    Vec2 p_acc;  // acceleration, units/s²
    Vec2 p;      // velocity, units/s
    // A semi-implicit Euler step: velocity first, then position with the new velocity.
    void onUpdate(double dt);
};

}  // namespace bv
