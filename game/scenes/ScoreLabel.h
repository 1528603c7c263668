#pragma once
#include <cstdint>

#include "bv/core/Geometry.h"

namespace bv {
class Node;
// A score number on a score plate of the menu panel: bold, black, scale 0.7,
// its bottom-right corner on the position, so the number grows to the left.
void addScoreLabel(Node* plate, int64_t value, Vec2 position);
}  // namespace bv
