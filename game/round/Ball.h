#pragma once
// A round obstacle of an obstacle panel.
#include <memory>
#include <string>

#include "bv/scene/Sprite.h"

namespace bv {

class Ball : public Sprite {
public:
    static std::shared_ptr<Ball> create(const std::string& file);
    int radius = 0;  // the spacing rule's radius, units
};

}  // namespace bv
