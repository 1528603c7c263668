#pragma once
// A decoded picture: 32-bit pixels in memory. Engine-internal.
#include <SDL.h>

#include <string>

#include "bv/core/Geometry.h"

namespace bv {

// The pixel format of every bitmap, texture and render target.
constexpr Uint32 kPixelFormat = SDL_PIXELFORMAT_ARGB8888;

class Bitmap {
public:
    // Takes ownership of the surface, converted to kPixelFormat; a surface
    // that cannot be converted gives an empty bitmap.
    explicit Bitmap(SDL_Surface* surface);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    bool empty() const { return surface_ == nullptr; }
    int width() const;
    int height() const;
    SDL_Surface* surface() const { return surface_; }
    // Transparent black outside the bitmap.
    Color4B pixel(int x, int y) const;
    // A copy for the caller to free with SDL_FreeSurface; null when empty.
    SDL_Surface* copy() const;
    // Saves as PNG. Returns false when the file could not be written.
    bool savePNG(const std::string& path) const;

private:
    SDL_Surface* surface_ = nullptr;
};

// The pixel at (x, y) of a surface in kPixelFormat; transparent black
// outside it or when there is none.
Color4B surfacePixel(SDL_Surface* s, int x, int y);

// The bytes of a PNG file of the surface; empty when it cannot be encoded.
// Touches nothing but the surface, so it may run on any thread.
std::string encodePNG(SDL_Surface* surface);

}  // namespace bv
