#pragma once
// A texture on a renderer that drawing can go into; its pixels are read back
// through that renderer. Engine-internal.
#include <cstdint>
#include <string>

#include "bv/core/Geometry.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace bv {

class RenderTarget {
public:
    // Of the given pixel size; empty (no texture, no size) when the renderer
    // cannot make one.
    RenderTarget(SDL_Renderer* renderer, int width, int height);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // Null once the renderer is lost (render/TextureCache.h).
    SDL_Renderer* renderer() const { return lost() ? nullptr : renderer_; }
    SDL_Texture* texture() const { return lost() ? nullptr : texture_; }
    // A copy of the pixels for the caller to free with SDL_FreeSurface; null
    // when they cannot be read.
    SDL_Surface* readPixels() const;

private:
    bool lost() const;
    SDL_Renderer* renderer_;
    SDL_Texture* texture_ = nullptr;
    int width_ = 0, height_ = 0;
    uint64_t generation_;
};

}  // namespace bv
