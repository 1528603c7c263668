#pragma once
// Recording a run: the recorder wraps the engine's services (the device's
// answers, the network, the settings store) before the engine is built and
// then watches its frames, touches and background completions. The record
// stays in memory (about 4 bytes a frame) until it is written, up to a
// budget: past it the replay stops growing (it stays a replay of the run
// from the launch up to there), and the run's last minutes are kept as
// lines for people instead, for an error report long after the budget ran
// out.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bv/core/Engine.h"
#include "bv/core/FrameTap.h"
#include "bv/replay/Replay.h"

namespace bv {

// The game's state as one checksum, and a line describing it for people.
using StateProbe = std::function<uint64_t()>;
using StateSummary = std::function<std::string()>;

// The memory a recording may take before it stops: about 2.5 hours of play
// at 100 frames a second, a few MB written.
constexpr size_t kDefaultReplayBudget = 4u << 20;
// The run's last minutes kept as text: five minutes, at most 2 MB.
constexpr double kDefaultRecentSeconds = 300;
constexpr size_t kDefaultRecentBytes = 2u << 20;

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
    // The replay's memory budget in bytes, and the window of the last
    // minutes kept as text (in seconds of the run and in bytes).
    void setLimits(size_t replayBytes, double recentSeconds = kDefaultRecentSeconds,
                   size_t recentBytes = kDefaultRecentBytes);
    // Whether the replay has stopped at its budget, and the bytes it holds.
    bool stopped() const;
    size_t replayBytes() const;
    // The run's last minutes as lines for people: the frames' intervals, the
    // touches, the device's and the network's answers, and every ten seconds
    // where the game stands; with a head saying what the replay holds.
    std::string lastMinutes() const;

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
    uint64_t lastStateLine_ = 0;
};

class FileSystem;

// Writes the run so far (with no end) into the writable directory as
// `name`; answers its full path, or an empty text when it could not be
// written (the file service logs why).
std::string writeRunSoFar(const ReplayRecorder& recorder, const FileSystem& files, const std::string& name);

// Error replays: "error-replay-<launch time>.bvr" in the writable directory.
constexpr std::string_view kErrorReplayPrefix = "error-replay-";
std::string errorReplayName(int64_t launchTime);
// What an error report writes: the run so far as `name`, and when the
// replay stopped at its budget, the run's last minutes beside it (the same
// name ending in .txt). Answers the report's lines naming them.
std::vector<std::string> writeErrorReplay(const ReplayRecorder& recorder, const FileSystem& files,
                                          const std::string& name);
// Keeps the newest `keep` error replays (by the launch time in their
// names, with their texts) and removes the older ones; answers how many
// files went.
class Log;
int removeOldErrorReplays(const std::string& writableDir, size_t keep, Log& log);
constexpr size_t kErrorReplaysKept = 5;

}  // namespace bv
