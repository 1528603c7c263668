#pragma once
// Which of SDL's renderers draws the window. Where OpenGL runs on a real GPU
// the accelerated renderer is the cheap one; where OpenGL itself is drawn by
// the CPU (llvmpipe and friends: Xvfb, virtual machines, machines without a
// GPU driver) SDL's own software renderer over a plain window surface costs a
// fraction of the CPU time, memory and threads.
#include <optional>
#include <string>
#include <vector>

#include "sdl2/RunGame.h"

namespace bv {

class Log;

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

// Whether SDL's software renderer is asked for: by the mode (the game's
// choice, --renderer or BV_RENDERER) or by SDL's own render-driver setting
// (SDL_RENDER_DRIVER), which SDL reads without regard to case.
bool softwareRendererAsked(RendererMode mode, const char* renderDriverHint);

// What the OpenGL probe found: the renderer string (empty when no context
// could be made) and the library files the driver loaded to make it.
struct GLProbe {
    std::string renderer;
    std::vector<std::string> libraries;
};

// Asks OpenGL for its renderer string from a short-lived child process, so
// that nothing the GL driver loads or starts (its threads, its memory) stays
// in the game. Empty when no context could be made within a few seconds.
// Call before SDL_Init; video hints set so far apply to the probe too.
GLProbe probeGL();

// The probe's answer kept between starts, in FILE: valid while the display
// is the same one (displayIdentity) and every library the driver loaded is
// the same file, unchanged (its size and modification time). A changed
// driver, display or file probes again.
std::string glProbeCacheFile(const char* xdgCacheHome, const char* home);
// The renderer string kept for this display, or nullopt when the cache is
// missing, unreadable or stale. What is wrong with a cache that stands there
// but is no cache (a FIFO, a folder, too large, garbage) goes to *problem; a
// stale one is no problem.
std::optional<std::string> cachedGLRenderer(const std::string& file, const std::string& display,
                                            std::string* problem = nullptr);
// Keeps a probe's answer (made atomically: a reader sees the old file or the
// new one). An empty answer is not kept. False when it could not be written.
bool keepGLRenderer(const std::string& file, const std::string& display, const GLProbe& probe);

// The probe, through the cache in the user's cache folder.
struct GLAnswer {
    std::string renderer;
    bool fromCache = false;
};
// A cache that is no cache is said in the log, once, and the probe runs.
GLAnswer glRendererCached(const std::string& cacheFile, const std::string& display, Log& log);

}  // namespace bv
