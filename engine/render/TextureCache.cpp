#include "render/TextureCache.h"

#include <SDL.h>

#include "render/Bitmap.h"

namespace bv {

namespace {
// Multiplies the tint into a surface of kPixelFormat, with the same rounding
// as the renderer's own modulation: c * t / 255.
void multiplyTint(SDL_Surface* s, Color3B tint) {
    for (int y = 0; y < s->h; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            const Uint32 v = row[x];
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

namespace {
uint64_t g_rendererGeneration = 0;
}

void rendererLost() { ++g_rendererGeneration; }
uint64_t rendererGeneration() { return g_rendererGeneration; }

TextureCache::~TextureCache() {
    forgetLost();
    clear();
}

void TextureCache::forgetLost() {
    if (generation_ == g_rendererGeneration) return;
    generation_ = g_rendererGeneration;
    scaled_.clear();
    tinted_.clear();
    texture_ = nullptr;
    renderer_ = nullptr;
}

void TextureCache::clear() {
    for (auto& s : scaled_)
        if (s.texture) SDL_DestroyTexture(s.texture);
    scaled_.clear();
    for (auto& t : tinted_) SDL_DestroyTexture(t.texture);
    tinted_.clear();
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
}

SDL_Texture* TextureCache::texture(SDL_Renderer* renderer) {
    forgetLost();
    if (texture_ && renderer_ == renderer) return texture_;
    clear();
    renderer_ = renderer;
    if (bitmap_.empty() || !renderer) return nullptr;
    texture_ = upload(renderer, bitmap_.surface(), true);
    return texture_;
}

SDL_Texture* TextureCache::tinted(SDL_Renderer* renderer, Color3B tint) {
    forgetLost();
    if (bitmap_.empty() || !renderer) return nullptr;
    if (renderer_ != renderer) texture(renderer);  // drops textures of another renderer
    for (auto& t : tinted_)
        if (t.tint == tint) return t.texture;
    SDL_Surface* copy = bitmap_.copy();
    if (!copy) return nullptr;
    multiplyTint(copy, tint);
    SDL_Texture* tex = upload(renderer, copy, true);
    SDL_FreeSurface(copy);
    if (!tex) return nullptr;
    tinted_.push_back({tint, tex});
    return tex;
}

bool TextureCache::hasScaled(SDL_Renderer* renderer, int w, int h, Color3B tint) const {
    if (generation_ != g_rendererGeneration || renderer_ != renderer) return false;
    for (const auto& s : scaled_)
        if (s.w == w && s.h == h && s.tint == tint) return s.texture != nullptr;
    return false;
}

SDL_Texture* TextureCache::scaled(SDL_Renderer* renderer, int w, int h, Color3B tint) {
    forgetLost();
    // Made on the third request; at most a few sizes kept, the least
    // recently used one given up for a new one.
    constexpr int kAskedBeforeMade = 3;
    constexpr size_t kKept = 6;
    if (bitmap_.empty() || !renderer || w <= 0 || h <= 0 || w > 4096 || h > 4096) return nullptr;
    if (renderer_ != renderer) texture(renderer);  // drops textures of another renderer
    ++uses_;
    Scaled* entry = nullptr;
    for (auto& s : scaled_)
        if (s.w == w && s.h == h && s.tint == tint) entry = &s;
    if (!entry) {
        if (scaled_.size() >= kKept) {
            auto oldest = scaled_.begin();
            for (auto it = scaled_.begin(); it != scaled_.end(); ++it)
                if (it->lastUse < oldest->lastUse) oldest = it;
            if (oldest->texture) SDL_DestroyTexture(oldest->texture);
            scaled_.erase(oldest);
        }
        scaled_.push_back({w, h, tint, nullptr, 0, 0});
        entry = &scaled_.back();
    }
    entry->lastUse = uses_;
    if (entry->texture) return entry->texture;
    if (++entry->asked < kAskedBeforeMade) return nullptr;
    SDL_Surface* copy = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, kPixelFormat);
    if (!copy) return nullptr;
    if (SDL_SoftStretchLinear(bitmap_.surface(), nullptr, copy, nullptr) != 0) {
        SDL_FreeSurface(copy);
        return nullptr;
    }
    if (tint != Color3B{255, 255, 255}) multiplyTint(copy, tint);
    entry->texture = upload(renderer, copy, false);
    SDL_FreeSurface(copy);
    return entry->texture;
}

}  // namespace bv
