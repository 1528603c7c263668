#pragma once
// One segment of the ball's trail. Before the crash it only shrinks and
// scrolls; in the burst it falls and fades.
#include <memory>
#include <string>

#include "bv/scene/Sprite.h"

namespace bv {

class Tailing : public Sprite {
public:
    static std::shared_ptr<Tailing> create(const std::string& file);
    Vec2 p_acc{0, -800};  // gravity of the burst, units/s²
    Vec2 p;               // burst velocity, units/s, set when laid
    double op = 255;      // opacity during the burst
    void onUpdate(double dt);
};

}  // namespace bv
