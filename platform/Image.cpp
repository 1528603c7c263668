/*
 * Holds a picture in one of two ways: as a surface in memory, from which textures are made on
 * demand, or as a target texture whose pixels live only in the renderer. Surfaces are converted to
 * one 32-bit format on entry, so the pixel code can work on whole Uint32 values. The plain, tinted
 * and scaled textures made from a surface belong to one renderer at a time, and a request with
 * another renderer drops them all. Pixel reads and PNG saving use the surface directly, or a
 * temporary read-back when the picture is a target.
 */
#include "platform/Image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace bv {

namespace {
// The shifts in multiplyTint and the four-byte step in pixelOf depend on this layout, alpha in the
// top byte and blue in the lowest.
constexpr Uint32 kFormat = SDL_PIXELFORMAT_ARGB8888;

// Multiplies the tint into a surface of kFormat, with the same rounding as
// the renderer's own modulation: c * t / 255.
void multiplyTint(SDL_Surface* s, Color3B tint) {
    for (int y = 0; y < s->h; ++y) {
        // Rows are found by pitch, in bytes, because a row may be padded beyond w * 4.
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            const Uint32 v = row[x];
            // The division drops the fraction: channel 200 with tint 128 gives 25600 / 255 = 100.
            // A tint of 255 leaves the channel as it was.
            const Uint32 r = ((v >> 16) & 0xff) * tint.r / 255, g = ((v >> 8) & 0xff) * tint.g / 255,
                         b = (v & 0xff) * tint.b / 255;
            row[x] = (v & 0xff000000u) | (r << 16) | (g << 8) | b;
        }
    }
}

// A blended texture of the surface; filtered when scaled, unless it is
// always drawn at its own size.
SDL_Texture* upload(SDL_Renderer* renderer, SDL_Surface* s, bool filtered) {
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer, s);
    if (!tex) return nullptr;
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    if (filtered) SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    return tex;
}
}  // namespace

// Takes ownership of the surface: it is freed here after a conversion, otherwise by the
// destructor. A null surface or a failed conversion leaves an image without pixels.
Image::Image(SDL_Surface* surface) {
    if (!surface) return;
    if (surface->format->format != kFormat) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, kFormat, 0);
        SDL_FreeSurface(surface);
        surface = converted;
    }
    surface_ = surface;
    if (surface_) {
        width_ = surface_->w;
        height_ = surface_->h;
    }
}

// On failure the size is not set, which is how RenderTexture::create notices it. The renderer is
// remembered because the texture can be used with no other.
Image::Image(SDL_Renderer* renderer, int width, int height) : renderer_(renderer), target_(true) {
    if (!renderer || width <= 0 || height <= 0) return;
    texture_ = SDL_CreateTexture(renderer, kFormat, SDL_TEXTUREACCESS_TARGET, width, height);
    if (texture_) {
        width_ = width;
        height_ = height;
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
    }
}

Image::~Image() {
    // An entry has no texture while its size is still only being counted.
    for (auto& s : scaled_)
        if (s.texture) SDL_DestroyTexture(s.texture);
    for (auto& t : tinted_) SDL_DestroyTexture(t.texture);
    if (texture_) SDL_DestroyTexture(texture_);
    if (surface_) SDL_FreeSurface(surface_);
}

// The image keeps ownership of the returned texture, and the pointer is good only until a call
// with another renderer. A target answers null to a foreign renderer, since it has no surface to
// build a new texture from.
SDL_Texture* Image::texture(SDL_Renderer* renderer) {
    if (target_) return renderer == renderer_ ? texture_ : nullptr;
    if (texture_ && renderer_ == renderer) return texture_;
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    for (auto& t : tinted_) SDL_DestroyTexture(t.texture);
    tinted_.clear();
    for (auto& s : scaled_)
        if (s.texture) SDL_DestroyTexture(s.texture);
    scaled_.clear();
    renderer_ = renderer;
    if (!surface_ || !renderer) return nullptr;
    texture_ = upload(renderer, surface_, true);
    return texture_;
}

// Gives a full-size copy with the tint already multiplied in, made once per tint and kept until
// the renderer changes or the image goes. Targets get null, as they have no surface to copy.
SDL_Texture* Image::tintedTexture(SDL_Renderer* renderer, Color3B tint) {
    if (target_ || !surface_ || !renderer) return nullptr;
    if (renderer_ != renderer) texture(renderer);  // drops textures of another renderer
    for (auto& t : tinted_)
        if (t.tint == tint) return t.texture;
    // Converting to the format it already has is simply a copy; surface_ must stay untinted
    // because later tints start from it.
    SDL_Surface* copy = SDL_ConvertSurfaceFormat(surface_, kFormat, 0);
    if (!copy) return nullptr;
    multiplyTint(copy, tint);
    SDL_Texture* tex = upload(renderer, copy, true);
    SDL_FreeSurface(copy);
    if (!tex) return nullptr;
    tinted_.push_back({tint, tex});
    return tex;
}

