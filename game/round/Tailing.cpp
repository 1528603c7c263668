/*
 * Creates a trail segment and steps its fade and fall on each update.
 */
#include "round/Tailing.h"

namespace bv {

std::shared_ptr<Tailing> Tailing::create(const std::string& file) { return createAs<Tailing>(file); }

void Tailing::onUpdate(double dt) {
    // A full 255 is used up in one second; the clamp stops a long step from going negative.
    op -= 255 * dt;
    if (op < 0) op = 0;
    setOpacity(op);
    p = p + p_acc * dt;
    setPosition(getPosition() + p * dt);
}

}  // namespace bv
