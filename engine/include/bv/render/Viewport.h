#pragma once
// Where the logical screen (the design) lands in a window, and back: the
// renderer draws through fitDesign, and a backend maps the window system's
// pointer positions into design units through windowToDesign, so that a
// touch lands on what is drawn under it.
#include "bv/core/Geometry.h"

namespace bv {

// Where the logical screen lands on a picture of pixelW x pixelH: uniform
// scale by the smaller factor, centred, strips on the two other sides.
struct Viewport {
    double scale = 1;
    double offsetX = 0, offsetY = 0;  // pixels, from the top-left corner
    int pixelW = 0, pixelH = 0;
};
Viewport fitDesign(Size design, int pixelW, int pixelH);

// A point of a window (in the window system's points, y down) in design
// units (y up). On a high-density display the drawable has more pixels than
// the window has points. Points outside the window map on, past the design's
// edges.
Vec2 windowToDesign(Vec2 windowPoint, Size windowPoints, Size drawablePixels, Size design);

}  // namespace bv
