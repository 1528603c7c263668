#include "bv/render/Image.h"

#include <SDL_image.h>

#include "render/Bitmap.h"
#include "render/RenderTarget.h"
#include "render/TextureCache.h"

namespace bv {

Image::Image(SDL_Surface* surface)
    : bitmap_(std::make_unique<Bitmap>(surface)), textures_(std::make_unique<TextureCache>(*bitmap_)) {
    width_ = bitmap_->width();
    height_ = bitmap_->height();
}

Image::Image(SDL_Renderer* renderer, int width, int height)
    : target_(std::make_unique<RenderTarget>(renderer, width, height)) {
    width_ = target_->width();
    height_ = target_->height();
}

Image::~Image() = default;

SDL_Texture* Image::texture(SDL_Renderer* renderer) {
    if (target_) return renderer == target_->renderer() ? target_->texture() : nullptr;
    return textures_->texture(renderer);
}

SDL_Texture* Image::tintedTexture(SDL_Renderer* renderer, Color3B tint) {
    return target_ ? nullptr : textures_->tinted(renderer, tint);
}

SDL_Texture* Image::scaledTexture(SDL_Renderer* renderer, int w, int h, Color3B tint) {
    return target_ ? nullptr : textures_->scaled(renderer, w, h, tint);
}

Color4B Image::pixel(int x, int y) {
    if (!target_) return bitmap_->pixel(x, y);
    SDL_Surface* s = target_->readPixels();
    const Color4B c = surfacePixel(s, x, y);
    if (s) SDL_FreeSurface(s);
    return c;
}

SDL_Surface* Image::copyPixels() { return target_ ? target_->readPixels() : bitmap_->copy(); }

bool Image::savePNG(const std::string& path) {
    if (!target_) return bitmap_->savePNG(path);
    SDL_Surface* s = target_->readPixels();
    if (!s) return false;
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace bv
