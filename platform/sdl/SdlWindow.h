#pragma once
// What both SDL backends, the desktop's window and the browser's canvas, do
// alike with their window and renderer.
#include "platform/Geometry.h"

struct SDL_Renderer;
struct SDL_Window;

namespace bv {

class Engine;

// Smooth scaling, and neither mouse events made from touches nor touches made
// from the mouse: each backend turns both into the engine's touches itself.
// Before SDL_Init.
void setSdlHints();

// The renderer's drawable size in pixels.
Size drawablePixels(SDL_Renderer* renderer);

// The engine draws with the renderer, at its drawable size.
void attachRenderer(Engine& engine, SDL_Renderer* renderer);
// Tells the engine the renderer's drawable size again (after a resize).
void takeDrawableSize(Engine& engine, SDL_Renderer* renderer);

// A point of the window (in the window system's points, y down) in the
// engine's design units (y up).
Vec2 windowPointToDesign(SDL_Window* window, SDL_Renderer* renderer, Size design, double x, double y);
// A finger, at SDL's fractions of the window's width and height, in design
// units.
Vec2 fingerToDesign(SDL_Window* window, SDL_Renderer* renderer, Size design, float x, float y);

// A window's height where the display does not say its own.
constexpr int kFallbackWindowHeight = 1022;

// The width of a window of this height with the shape's aspect; a shape
// without an area gives a square.
int widthAtAspect(int height, Size shape);

}  // namespace bv
