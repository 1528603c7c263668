#include "sdl2/SdlWindow.h"

#include <SDL.h>

#include <cmath>

#include "bv/core/Engine.h"
#include "render/Screen.h"

namespace bv {

void setSdlHints() {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
}

Size drawablePixels(SDL_Renderer* renderer) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    return {static_cast<double>(w), static_cast<double>(h)};
}

void attachRenderer(Engine& engine, SDL_Renderer* renderer) {
    engine.screen().renderer = renderer;
    takeDrawableSize(engine, renderer);
}

void takeDrawableSize(Engine& engine, SDL_Renderer* renderer) {
    const Size pixels = drawablePixels(renderer);
    engine.setScreenPixels(static_cast<int>(pixels.width), static_cast<int>(pixels.height));
}

WindowSize openingWindowSize(int displayHeight, Size shape) {
    const double from = displayHeight > 0 ? displayHeight : shape.height;
    WindowSize out;
    out.height = static_cast<int>(std::lround(from * 0.9));
    out.width = shape.width > 0 && shape.height > 0
                    ? static_cast<int>(std::lround(out.height * shape.width / shape.height))
                    : out.height;
    return out;
}

}  // namespace bv