// Null is a normal answer here: the first two requests for a size and tint are only counted (asked
// 1, then 2), and the third makes the texture.
SDL_Texture* Image::scaledTexture(SDL_Renderer* renderer, int w, int h, Color3B tint) {
    // Made on the third request; at most a few sizes kept, the least
    // recently used one given up for a new one.
    constexpr int kAskedBeforeMade = 3;
    constexpr size_t kKept = 6;
    if (target_ || !surface_ || !renderer || w <= 0 || h <= 0 || w > 4096 || h > 4096) return nullptr;
    if (renderer_ != renderer) texture(renderer);  // drops textures of another renderer
    ++uses_;
    Scaled* entry = nullptr;
    for (auto& s : scaled_)
        if (s.w == w && s.h == h && s.tint == tint) entry = &s;
    if (!entry) {
        // With six entries kept, a seventh combination evicts the one with the smallest lastUse.
        // If the evicted one is asked for again, its count starts from zero.
        if (scaled_.size() >= kKept) {
            auto oldest = scaled_.begin();
            for (auto it = scaled_.begin(); it != scaled_.end(); ++it)
                if (it->lastUse < oldest->lastUse) oldest = it;
            if (oldest->texture) SDL_DestroyTexture(oldest->texture);
            scaled_.erase(oldest);
        }
        scaled_.push_back({w, h, tint, nullptr, 0, 0});
        // Taken after push_back, which may move the elements and leave earlier pointers dangling.
        entry = &scaled_.back();
    }
    entry->lastUse = uses_;
    if (entry->texture) return entry->texture;
    // The count stays at three or more when a later step fails, so the next request tries again.
    if (++entry->asked < kAskedBeforeMade) return nullptr;
    SDL_Surface* copy = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, kFormat);
    if (!copy) return nullptr;
    // This stretch needs both surfaces in the same 32-bit format, which the constructor and
    // kFormat guarantee.
    if (SDL_SoftStretchLinear(surface_, nullptr, copy, nullptr) != 0) {
        SDL_FreeSurface(copy);
        return nullptr;
    }
    if (tint != Color3B{255, 255, 255}) multiplyTint(copy, tint);
    entry->texture = upload(renderer, copy, false);
    SDL_FreeSurface(copy);
    return entry->texture;
}

namespace {
// Reads a target texture back into a new surface.
SDL_Surface* readTarget(SDL_Renderer* r, SDL_Texture* tex, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, kFormat);
    if (!s) return nullptr;
    // SDL reads pixels from the current target, so the texture is bound for the read and the
    // previous target put back, even when the read fails. The caller owns the returned surface.
    SDL_Texture* old = SDL_GetRenderTarget(r);
    SDL_SetRenderTarget(r, tex);
    const int rc = SDL_RenderReadPixels(r, nullptr, kFormat, s->pixels, s->pitch);
    SDL_SetRenderTarget(r, old);
    if (rc != 0) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    return s;
}

Color4B pixelOf(SDL_Surface* s, int x, int y) {
    // Covers a failed read-back as well as coordinates outside the picture. Row 0 is the top row.
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return {};
    const Uint32 v = *reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4);
    Uint8 r, g, b, a;
    SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
    return {r, g, b, a};
}
}  // namespace

Color4B Image::pixel(int x, int y) {
    if (!target_) return pixelOf(surface_, x, y);
    // Reads the whole target back for a single pixel; for many pixels one copyPixels call is far
    // cheaper.
    SDL_Surface* s = readTarget(renderer_, texture_, width_, height_);
    Color4B c = pixelOf(s, x, y);
    if (s) SDL_FreeSurface(s);
    return c;
}

// The caller frees the result in both cases, as it never is surface_ itself.
SDL_Surface* Image::copyPixels() {
    if (target_) return readTarget(renderer_, texture_, width_, height_);
    return surface_ ? SDL_ConvertSurfaceFormat(surface_, kFormat, 0) : nullptr;
}

namespace {
// An SDL stream that writes into a growing string.
struct MemoryStream {
    std::string bytes;
    size_t pos = 0;
};

MemoryStream* streamOf(SDL_RWops* rw) { return static_cast<MemoryStream*>(rw->hidden.unknown.data1); }

Sint64 streamSize(SDL_RWops* rw) { return static_cast<Sint64>(streamOf(rw)->bytes.size()); }

Sint64 streamSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    MemoryStream* m = streamOf(rw);
    const Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? static_cast<Sint64>(m->pos)
                                                                          : static_cast<Sint64>(m->bytes.size());
    const Sint64 to = base + offset;
    // SDL_SetError returns -1, the value a failed seek must give. Seeking past the end is allowed,
    // and streamWrite fills the gap with zero bytes.
    if (to < 0) return SDL_SetError("seek before the start");
    m->pos = static_cast<size_t>(to);
    return to;
}

size_t streamRead(SDL_RWops*, void*, size_t, size_t) { return 0; }

size_t streamWrite(SDL_RWops* rw, const void* data, size_t size, size_t count) {
    MemoryStream* m = streamOf(rw);
    const size_t n = size * count;
    // Grows only when the write passes the end, so a write after seeking back overwrites: 10
    // bytes, position 8 and 4 new bytes give 12.
    if (m->pos + n > m->bytes.size()) m->bytes.resize(m->pos + n);
    std::memcpy(m->bytes.data() + m->pos, data, n);
    m->pos += n;
    // SDL expects the number of objects written, not of bytes.
    return count;
}

int streamClose(SDL_RWops* rw) {
    // Frees only the SDL handle; the bytes belong to encodePNG.
    SDL_FreeRW(rw);
    return 0;
}
}  // namespace

std::string encodePNG(SDL_Surface* surface) {
    if (!surface) return {};
    MemoryStream out;
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return {};
    rw->size = streamSize;
    rw->seek = streamSeek;
    rw->read = streamRead;
    rw->write = streamWrite;
    rw->close = streamClose;
    rw->hidden.unknown.data1 = &out;
    // The last argument makes SDL_image close the stream, so it is not closed here. The stream
    // points at out, which therefore has to outlive this call.
    if (IMG_SavePNG_RW(surface, rw, 1) != 0) return {};
    return std::move(out.bytes);
}

bool Image::savePNG(const std::string& path) {
    SDL_Surface* s = target_ ? readTarget(renderer_, texture_, width_, height_) : surface_;
    if (!s) return false;
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    // Only a read-back is a temporary; otherwise s is the image's own surface.
    if (target_) SDL_FreeSurface(s);
    return ok;
}

}  // namespace bv
