// The floor under a round's cost on this machine: a window of the game's
// size showing the round's picture, drawn with the renderer the game uses
// (SDL's software one straight into the window's surface, or the
// accelerated one), presented 100 times a second and nothing else. The
// picture is scaled to the window once, so each frame is one copy and one
// present, as little as a round's frame can take.
//
//   bv_floor PICTURE WIDTH HEIGHT software|accelerated
//
// BV_FRAME_LOG=FILE writes each frame's interval as the game's log does.
// Runs until SIGTERM or the window is closed.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;
void onTerm(int) { g_stop = 1; }

double monotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

void sleepUntil(double until) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(until);
    t.tv_nsec = static_cast<long>((until - static_cast<double>(t.tv_sec)) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR && !g_stop) {
    }
}

int fail(const std::string& what) {
    std::fprintf(stderr, "bv_floor: %s: %s\n", what.c_str(), SDL_GetError());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bv_floor PICTURE WIDTH HEIGHT software|accelerated\n");
        return 2;
    }
    const char* picture = argv[1];
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const bool software = std::strcmp(argv[4], "software") == 0;
    std::signal(SIGTERM, onTerm);
    std::signal(SIGINT, onTerm);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    if (software) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("SDL_Init");
    SDL_Window* window = SDL_CreateWindow("BV floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
    if (!window) return fail("SDL_CreateWindow");
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED);
    if (!renderer) return fail("SDL_CreateRenderer");
    SDL_Surface* loaded = IMG_Load(picture);
    if (!loaded) return fail(std::string("IMG_Load ") + picture);
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer, &outW, &outH);
    // Scaled once, as the game's pictures are, to the letterboxed frame.
    const double scale = std::min(static_cast<double>(outW) / loaded->w, static_cast<double>(outH) / loaded->h);
    SDL_Rect frame{0, 0, static_cast<int>(loaded->w * scale + 0.5), static_cast<int>(loaded->h * scale + 0.5)};
    frame.x = (outW - frame.w) / 2;
    frame.y = (outH - frame.h) / 2;
    SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, frame.w, frame.h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!scaled || !converted || SDL_BlitScaled(converted, nullptr, scaled, nullptr) != 0) return fail("scaling");
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, scaled);
    if (!texture) return fail("SDL_CreateTextureFromSurface");
    // The round's frame is opaque: copied, not blended.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_FreeSurface(converted);
    SDL_FreeSurface(scaled);
    SDL_FreeSurface(loaded);

    const char* logPath = std::getenv("BV_FRAME_LOG");
    std::vector<double> dts;
    dts.reserve(1 << 16);
    const double interval = 0.01;
    double last = monotonicSeconds(), next = last;
    while (!g_stop) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev) != 0)
            if (ev.type == SDL_QUIT) g_stop = 1;
        const double now = monotonicSeconds();
        if (logPath) dts.push_back(now - last);
        last = now;
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, &frame);
        SDL_RenderPresent(renderer);
        next += interval;
        const double done = monotonicSeconds();
        if (next < done) next = done;
        sleepUntil(next);
    }
    if (logPath) {
        if (FILE* f = std::fopen(logPath, "w")) {
            for (size_t i = 1; i < dts.size(); ++i) std::fprintf(f, "frame %.6f drawn\n", dts[i]);
            std::fclose(f);
        }
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
