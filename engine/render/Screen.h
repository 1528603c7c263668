#pragma once
// The renderer the engine draws the screen with. The drivers (desktop,
// headless, browser) set it; the game never sees it.
#include <SDL.h>

namespace bv {

struct Screen {
    SDL_Renderer* renderer = nullptr;
};

}  // namespace bv
