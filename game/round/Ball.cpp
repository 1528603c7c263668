/*
 * Builds a Ball from a picture file; its radius starts at 0.
 */
#include "round/Ball.h"

namespace bv {

std::shared_ptr<Ball> Ball::create(const std::string& file) { return createAs<Ball>(file); }

}  // namespace bv
