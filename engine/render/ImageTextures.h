#pragma once
// What the renderer needs of an Image: its textures on a renderer and its
// pixels as an SDL surface. Engine-internal; the game sees Image without SDL.
#include <SDL.h>

#include <memory>

#include "bv/core/Geometry.h"
#include "bv/render/Image.h"

namespace bv {

struct ImageTextures {
    // A picture of the surface, which it takes ownership of (converted to
    // 32-bit RGBA).
    static ImagePtr fromSurface(SDL_Surface* surface);
    // A render target of the given pixel size on the given renderer.
    static ImagePtr target(SDL_Renderer* renderer, int width, int height);

    // The texture for this renderer (created on first use).
    static SDL_Texture* texture(Image& image, SDL_Renderer* renderer);
    // A texture with the tint already multiplied in, for renderers whose
    // colour modulation is slow (the software one). Not for render targets.
    static SDL_Texture* tinted(Image& image, SDL_Renderer* renderer, Color3B tint);
    // A copy scaled to w x h pixels with the tint multiplied in, for the
    // software renderer, which otherwise scales (into a fresh buffer) at every
    // draw. Null until the same size has been asked for a few times: a
    // picture whose size is animated keeps being scaled as it is drawn.
    static SDL_Texture* scaled(Image& image, SDL_Renderer* renderer, int w, int h, Color3B tint);
    // Whether that copy has been made, without asking for it.
    static bool hasScaled(Image& image, SDL_Renderer* renderer, int w, int h, Color3B tint);
    // A copy of the pixels (read back from the renderer for a target), for
    // the caller to free with SDL_FreeSurface; null when they cannot be read.
    static SDL_Surface* copyPixels(Image& image);
};

}  // namespace bv
