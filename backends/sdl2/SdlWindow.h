#pragma once
// What both SDL backends, the desktop's window and the browser's canvas, do
// alike with their window and renderer.
#include "bv/core/Geometry.h"

struct SDL_Renderer;
struct SDL_Window;

namespace bv {

class Engine;

// Smooth scaling, and neither mouse events made from touches nor touches made
// from the mouse: SdlInput turns both into the engine's touches itself.
// Before SDL_Init.
void setSdlHints();

// The renderer's drawable size in pixels.
Size drawablePixels(SDL_Renderer* renderer);

// The engine draws with the renderer, at its drawable size.
void attachRenderer(Engine& engine, SDL_Renderer* renderer);
// Tells the engine the renderer's drawable size again (after a resize).
void takeDrawableSize(Engine& engine, SDL_Renderer* renderer);

// The size a window opens at: 90% of the display's height, or of the
// shape's own height where the display's is not known, at the shape's aspect.
// A shape without an area gives a square.
struct WindowSize {
    int width = 0, height = 0;
};
WindowSize openingWindowSize(int displayHeight, Size shape);

}  // namespace bv
