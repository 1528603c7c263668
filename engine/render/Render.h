#pragma once
// Drawing the scene graph through an SDL renderer (a window's, or a software
// renderer over a surface). Engine-internal: the game never includes this.
#include <SDL.h>

#include <vector>

#include "bv/core/Geometry.h"
#include "bv/render/Viewport.h"

namespace bv {

class Image;
class Node;

// One drawing operation of a frame, as it reaches the renderer.
struct DrawCommand {
    Image* image = nullptr;  // null: an opaque or blended colour fill
    uint64_t imageSerial = 0;
    SDL_FRect dst{};
    SDL_RendererFlip flip = SDL_FLIP_NONE;
    Color3B color{255, 255, 255};  // tint of an image, colour of a fill
    Uint8 alpha = 255;
    bool sameAs(const DrawCommand& o) const {
        return imageSerial == o.imageSerial && dst.x == o.dst.x && dst.y == o.dst.y && dst.w == o.dst.w &&
               dst.h == o.dst.h && flip == o.flip && color == o.color && alpha == o.alpha;
    }
};

// What the last frame drew, so that a frame that would draw exactly the same
// is not drawn (nor shown) again: a still screen then costs next to nothing.
struct FrameMemory {
    std::vector<DrawCommand> last, next;
    Viewport viewport;
    bool valid = false;  // false: the next frame is drawn whatever it holds
    // The target keeps the last frame's pixels until the next is drawn (SDL's
    // software renderer in a window's surface): a frame then redraws only
    // the areas where it differs from the last.
    bool redrawChangesOnly = false;
    std::vector<SDL_Rect> changed;  // the areas a frame redraws (kept for its room)
    bool wholeFrame = true;         // the last frame was drawn whole
};

class RenderContext {
public:
    // With a memory, drawing is recorded there instead of done at once; a
    // window's frames, which are recorded, draw pre-scaled copies of pictures
    // on the software renderer.
    RenderContext(SDL_Renderer* r, const Viewport& vp, Size design, std::vector<DrawCommand>* record = nullptr);
    // Does one recorded operation.
    void execute(const DrawCommand& c);
    // Limits what execute draws to an area inside the logical screen (null:
    // the whole logical screen).
    void limitTo(const SDL_Rect* area);
    // False for a picture that would be scaled as it is drawn until its
    // pre-scaled copy is made after a few frames: a frame drawn redraws it,
    // as a whole frame would, so that it changes to the copy as it would.
    bool settled(const DrawCommand& c) const;
    // The logical screen in pixels, which nothing is drawn outside of.
    const SDL_Rect& screenClip() const { return clip_; }
    // Whether the renderer is SDL's software one.
    bool software() const { return software_; }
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
    std::vector<DrawCommand>* record_;
    bool prescale_;  // a window's frames (those recorded) use pre-scaled copies
    bool software_ = false;
    Viewport vp_;
    Size design_;
    SDL_Rect clip_;
    SDL_Rect drawClip_;  // clip_, or the part of it being redrawn
};

// The pixels the logical screen covers; the strips lie outside.
SDL_Rect designPixelRect(const Viewport& vp, Size design);

// True when an opaque colour layer near the root (the root, a child or a
// grandchild, visible, not mirrored) covers the logical screen, all but a
// band of two pixels at its edges, so that clearing under it would be wasted.
bool coversDesignOpaquely(Node& root, const Viewport& vp, Size design);

// Clears the strips (all of the target, unless the scene covers the logical
// screen opaquely) to black and draws the tree rooted at root, then the
// keyboard's focus ring around focusRing (design units) when there is one.
// Given a memory, a frame that would draw just what the last one drew is
// skipped; the answer says whether anything was drawn.
bool renderTree(SDL_Renderer* r, Node& root, const Viewport& vp, Size design, FrameMemory* memory = nullptr,
                const Rect* focusRing = nullptr);

// The focus ring's look: a white band outside a dark one, around the box.
constexpr Color3B kFocusRingOuter{255, 255, 255};
constexpr Color3B kFocusRingInner{40, 36, 72};
constexpr double kFocusRingGap = 4, kFocusRingInnerWidth = 3, kFocusRingOuterWidth = 4;

}  // namespace bv
