#pragma once
// Recording a run: the recorder wraps the engine's services (the device's
// answers, the network, the settings store) before the engine is built and
// then watches its frames, touches and background completions. The record
// stays in memory (about 4 bytes a frame) until it is written.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bv/core/Engine.h"
#include "bv/core/FrameTap.h"
#include "bv/replay/Replay.h"

namespace bv {

// The game's state as one checksum, and a line describing it for people.
using StateProbe = std::function<uint64_t()>;
using StateSummary = std::function<std::string()>;

class ReplayRecorder : public FrameTap {
public:
    explicit ReplayRecorder(std::string gameVersion, uint32_t checkpointEvery = kDefaultCheckpointEvery);
    ~ReplayRecorder() override;
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    // Wraps the services the engine is about to be built with; the device's
    // description is taken from them now.
    EngineServices wrap(EngineServices services);
    // Starts watching the engine built on the wrapped services.
    void attach(Engine& engine);
    // Stops watching (before the engine goes).
    void detach();
    // Checkpoints and the end are taken with these; without them every
    // checksum is 0.
    void setProbe(StateProbe probe, StateSummary summary = {});

    // The run so far, with no end (a replay that stops here).
    Replay sofar() const;
    // The run so far with its end: the state's checksum, the settings as
    // they are now and the summary.
    Replay finish() const;

    // FrameTap
    double frameBegins(uint64_t frame, double dt) override;
    void frameEnded(uint64_t frame) override;
    void touched(uint64_t afterFrame, TouchPhase phase, int id, Vec2 at) override;

    struct Record;

private:
    std::shared_ptr<Record> rec_;
    Engine* engine_ = nullptr;
    StateProbe probe_;
    StateSummary summary_;
};

class FileSystem;

// Writes the run so far (with no end) into the writable directory as
// `name`; answers its full path, or an empty text when it could not be
// written (the file service logs why).
std::string writeRunSoFar(const ReplayRecorder& recorder, const FileSystem& files, const std::string& name);

}  // namespace bv
