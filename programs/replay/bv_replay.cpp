// bv_replay: plays replays headless, as fast as they go, and records the
// golden replays of the tests. Put together from the headless player
// (ReplayPlayer: the replay's services, a software screen), the links noted
// and the play's bridge; the golden runs record the headless driver's
// services with the same bridge (RecordedRun.h).
//
//   bv_replay play FILE [--pictures DIR] [--from N] [--to N] [--every N] [--times N] [--quiet]
//   bv_replay record-goldens DIR [NAME...]
//
// play exits with 0 when every checkpoint and the end match, 1 when the run
// went another way (the first differing frame is printed), 2 when the file
// is not a replay this build plays or a file or folder cannot be read or
// written (one line on stderr), 64 for a wrong command line. A play acts on
// nothing outside: what it asked for (Share, links) is listed, not done.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "GoldenRuns.h"
#include "app/config.h"
#include "bv/core/Log.h"
#include "bv/replay/Replay.h"
#include "common/GameStart.h"
#include "common/PlayBridge.h"
#include "common/ReplayFile.h"
#include "headless/ReplayPlayer.h"

namespace {

using namespace bv;

constexpr const char* kUsage =
    "usage: bv_replay play FILE [--pictures DIR] [--from N] [--to N] [--every N] [--times N] [--quiet]\n"
    "       bv_replay record-goldens DIR [NAME...]\n"
    "       bv_replay --help\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 64;
}

int help() {
    std::fputs(kUsage, stdout);
    std::fputs(
        "\n"
        "play plays FILE headless, as fast as it goes, and compares every checkpoint\n"
        "and the end with the recording: exit 0 when all match, 1 when the run went\n"
        "another way (the first differing frame is printed), 2 when FILE is no replay\n"
        "this build plays or a file or folder cannot be read or written.\n"
        "  --pictures DIR  save frames as DIR/frame-NNNNNN.png (every frame unless\n"
        "                  --from, --to or --every narrow it)\n"
        "  --from N        the first frame to save (from 1)\n"
        "  --to N          the last frame to save\n"
        "  --every N       save every Nth frame of the range\n"
        "  --times N       play N times (for timing)\n"
        "  --quiet         print nothing when all match\n"
        "A play acts on nothing outside the game: Share, links and the other native\n"
        "calls it makes are listed, never done.\n"
        "\n"
        "record-goldens records the golden replays of the tests into DIR (only those\n"
        "NAMEd, when given).\n",
        stdout);
    return 0;
}

// A count on the command line: a whole decimal number from 1, nothing else
// ("abc", "-3", "5x" and 0 are refused, not read as 0 or as all).
bool readCount(const std::string& option, const std::string& text, uint64_t& out) {
    uint64_t n = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, n);
    if (text.empty() || error != std::errc() || at != end || n == 0) {
        std::fprintf(stderr, "bv_replay: %s wants a whole number from 1, not \"%s\"\n", option.c_str(),
                     logSafe(text).c_str());
        return false;
    }
    out = n;
    return true;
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
            if (!readCount(a, *v, options.firstPicture)) return usage();
        } else if (a == "--to" && (v = value())) {
            if (!readCount(a, *v, options.lastPicture)) return usage();
        } else if (a == "--every" && (v = value())) {
            if (!readCount(a, *v, options.pictureEvery)) return usage();
        } else if (a == "--times" && (v = value())) {
            uint64_t n = 0;
            if (!readCount(a, *v, n)) return usage();
            times = static_cast<int>(std::min<uint64_t>(n, 1000000));
        } else {
            return usage();
        }
    }
    if (!options.framesDir.empty() && options.lastPicture == 0) options.lastPicture = ~0ull;
    ReplayFile file = readReplayFile(args[0]);
    if (!file.replay) {
        std::fprintf(stderr, "bv_replay: %s\n", file.problem.c_str());
        return 2;
    }
    auto asked = std::make_shared<PlayRequests>();
    options.wrapServices = [&asked](EngineServices s) { return noteLinks(std::move(s), asked); };
    const auto t0 = std::chrono::steady_clock::now();
    ReplayPlayResult result;
    for (int i = 0; i < times; ++i) {
        asked = std::make_shared<PlayRequests>();
        ReplayPlayer player(*file.replay, gameVersion(), options);
        result = player.play(
            [&asked](Engine& e, StateProbe& p, StateSummary& s) { return startPlayedGame(e, p, s, asked); });
        if (!result.matched || !result.picturesProblem.empty()) break;
    }
    const std::string name = logSafe(args[0]);
    if (!result.picturesProblem.empty()) {
        std::fprintf(stderr, "bv_replay: %s\n", result.picturesProblem.c_str());
        return 2;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!result.matched) {
        std::printf("%s: differs at frame %llu: %s\n", name.c_str(),
                    static_cast<unsigned long long>(result.divergence->frame),
                    logSafe(result.divergence->message).c_str());
        return 1;
    }
    if (!quiet) {
        std::printf("%s: %llu frames, %zu checkpoints and the end match; %s\n", name.c_str(),
                    static_cast<unsigned long long>(result.frames), result.checkpoints, result.summary.c_str());
        if (result.pictures) std::printf("%zu pictures in %s\n", result.pictures, logSafe(options.framesDir).c_str());
        if (asked->count()) std::printf("not acted on: %s\n", asked->describe().c_str());
        std::printf("played %d time(s) in %.3f s: %.1f runs/s, %.0f frames/s\n", times, secs, times / secs,
                    times * static_cast<double>(result.frames) / secs);
    }
    return 0;
}

int recordGoldens(const std::vector<std::string>& args) {
    if (args.empty()) return usage();
    std::error_code ec;
    if (!std::filesystem::is_directory(args[0], ec)) {
        std::fprintf(stderr, "bv_replay: %s is no folder to record into\n", logSafe(args[0]).c_str());
        return 2;
    }
    int failed = 0;
    bool unwritten = false;
    for (const GoldenRun& run : goldenRuns()) {
        if (args.size() > 1 && std::find(args.begin() + 1, args.end(), run.name) == args.end()) continue;
        Replay replay;
        std::string why;
        if (!run.record(replay, why)) {
            std::fprintf(stderr, "bv_replay: %s: %s\n", run.name.c_str(), logSafe(why).c_str());
            ++failed;
            continue;
        }
        const std::string path = args[0] + "/" + run.name + ".bvr";
        std::ofstream out(path, std::ios::binary);
        out << writeReplay(replay);
        if (!out) {
            std::fprintf(stderr, "bv_replay: cannot write %s\n", logSafe(path).c_str());
            unwritten = true;
            continue;
        }
        std::printf("%s: %llu frames, %zu checkpoints; %s\n", logSafe(path).c_str(),
                    static_cast<unsigned long long>(replay.frameCount()), replay.checkpoints.size(),
                    replay.endSummary.c_str());
    }
    return unwritten ? 2 : failed ? 1 : 0;
}

int run(std::vector<std::string> args) {
    if (args.empty()) return usage();
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "-h") return help();
    if (command == "play") return play(args);
    if (command == "record-goldens") return recordGoldens(args);
    return usage();
}

}  // namespace

int main(int argc, char** argv) {
    // A file or folder that fails on the way is one line and status 2, as
    // every file problem here is, never an abort.
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::filesystem::filesystem_error& e) {
        std::fprintf(stderr, "bv_replay: %s\n", logSafe(e.what()).c_str());
        return 2;
    }
}
