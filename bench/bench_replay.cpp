// What replays cost: recording a frame (the interval kept, and a checkpoint
// every 100 frames), one checkpoint's checksum of a live round, playing a
// golden replay headless as fast as it goes, and the error report after a
// day of play.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/ReplayState.h"
#include "app/config.h"
#include "bv/replay/Replay.h"
#include "bv/replay/ReplayRecorder.h"
#include "bv/storage/FileSystem.h"
#include "common/GameStart.h"
#include "headless/ReplayPlayer.h"
#include "headless/ScratchDir.h"
#include "programs/replay/RecordedRun.h"
#include "scenes/MainScene.h"

using namespace bv;

namespace {

// A round in flight: the ball held up and let go so the trail is full.
struct LiveRound {
    RecordedRun run{1700000123.0, {}, kDefaultCheckpointEvery};
    MainScene* round = nullptr;
    LiveRound() {
        run.step();
        run.pressPlay();
        round = run.untilRound();
        run.driver().tap({1, 1});
        run.step(30);
    }
};

// The recorder's share of one frame: the interval, the end of the frame and,
// every 100th frame, the checkpoint's checksum of the whole game.
void BM_RecordFrame(benchmark::State& state) {
    LiveRound live;
    if (!live.round) {
        state.SkipWithError("no round");
        return;
    }
    ReplayRecorder recorder(gameVersion());
    MyApp* app = live.run.app();
    recorder.setProbe([app] { return replayChecksum(*app); });
    uint64_t frame = 0;
    for (auto _ : state) {
        ++frame;
        benchmark::DoNotOptimize(recorder.frameBegins(frame, 0.01));
        recorder.frameEnded(frame);
    }
    state.counters["bytes/frame"] =
        benchmark::Counter(static_cast<double>(writeReplay(recorder.sofar()).size()) / static_cast<double>(frame));
}
BENCHMARK(BM_RecordFrame);

// One checkpoint: the checksum of a round with its trail and ten panels.
void BM_RoundChecksum(benchmark::State& state) {
    LiveRound live;
    MyApp* app = live.run.app();
    for (auto _ : state) benchmark::DoNotOptimize(replayChecksum(*app));
}
BENCHMARK(BM_RoundChecksum)->Unit(benchmark::kMicrosecond);

// A whole headless frame of a round (no drawing) with and without a
// recorder attached.
void BM_RoundFrameRecorded(benchmark::State& state) {
    LiveRound live;
    if (state.range(0) == 0) live.run.recorder().detach();
    int64_t roundFrames = 0;
    for (auto _ : state) {
        live.run.step();
        ++roundFrames;
        if (live.run.app()->_isOver || !live.run.running<MainScene>()) {
            state.PauseTiming();
            live.run.app()->enterMainScene();
            live.run.step();
            live.run.driver().tap({1, 1});
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(roundFrames);
}
BENCHMARK(BM_RoundFrameRecorded)->ArgName("recording")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The long golden round (title, 22 s of a round, game over) played headless:
// runs per second, and frames per second.
void BM_PlayGoldenReplay(benchmark::State& state) {
    std::ifstream in(std::filesystem::path(BV_SOURCE_DIR) / "tests/replays/long.bvr", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const ReplayReadResult read = readReplay(text.str());
    if (!read.replay) {
        state.SkipWithError(read.error.c_str());
        return;
    }
    uint64_t frames = 0;
    for (auto _ : state) {
        ReplayPlayer player(*read.replay, gameVersion());
        const ReplayPlayResult r =
            player.play([](Engine& e, StateProbe& p, StateSummary& s) { return startPlayedGame(e, p, s); });
        if (!r.matched) {
            state.SkipWithError("the golden replay did not match");
            return;
        }
        frames += r.frames;
    }
    state.counters["runs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayGoldenReplay)->Unit(benchmark::kMillisecond);

// The error report after a day of play at 100 frames a second (intervals
// that wander by a few microseconds, a touch every five seconds): the time
// to write the error replay, and its size on disk, with the recording's
// budget (1) and without one (0, a replay of the whole day).
void BM_ErrorReportAfterADay(benchmark::State& state) {
    ScratchDir dir("bv-bench-error-replay");
    FileSystem files("/", dir.string() + "/");
    double written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ReplayRecorder recorder(gameVersion());
        if (state.range(0) == 0) recorder.setLimits(~size_t{0});
        recorder.setProbe([] { return uint64_t{42}; }, [] { return std::string("MainScene"); });
        constexpr uint64_t kDay = 8'640'000;
        for (uint64_t f = 1; f <= kDay; ++f) {
            if (f % 500 == 0) recorder.touched(f, TouchPhase::Began, 0, {100, 200});
            if (f % 500 == 30) recorder.touched(f, TouchPhase::Ended, 0, {100, 200});
            recorder.frameBegins(f, 0.01 + static_cast<double>(f % 7) * 1e-6);
            recorder.frameEnded(f);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(writeErrorReplay(recorder, files, "error-replay-1.bvr"));
        state.PauseTiming();
        written = 0;
        for (const auto& f : std::filesystem::directory_iterator(dir.string()))
            written += static_cast<double>(f.file_size());
        state.ResumeTiming();
    }
    state.counters["MB written"] = written / 1e6;
}
BENCHMARK(BM_ErrorReportAfterADay)->ArgName("budget")->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
