#pragma once
// Drawing the scene graph through an SDL renderer (a window's, or a software
// renderer over a surface). Engine-internal: the game never includes this.
#include <SDL.h>

#include "platform/Geometry.h"

namespace bv {

class Image;
class Node;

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
// the window has points.
Vec2 windowToDesign(Vec2 windowPoint, Size windowPoints, Size drawablePixels, Size design);

class RenderContext {
public:
    RenderContext(SDL_Renderer* r, const Viewport& vp, Size design);
    SDL_Renderer* renderer() const { return r_; }
    const Viewport& viewport() const { return vp_; }
    // Draws an image over the node's content rectangle (0,0)-(w,h) mapped by
    // toWorld into design units.
    void drawImage(Image& image, const Affine& toWorld, Size content, Color3B tint, double opacity);
    void fillRect(const Affine& toWorld, Size content, Color3B color, double opacity);
    // Pixel scale of the current target: labels render their text at it.
    double pixelScale() const { return vp_.scale; }

private:
    bool toPixels(const Affine& toWorld, Size content, SDL_FRect& out, SDL_RendererFlip& flip) const;
    SDL_Renderer* r_;
    bool software_ = false;
    Viewport vp_;
    Size design_;
    SDL_Rect clip_;
};

// Clears the current target to black and draws the tree rooted at root.
void renderTree(SDL_Renderer* r, Node& root, const Viewport& vp, Size design);

}  // namespace bv
