#pragma once
// What a sprite shows: a decoded picture (loaded from an image file, or
// rendered text) with its textures, or the target of off-screen rendering.
// The picture is uploaded to the renderer lazily.
#include <cstdint>
#include <memory>
#include <string>

#include "bv/core/Geometry.h"

struct SDL_Surface;
struct SDL_Texture;
struct SDL_Renderer;

namespace bv {

class Bitmap;
class RenderTarget;
class TextureCache;

class Image {
public:
    // Takes ownership of the surface (converted to 32-bit RGBA).
    explicit Image(SDL_Surface* surface);
    // A render target of the given pixel size on the given renderer.
    Image(SDL_Renderer* renderer, int width, int height);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    bool isTarget() const { return target_ != nullptr; }
    // Unique to this picture for the whole run, unlike its address, which a
    // later picture may reuse.
    uint64_t serial() const { return serial_; }

    // The texture for this renderer (created on first use).
    SDL_Texture* texture(SDL_Renderer* renderer);
    // A texture with the tint already multiplied in, for renderers whose
    // colour modulation is slow (the software one). Not for render targets.
    SDL_Texture* tintedTexture(SDL_Renderer* renderer, Color3B tint);
    // A copy scaled to w x h pixels with the tint multiplied in, for the
    // software renderer, which otherwise scales (into a fresh buffer) at every
    // draw. Null until the same size has been asked for a few times: a
    // picture whose size is animated keeps being scaled as it is drawn.
    SDL_Texture* scaledTexture(SDL_Renderer* renderer, int w, int h, Color3B tint);
    // Pixel read-back (surfaces directly, targets through the renderer).
    Color4B pixel(int x, int y);
    // Saves as PNG. Returns false when the file could not be written.
    bool savePNG(const std::string& path);
    // A copy of the pixels (read back from the renderer for a target), for
    // the caller to free with SDL_FreeSurface; null when they cannot be read.
    SDL_Surface* copyPixels();

private:
    std::unique_ptr<Bitmap> bitmap_;          // a decoded picture
    std::unique_ptr<TextureCache> textures_;  // and its textures,
    std::unique_ptr<RenderTarget> target_;    // or a render target
    int width_ = 0, height_ = 0;
    uint64_t serial_ = nextSerial();
    static uint64_t nextSerial() {
        static uint64_t n = 0;
        return ++n;
    }
};

using ImagePtr = std::shared_ptr<Image>;

}  // namespace bv
