#pragma once
#include <string>

#include "bv/core/Geometry.h"

namespace bv {

// The tall phone's logical screen, the one used wherever no other fits.
constexpr Size kTallDesign{640, 1136};

// The logical screen for a physical screen and a device model: 768 x 1024
// on an iPad, 640 x 960 on an iPhone whose screen is 960 pixels high, and
// the tall phone's everywhere else.
Size chooseDesignResolution(Size screenPixels, const std::string& deviceModel);

// The three shapes of the logical screen, told apart by its height (the
// doubled heights included): the tall phone, the 960-high iPhone, the iPad.
enum class DesignShape { Tall, Iphone960, Ipad };
DesignShape designShapeOf(double designHeight);

}  // namespace bv
