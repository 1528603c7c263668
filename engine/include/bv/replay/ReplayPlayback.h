#pragma once
// Playing a replay: services that answer as the recorded run's did (the
// device, the network, a settings store that starts with the recorded
// values), and the recorded frames and touches, one frame per step(). Every
// checkpoint is compared as it passes; the first that differs stops the play
// and says at which frame.
#include <memory>
#include <optional>
#include <string>

#include "bv/core/Engine.h"
#include "bv/core/FrameTap.h"
#include "bv/replay/Replay.h"
#include "bv/replay/ReplayRecorder.h"

namespace bv {

struct ReplayDivergence {
    uint64_t frame = 0;
    std::string message;
};

class ReplayPlayback : public FrameTap {
public:
    // thisVersion: the playing game's version, named when a checkpoint of an
    // older recording no longer matches.
    ReplayPlayback(Replay replay, std::string thisVersion);
    ~ReplayPlayback() override;
    ReplayPlayback(const ReplayPlayback&) = delete;
    ReplayPlayback& operator=(const ReplayPlayback&) = delete;

    const Replay& replay() const { return replay_; }

    // The engine's services for the play: `files`, `log` and `audio` are the
    // caller's; the device, the network and the settings are the replay's,
    // the settings in a fresh SQLite file at settingsPath filled with the
    // recorded start values.
    EngineServices services(std::unique_ptr<Log> log, std::unique_ptr<FileSystem> files, std::unique_ptr<Audio> audio,
                            const std::string& settingsPath);
    void attach(Engine& engine);
    void detach();
    void setProbe(StateProbe probe, StateSummary summary = {});

    // Plays the next frame (the touches before it, then the frame). False
    // when nothing was played: the replay is over or has diverged.
    bool step();
    bool done() const { return played_ >= replay_.frameCount() || divergence_.has_value(); }
    uint64_t framesPlayed() const { return played_; }
    double dtOfNextFrame() const;

    // After the last frame: compares the end (checksum and settings) and
    // answers the first difference, if any; with a divergence, that one.
    std::optional<ReplayDivergence> verdict();
    const std::optional<ReplayDivergence>& divergence() const { return divergence_; }
    // Checkpoints compared so far.
    size_t checkpointsMatched() const { return matched_; }
    // A line for people: "" while playing, then what happened.
    std::string summary() const;

    // FrameTap
    double frameBegins(uint64_t frame, double dt) override;
    void frameEnded(uint64_t frame) override;
    void touched(uint64_t, TouchPhase, int, Vec2) override {}

    struct Feed;

private:
    void diverge(uint64_t frame, std::string message);

    Replay replay_;
    std::string thisVersion_;
    std::shared_ptr<Feed> feed_;
    Engine* engine_ = nullptr;
    SettingsStore* settings_ = nullptr;
    StateProbe probe_;
    StateSummary summary_;
    uint64_t played_ = 0;
    size_t touch_ = 0;
    size_t checkpoint_ = 0;
    size_t matched_ = 0;
    bool ended_ = false;
    std::optional<ReplayDivergence> divergence_;
};

}  // namespace bv
