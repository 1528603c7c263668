#pragma once
// Solid layers placed in the design, for the tests that read pixels.
#include <memory>

#include "bv/scene/LayerColor.h"

namespace bv::test {

// A w x h layer of colour c with its lower-left corner at (x, y).
inline std::shared_ptr<LayerColor> layerAt(Color4B c, double x, double y, double w, double h) {
    auto l = LayerColor::create(c, w, h);
    l->setPosition(x, y);
    return l;
}

}  // namespace bv::test
