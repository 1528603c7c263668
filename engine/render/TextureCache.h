#pragma once
// A bitmap's textures on the renderer it is drawn with: the plain upload,
// copies with a tint multiplied in and copies scaled in advance. All are made
// on first use and dropped when the bitmap is drawn with another renderer.
// Engine-internal.
#include <cstdint>
#include <vector>

#include "bv/core/Geometry.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace bv {

class Bitmap;

// Textures die with their renderer. A renderer destroyed while images still
// hold its textures (a browser's lost WebGL context, where the renderer is
// made anew) is announced with rendererLost(): every holder then forgets its
// textures without freeing them, and makes new ones on the next renderer.
void rendererLost();
// Counts the losses: a holder compares it with the count it made its textures at.
uint64_t rendererGeneration();

class TextureCache {
public:
    explicit TextureCache(const Bitmap& bitmap) : bitmap_(bitmap) {}
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The bitmap as it is (created on first use).
    SDL_Texture* texture(SDL_Renderer* renderer);
    // With the tint already multiplied in, for renderers whose colour
    // modulation is slow (the software one).
    SDL_Texture* tinted(SDL_Renderer* renderer, Color3B tint);
    // Scaled to w x h pixels with the tint multiplied in, for the software
    // renderer, which otherwise scales (into a fresh buffer) at every draw.
    // Null until the same size has been asked for a few times: a picture
    // whose size is animated keeps being scaled as it is drawn.
    SDL_Texture* scaled(SDL_Renderer* renderer, int w, int h, Color3B tint);
    // Whether that copy has been made, without asking for it.
    bool hasScaled(SDL_Renderer* renderer, int w, int h, Color3B tint) const;

private:
    // Drops every texture made for another renderer than this one.
    void use(SDL_Renderer* renderer);
    void clear();
    // After a renderer loss: the textures are gone already.
    void forgetLost();

    const Bitmap& bitmap_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    struct Tinted {
        Color3B tint;
        SDL_Texture* texture;
    };
    std::vector<Tinted> tinted_;
    struct Scaled {
        int w, h;
        Color3B tint;
        SDL_Texture* texture;  // null while only asked for, not yet made
        int asked;
        uint64_t lastUse;
    };
    std::vector<Scaled> scaled_;
    uint64_t uses_ = 0;
    uint64_t generation_ = rendererGeneration();
};

}  // namespace bv
