#pragma once
// Which of SDL's renderers draws the window. Where OpenGL runs on a real GPU
// the accelerated renderer is the cheap one; where OpenGL itself is drawn by
// the CPU (llvmpipe and friends: Xvfb, virtual machines, machines without a
// GPU driver) SDL's own software renderer over a plain window surface costs a
// fraction of the CPU time, memory and threads.
#include <string>

#include "sdl2/RunGame.h"

namespace bv {

// "auto", "software", "accelerated" (any case); anything else gives false.
bool parseRendererMode(const std::string& text, RendererMode& out);
const char* rendererModeName(RendererMode m);

// True when an OpenGL renderer string names a rasteriser that runs on the CPU.
bool isSoftwareGLRenderer(const std::string& glRenderer);

// The renderer to use: a forced mode wins; otherwise software when the GL
// renderer string says the CPU draws, accelerated when it names a GPU. An
// empty string (no GL context could be made) leaves the choice to SDL, which
// is Auto.
RendererMode chooseRenderer(RendererMode forced, const std::string& glRenderer);

// Asks OpenGL for its renderer string from a short-lived child process, so
// that nothing the GL driver loads or starts (its threads, its memory) stays
// in the game. Empty when no context could be made within a few seconds.
// Call before SDL_Init; video hints set so far apply to the probe too.
std::string probeGLRenderer();

}  // namespace bv
