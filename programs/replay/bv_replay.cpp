// bv_replay: plays replays headless, as fast as they go, and records the
// golden replays of the tests.
//
//   bv_replay play FILE [--pictures DIR] [--from N] [--to N] [--every N] [--times N] [--quiet]
//   bv_replay record-goldens DIR [NAME...]
//
// play exits with 0 when every checkpoint and the end match, 1 when the run
// went another way (the first differing frame is printed), 2 when the file
// is not a replay this build plays, 64 for a wrong command line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GoldenRuns.h"
#include "app/ReplayState.h"
#include "app/config.h"
#include "bv/replay/Replay.h"
#include "bv/storage/BoundedRead.h"
#include "headless/ReplayPlayer.h"

namespace {

using namespace bv;

int usage() {
    std::fprintf(stderr,
                 "usage: bv_replay play FILE [--pictures DIR] [--from N] [--to N] [--every N] [--times N] [--quiet]\n"
                 "       bv_replay record-goldens DIR [NAME...]\n");
    return 64;
}

int play(const std::vector<std::string>& args) {
    if (args.empty()) return usage();
    ReplayPlayerOptions options;
    int times = 1;
    bool quiet = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
        const std::string* v = nullptr;
        if (a == "--quiet") {
            quiet = true;
        } else if (a == "--pictures" && (v = value())) {
            options.framesDir = *v;
        } else if (a == "--from" && (v = value())) {
            options.firstPicture = std::strtoull(v->c_str(), nullptr, 10);
        } else if (a == "--to" && (v = value())) {
            options.lastPicture = std::strtoull(v->c_str(), nullptr, 10);
        } else if (a == "--every" && (v = value())) {
            options.pictureEvery = std::strtoull(v->c_str(), nullptr, 10);
        } else if (a == "--times" && (v = value())) {
            times = std::max(1, std::atoi(v->c_str()));
        } else {
            return usage();
        }
    }
    if (!options.framesDir.empty() && options.lastPicture == 0) options.lastPicture = ~0ull;
    const BoundedRead file = readBoundedFile(args[0], kReplayFileMaxBytes);
    if (!file) {
        std::fprintf(stderr, "bv_replay: cannot read %s: %s\n", args[0].c_str(), file.problem.c_str());
        return 2;
    }
    ReplayReadResult read = readReplay(*file.bytes);
    if (!read.replay) {
        std::fprintf(stderr, "bv_replay: %s: %s%s\n", args[0].c_str(),
                     read.line ? ("line " + std::to_string(read.line) + ": ").c_str() : "", read.error.c_str());
        return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    ReplayPlayResult result;
    for (int i = 0; i < times; ++i) {
        ReplayPlayer player(*read.replay, gameVersion(), options);
        result = player.play([](Engine& e, StateProbe& p, StateSummary& s) { return startGameWithProbe(e, p, s); });
        if (!result.matched) break;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!result.matched) {
        std::printf("%s: differs at frame %llu: %s\n", args[0].c_str(),
                    static_cast<unsigned long long>(result.divergence->frame), result.divergence->message.c_str());
        return 1;
    }
    if (!quiet) {
        std::printf("%s: %llu frames, %zu checkpoints and the end match; %s\n", args[0].c_str(),
                    static_cast<unsigned long long>(result.frames), result.checkpoints, result.summary.c_str());
        if (result.pictures) std::printf("%zu pictures in %s\n", result.pictures, options.framesDir.c_str());
        std::printf("played %d time(s) in %.3f s: %.1f runs/s, %.0f frames/s\n", times, secs, times / secs,
                    times * static_cast<double>(result.frames) / secs);
    }
    return 0;
}

int recordGoldens(const std::vector<std::string>& args) {
    if (args.empty()) return usage();
    int failed = 0;
    for (const GoldenRun& run : goldenRuns()) {
        if (args.size() > 1 && std::find(args.begin() + 1, args.end(), run.name) == args.end()) continue;
        Replay replay;
        std::string why;
        if (!run.record(replay, why)) {
            std::fprintf(stderr, "bv_replay: %s: %s\n", run.name.c_str(), why.c_str());
            ++failed;
            continue;
        }
        const std::string path = args[0] + "/" + run.name + ".bvr";
        std::ofstream out(path, std::ios::binary);
        out << writeReplay(replay);
        if (!out) {
            std::fprintf(stderr, "bv_replay: cannot write %s\n", path.c_str());
            ++failed;
            continue;
        }
        std::printf("%s: %llu frames, %zu checkpoints; %s\n", path.c_str(),
                    static_cast<unsigned long long>(replay.frameCount()), replay.checkpoints.size(),
                    replay.endSummary.c_str());
    }
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "play") return play(args);
    if (command == "record-goldens") return recordGoldens(args);
    return usage();
}
