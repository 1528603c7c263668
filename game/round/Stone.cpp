/*
 * Creates the sprite and advances its motion by dt seconds per update.
 */
#include "round/Stone.h"

namespace bv {

std::shared_ptr<Stone> Stone::create(const std::string& file) { return createAs<Stone>(file); }

void Stone::onUpdate(double dt) {
    // From rest with p_acc.y = -100, a dt of 0.1 gives p.y = -10 and a move of -1.
    p = p + p_acc * dt;
    setPosition(getPosition() + p * dt);
}

}  // namespace bv
