// A renderer that goes away with its textures (a browser's lost WebGL
// context): the images that held them make new ones on the next renderer,
// and free nothing twice.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "bv/render/Image.h"
#include "render/Bitmap.h"
#include "render/ImageTextures.h"
#include "render/TextureCache.h"

using namespace bv;

namespace {

constexpr Uint32 kColour = 0xff2080c0;  // ARGB

SDL_Surface* solid(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, kPixelFormat);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0x20, 0x80, 0xc0, 0xff));
    return s;
}

// The colour the renderer's target shows at (1, 1) after copying tex over it.
Uint32 drawnPixel(SDL_Renderer* r, SDL_Surface* target, SDL_Texture* tex) {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    if (SDL_RenderCopy(r, tex, nullptr, nullptr) != 0) return 0;
    SDL_RenderPresent(r);
    const Uint32* px = static_cast<const Uint32*>(target->pixels);
    return px[target->pitch / 4 + 1] | 0xff000000u;
}

}  // namespace

TEST(RendererLoss, ImagesMakeNewTexturesOnTheNextRenderer) {
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(target, nullptr);
    auto plain = ImageTextures::fromSurface(solid(8, 8));
    auto tinted = ImageTextures::fromSurface(solid(8, 8));

    SDL_Renderer* first = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(first, nullptr);
    SDL_Texture* old = ImageTextures::texture(*plain, first);
    ASSERT_NE(old, nullptr);
    ASSERT_NE(ImageTextures::tinted(*tinted, first, {255, 255, 255}), nullptr);
    auto canvas = ImageTextures::target(first, 4, 4);
    ASSERT_NE(ImageTextures::texture(*canvas, first), nullptr);
    EXPECT_EQ(drawnPixel(first, target, old), kColour);

    // The renderer goes, and every texture made on it with it.
    const uint64_t before = rendererGeneration();
    SDL_DestroyRenderer(first);
    rendererLost();
    EXPECT_EQ(rendererGeneration(), before + 1);

    SDL_Renderer* second = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(second, nullptr);
    // SDL says "Invalid texture" when handed one it has freed: nothing of
    // the first renderer may be handed to it again.
    SDL_ClearError();
    SDL_Texture* fresh = ImageTextures::texture(*plain, second);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(drawnPixel(second, target, fresh), kColour);
    ASSERT_NE(ImageTextures::tinted(*tinted, second, {255, 255, 255}), nullptr);
    // A drawing target of the lost renderer is empty from now on.
    EXPECT_EQ(ImageTextures::texture(*canvas, second), nullptr);
    // Freed after the loss: nothing of the first renderer is freed again.
    canvas.reset();
    tinted.reset();
    plain.reset();
    EXPECT_STREQ(SDL_GetError(), "") << "a texture of the lost renderer was used or freed again";
    SDL_DestroyRenderer(second);
    SDL_FreeSurface(target);
}
