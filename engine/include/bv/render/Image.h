#pragma once
// What a sprite shows: a decoded picture (loaded from an image file, or
// rendered text) with its textures, or the target of off-screen rendering.
// The picture is uploaded to the renderer lazily.
#include <cstdint>
#include <memory>
#include <string>

#include "bv/core/Geometry.h"

namespace bv {

class Bitmap;
class RenderTarget;
class TextureCache;
struct ImageTextures;

// What the renderer needs of it (its textures, its pixels as a surface) is
// engine-private: render/ImageTextures.h.
class Image {
public:
    // A decoded picture (render/Bitmap.h), or a render target
    // (render/RenderTarget.h).
    explicit Image(std::unique_ptr<Bitmap> bitmap);
    explicit Image(std::unique_ptr<RenderTarget> target);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    bool isTarget() const { return target_ != nullptr; }
    // Unique to this picture for the whole run, unlike its address, which a
    // later picture may reuse.
    uint64_t serial() const { return serial_; }

    // Pixel read-back (surfaces directly, targets through the renderer).
    Color4B pixel(int x, int y);
    // Saves as PNG. Returns false when the file could not be written.
    bool savePNG(const std::string& path);

private:
    friend struct ImageTextures;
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
