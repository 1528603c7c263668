/*
 * Serves a picture's pixels and textures from one of two backings. A picture built from a Bitmap
 * has a TextureCache over it; one built from a RenderTarget has neither, so each call tests
 * target_ first and only then touches bitmap_ or textures_. Width and height are copied once, at
 * construction.
 */
#include "bv/render/Image.h"

#include <SDL_image.h>

#include "render/Bitmap.h"
#include "render/ImageTextures.h"
#include "render/RenderTarget.h"
#include "render/TextureCache.h"

namespace bv {

// The cache is built from *bitmap_, so bitmap_ must be initialised before textures_.
Image::Image(std::unique_ptr<Bitmap> bitmap)
    : bitmap_(std::move(bitmap)), textures_(std::make_unique<TextureCache>(*bitmap_)) {
    width_ = bitmap_->width();
    height_ = bitmap_->height();
}

Image::Image(std::unique_ptr<RenderTarget> target) : target_(std::move(target)) {
    width_ = target_->width();
    height_ = target_->height();
}

Image::~Image() = default;

ImagePtr ImageTextures::fromSurface(SDL_Surface* surface) {
    return std::make_shared<Image>(std::make_unique<Bitmap>(surface));
}

ImagePtr ImageTextures::target(SDL_Renderer* renderer, int width, int height) {
    return std::make_shared<Image>(std::make_unique<RenderTarget>(renderer, width, height));
}

SDL_Texture* ImageTextures::texture(Image& image, SDL_Renderer* renderer) {
    // A target's texture works only on the renderer that made it; any other gets null, as does the
    // same one once it is lost.
    if (image.target_) return renderer == image.target_->renderer() ? image.target_->texture() : nullptr;
    return image.textures_->texture(renderer);
}

SDL_Texture* ImageTextures::tinted(Image& image, SDL_Renderer* renderer, Color3B tint) {
    return image.target_ ? nullptr : image.textures_->tinted(renderer, tint);
}

SDL_Texture* ImageTextures::scaled(Image& image, SDL_Renderer* renderer, int w, int h, Color3B tint) {
    return image.target_ ? nullptr : image.textures_->scaled(renderer, w, h, tint);
}

bool ImageTextures::hasScaled(Image& image, SDL_Renderer* renderer, int w, int h, Color3B tint) {
    return !image.target_ && image.textures_->hasScaled(renderer, w, h, tint);
}

// On a target each call reads back the whole texture for one pixel, which is costly in a loop.
Color4B Image::pixel(int x, int y) {
    if (!target_) return bitmap_->pixel(x, y);
    SDL_Surface* s = target_->readPixels();
    const Color4B c = surfacePixel(s, x, y);
    if (s) SDL_FreeSurface(s);
    return c;
}

SDL_Surface* ImageTextures::copyPixels(Image& image) {
    return image.target_ ? image.target_->readPixels() : image.bitmap_->copy();
}

bool Image::savePNG(const std::string& path) {
    if (!target_) return bitmap_->savePNG(path);
    SDL_Surface* s = target_->readPixels();
    if (!s) return false;
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace bv
