/*
 * Owns one texture that can be drawn into, tied to the renderer generation current when it was
 * made. Once that generation has passed, the texture is neither handed out, read nor destroyed.
 */
#include "render/RenderTarget.h"

#include "render/Bitmap.h"
#include "render/TextureCache.h"

namespace bv {

RenderTarget::RenderTarget(SDL_Renderer* renderer, int width, int height)
    : renderer_(renderer), generation_(rendererGeneration()) {
    // Leaving early keeps the size at 0 x 0, which is how RenderTexture::create detects failure.
    if (!renderer || width <= 0 || height <= 0) return;
    texture_ = SDL_CreateTexture(renderer, kPixelFormat, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!texture_) return;
    width_ = width;
    height_ = height;
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
}

RenderTarget::~RenderTarget() {
    // SDL frees a renderer's textures along with it, so destroying one afterwards would touch
    // freed memory.
    if (texture_ && !lost()) SDL_DestroyTexture(texture_);
}

bool RenderTarget::lost() const { return generation_ != rendererGeneration(); }

SDL_Surface* RenderTarget::readPixels() const {
    if (!texture_ || lost()) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, kPixelFormat);
    if (!s) return nullptr;
    SDL_Texture* old = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, texture_);
    const int rc = SDL_RenderReadPixels(renderer_, nullptr, kPixelFormat, s->pixels, s->pitch);
    // Restored before rc is tested, so a failed read also leaves the caller's target in place.
    SDL_SetRenderTarget(renderer_, old);
    if (rc != 0) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    return s;
}

}  // namespace bv
