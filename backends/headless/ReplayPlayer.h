#pragma once
// A replay played without a window, as fast as it goes: the recorded frames
// into an engine on the replay's services, every checkpoint compared, and
// on request the frames of a range drawn and saved as PNG pictures.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bv/core/Engine.h"
#include "bv/core/Log.h"
#include "bv/replay/ReplayPlayback.h"
#include "headless/ScratchDir.h"

struct SDL_Surface;
struct SDL_Renderer;

namespace bv {

struct ReplayPlayerOptions {
    // The folder holding res/; empty: the game's own.
    std::string resourceRoot;
    bool echoLog = false;
    // PNG frames: frames firstPicture to lastPicture (from 1, inclusive)
    // are drawn after they have run and saved as framesDir/frame-NNNNNN.png.
    std::string framesDir;
    uint64_t firstPicture = 1;
    uint64_t lastPicture = 0;  // 0: no pictures
    // Every how many frames a picture is kept within the range.
    uint64_t pictureEvery = 1;
    // When set, the play's services go through this before the engine is
    // built on them.
    std::function<EngineServices(EngineServices)> wrapServices;
};

struct ReplayPlayResult {
    bool matched = false;
    std::optional<ReplayDivergence> divergence;
    uint64_t frames = 0;
    size_t checkpoints = 0;
    std::string summary;
    size_t pictures = 0;
    // Why pictures asked for were not written (the folder could not be
    // made, a picture could not be saved); empty when all were.
    std::string picturesProblem;
};

class ReplayPlayer {
public:
    // Builds and starts the game on the engine; returns what keeps it alive
    // and fills in the probe and summary that read its state.
    using Start = std::function<std::shared_ptr<void>(Engine&, StateProbe&, StateSummary&)>;

    ReplayPlayer(Replay replay, std::string thisVersion, ReplayPlayerOptions options = {});
    ~ReplayPlayer();
    ReplayPlayer(const ReplayPlayer&) = delete;
    ReplayPlayer& operator=(const ReplayPlayer&) = delete;

    ReplayPlayResult play(const Start& start);
    Engine& engine() { return *engine_; }
    CaptureLog& log() { return *log_; }
    ReplayPlayback& playback() { return playback_; }

private:
    bool savePicture(uint64_t frame);

    ReplayPlayerOptions options_;
    ReplayPlayback playback_;
    ScratchDir dir_{"bv-replay"};
    CaptureLog* log_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<Image> screen_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace bv
