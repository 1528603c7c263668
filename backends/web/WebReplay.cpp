#include "web/WebReplay.h"

#include <SDL.h>
#include <emscripten.h>

#include "bv/core/Engine.h"
#include "bv/core/Log.h"
#include "bv/replay/ReplayPlayback.h"

namespace bv {

namespace {
std::function<std::string()> g_offer;
std::string g_text;
std::string g_verdict;
bool g_reported = false;
}  // namespace

void webOfferReplay(std::function<std::string()> text) { g_offer = std::move(text); }

void webReplayFrame(Engine& engine, SDL_Renderer* renderer, ReplayPlayback& playback) {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
    }
    if (playback.step()) {
        engine.render();
        SDL_RenderPresent(renderer);
        return;
    }
    if (g_reported) return;
    g_reported = true;
    const auto verdict = playback.verdict();
    g_verdict = verdict ? "differs at frame " + std::to_string(verdict->frame) + ": " + verdict->message
                        : std::to_string(playback.framesPlayed()) + " frames, " +
                              std::to_string(playback.checkpointsMatched()) + " checkpoints and the end match; " +
                              playback.summary();
    (verdict ? engine.log().error("replay: " + g_verdict) : engine.log().info("replay: " + g_verdict));
}

}  // namespace bv

extern "C" EMSCRIPTEN_KEEPALIVE const char* bv_replay_text() {
    bv::g_text = bv::g_offer ? bv::g_offer() : std::string();
    return bv::g_text.c_str();
}

// Empty while a given replay plays (or none was given), then its verdict.
extern "C" EMSCRIPTEN_KEEPALIVE const char* bv_replay_verdict() { return bv::g_verdict.c_str(); }
