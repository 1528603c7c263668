#include "headless/ReplayPlayer.h"

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "bv/core/Error.h"
#include "bv/storage/Resources.h"
#include "headless/HeadlessDriver.h"
#include "headless/HostSystem.h"
#include "render/Bitmap.h"
#include "render/Screen.h"

namespace bv {

ReplayPlayer::ReplayPlayer(Replay replay, std::string thisVersion, ReplayPlayerOptions options)
    : options_(std::move(options)), playback_(std::move(replay), std::move(thisVersion)) {
    const ReplayDevice& d = playback_.replay().device;
    auto log = std::make_unique<CaptureLog>();
    log->echo = options_.echoLog;
    log_ = log.get();
    installSystem(hostSystem());
    installErrorReport(log_);
    const std::string writable = dir_.string() + "/";
    auto files =
        std::make_unique<FileSystem>(options_.resourceRoot.empty() ? resourceRoot() : options_.resourceRoot, writable);
    EngineServices s = playback_.services(std::move(log), std::move(files), std::make_unique<RecordingAudio>(),
                                          writable + "settings.sqlite3");
    if (options_.wrapServices) s = options_.wrapServices(std::move(s));
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, d.screenWidth, d.screenHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (surface_) screen_ = std::make_unique<Image>(std::make_unique<Bitmap>(surface_));
    engine_ = std::make_unique<Engine>(std::move(s));
    engine_->screen().renderer = renderer_;
    engine_->setScreenPixels(d.screenWidth, d.screenHeight);
    playback_.attach(*engine_);
}

ReplayPlayer::~ReplayPlayer() {
    playback_.detach();
    engine_.reset();
    installErrorReport(nullptr);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    screen_.reset();
}

bool ReplayPlayer::savePicture(uint64_t frame) {
    if (!renderer_ || !screen_) return false;
    SDL_SetRenderTarget(renderer_, nullptr);
    engine_->render();
    SDL_RenderPresent(renderer_);
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame));
    return screen_->savePNG((std::filesystem::path(options_.framesDir) / name).string());
}

ReplayPlayResult ReplayPlayer::play(const Start& start) {
    ReplayPlayResult result;
    StateProbe probe;
    StateSummary summary;
    std::shared_ptr<void> game = start(*engine_, probe, summary);
    playback_.setProbe(probe, summary);
    bool pictures = !options_.framesDir.empty() && options_.lastPicture >= options_.firstPicture;
    if (pictures) {
        std::error_code ec;
        std::filesystem::create_directories(options_.framesDir, ec);
        if (ec || !std::filesystem::is_directory(options_.framesDir, ec)) {
            result.picturesProblem = "cannot make the folder " + logSafe(options_.framesDir) + " for the pictures" +
                                     (ec ? ": " + ec.message() : ": a file of that name is in the way");
            pictures = false;
        }
    }
    size_t unsaved = 0;
    const uint64_t every = options_.pictureEvery == 0 ? 1 : options_.pictureEvery;
    while (playback_.step()) {
        const uint64_t f = playback_.framesPlayed();
        if (pictures && f >= options_.firstPicture && f <= options_.lastPicture &&
            (f - options_.firstPicture) % every == 0)
            ++(savePicture(f) ? result.pictures : unsaved);
    }
    if (unsaved)
        result.picturesProblem =
            std::to_string(unsaved) + " pictures could not be written into " + logSafe(options_.framesDir);
    result.divergence = playback_.verdict();
    result.matched = !result.divergence.has_value();
    result.frames = playback_.framesPlayed();
    result.checkpoints = playback_.checkpointsMatched();
    result.summary = playback_.summary();
    // The game goes before the engine that it refers to.
    game.reset();
    return result;
}

}  // namespace bv
