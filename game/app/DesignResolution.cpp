/*
 * Picks the logical screen by exact matches and leaves everything else to the tall one, so an
 * iphone 1136 pixels high and an unknown model both get 640 x 1136.
 */
#include "app/DesignResolution.h"

namespace bv {

Size chooseDesignResolution(Size screenPixels, const std::string& deviceModel) {
    Size design = kTallDesign;
    if (deviceModel == "ipad")
        design = {768, 1024};
    else if (deviceModel == "iphone" && screenPixels.height == 960)
        design = {640, 960};
    else if (deviceModel == "android")
        design = kTallDesign;
    return design;
}

DesignShape designShapeOf(double h) {
    if (h == 960 || h == 1920) return DesignShape::Iphone960;
    if (h == 1024 || h == 2048) return DesignShape::Ipad;
    return DesignShape::Tall;
}

}  // namespace bv
