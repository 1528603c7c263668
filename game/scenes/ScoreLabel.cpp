/*
 * Writes the value, narrowed to int, as decimal text in a label added as a child of the plate, so
 * the number moves with the plate.
 */
#include "scenes/ScoreLabel.h"

#include <cstdio>

#include "bv/scene/Label.h"
#include "bv/scene/Node.h"

namespace bv {

void addScoreLabel(Node* plate, int64_t value, Vec2 position) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    auto label = Label::createWithSystemFont(text, "Arial-BoldMT", 38);
    label->setScale(0.7);
    label->setTextColor({0, 0, 0, 255});
    label->setAnchorPoint({1, 0});
    label->setPosition(position);
    plate->addChild(label, 1);
}

}  // namespace bv
