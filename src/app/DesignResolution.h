#pragma once
#include <string>

#include "platform/Geometry.h"

namespace bv {

// The logical screen for a physical screen and a device model: 768 x 1024
// on an iPad, 640 x 960 on an iPhone whose screen is 960 pixels high, and
// 640 x 1136 everywhere else.
Size chooseDesignResolution(Size screenPixels, const std::string& deviceModel);

}  // namespace bv
