// BV on the desktop: the command line, then the game in a window.
//
// Put together here: the desktop backend (runGame, the window and its frame
// loop); a run's services recorded into memory (ReplayRecorder), or, with
// --replay, the replay's (ReplayPlayback) in a folder of the play's own with
// the links noted; the desktop's bridge, whose Share saves the snapshot into
// the pictures folder, or the play's, which acts on nothing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/DesignResolution.h"
#include "app/config.h"
#include "bv/core/Error.h"
#include "bv/core/Log.h"
#include "bv/replay/ReplayPlayback.h"
#include "bv/replay/ReplayRecorder.h"
#include "bv/storage/FileSystem.h"
#include "bv/storage/Resources.h"
#include "bv/storage/SettingsStore.h"
#include "common/GameStart.h"
#include "common/PlayBridge.h"
#include "common/ReplayFile.h"
#include "desktop/CommandLine.h"
#include "desktop/Desktop.h"
#include "native/DesktopBridge.h"
#include "sdl2/MixerAudio.h"

namespace {

void printUsage(FILE* out) {
    using namespace bv;
    const char* tmp = std::getenv("TMPDIR");
    const auto dirs = dataDirectoryCandidates(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), tmp,
                                              static_cast<unsigned>(getuid()));
    std::fprintf(out,
                 "Usage: bv [--renderer=MODE] [--record FILE]\n"
                 "       bv [--renderer=MODE] --replay FILE\n"
                 "       bv --help | --version\n"
                 "\n"
                 "BV is a one-touch arcade game: hold the mouse button (or Space, or a gamepad's\n"
                 "A) to lift the ball, let go to let it fall, and steer it through the\n"
                 "obstacles. On the menus the arrow keys (or the d-pad) move among the buttons\n"
                 "and Return presses one; Escape says no to an offer. F11 toggles full screen.\n"
                 "\n"
                 "Options:\n"
                 "  --renderer=MODE  how to draw: auto (the default: SDL's software renderer\n"
                 "                   where OpenGL runs on the CPU, else the accelerated one),\n"
                 "                   software or accelerated; also set by BV_RENDERER=MODE\n"
                 "  --pacing=fixed   always 100 frames a second (also BV_PACING=fixed)\n"
                 "  --record FILE    write the replay of this run to FILE when the window closes\n"
                 "  --replay FILE    play the replay in FILE at its recorded pace (Space pauses,\n"
                 "                   the right arrow plays one frame); it saves no picture and\n"
                 "                   opens no link; the exit status is 1 when the play differs\n"
                 "                   from the recording, 2 when FILE is no replay\n"
                 "  --help           show this help and exit\n"
                 "  --version        show the version and exit\n"
                 "\n"
                 "Files:\n"
                 "  settings and downloaded pictures: %s\n"
                 "    (else %s)\n"
                 "  the game's images, sounds and layouts: %sres/\n"
                 "  Share's pictures: BV/ in the pictures folder (as user-dirs.dirs names it)\n"
                 "\n"
                 "BV_FRAME_LOG=FILE writes each frame's interval and each touch to FILE on exit.\n"
                 "Every run is kept as a replay in memory; an error report writes it into the\n"
                 "settings folder and names the file. Past 4 MB the replay stops and the run's\n"
                 "last five minutes go beside it as text; the newest five error replays stay.\n"
                 "\n"
                 "Exit status: 0 when the window is closed; 1 when no window can be opened or\n"
                 "the replay of --record cannot be written; 2 for a bad command line. The\n"
                 "manual page, bv(6), says more.\n",
                 logSafe(dirs.front()).c_str(), logSafe(dirs.back()).c_str(), logSafe(resourceRoot()).c_str());
}

using namespace bv;

// The desktop's bridge: Share saves the round's snapshot into the pictures
// folder and shows it; the rest is the phones' and is logged as missing.
std::unique_ptr<NativeBridge> desktopBridge(Engine& engine) {
    return makeDesktopBridge(engine.log(), engine.files().writablePath() + "share.jpg");
}

// A run of the game: recorded into memory all along; an error report writes
// the replay so far into the writable directory and names it, and --record
// writes it at the end.
int playRecorded(GameHooks& hooks, const std::string& recordPath) {
    ReplayRecorder recorder(gameVersion());
    const std::string errorReplay = errorReplayName(static_cast<int64_t>(std::time(nullptr)));
    hooks.services = [&](EngineServices s) { return recorder.wrap(std::move(s)); };
    hooks.start = [&](Engine& engine) -> std::shared_ptr<void> {
        auto game = startRecorded(engine, recorder, desktopBridge);
        // The newest few error replays stay; older ones go.
        removeOldErrorReplays(engine.files().writablePath(), kErrorReplaysKept, engine.log());
        setErrorReportAppendix(
            [&recorder, &engine, errorReplay] { return writeErrorReplay(recorder, engine.files(), errorReplay); });
        return game;
    };
    bool written = true;
    hooks.loopEnded = [&](Engine& engine) {
        setErrorReportAppendix(nullptr);
        if (!recordPath.empty()) {
            std::ofstream out(recordPath, std::ios::binary | std::ios::trunc);
            out << writeReplay(recorder.finish());
            written = static_cast<bool>(out);
            if (!written) engine.log().error("cannot write the replay " + logSafe(recordPath));
        }
        recorder.detach();
    };
    const int status = runGame(hooks);
    return status != 0 ? status : written ? 0 : 1;
}

// Plays a replay in the window. It acts on nothing outside: settings and
// pictures go to a folder of the play's own, never to the player's, and
// Share and the links are noted, not acted on.
int playReplay(GameHooks& hooks, const std::string& path) {
    ReplayFile file = readReplayFile(path);
    if (!file.replay) {
        std::fprintf(stderr, "bv: %s\n", file.problem.c_str());
        return 2;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "bv-replay-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        std::fprintf(stderr, "bv: cannot make a folder for the replay's settings\n");
        return 1;
    }
    const std::string dir = tmpl + "/";
    ReplayPlayback playback(std::move(*file.replay), gameVersion());
    auto asked = std::make_shared<PlayRequests>();
    hooks.playback = &playback;
    hooks.services = [&](EngineServices real) {
        auto files = std::make_unique<FileSystem>(real.files->resourceRoot(), dir);
        // The sounds are looked up through the play's own file service.
        real.audio.reset();
        auto audio = std::make_unique<MixerAudio>(*files, *real.log);
        return noteLinks(
            playback.services(std::move(real.log), std::move(files), std::move(audio), dir + "settings.sqlite3"),
            asked);
    };
    hooks.start = [&](Engine& engine) -> std::shared_ptr<void> { return startPlayed(engine, playback, asked); };
    std::optional<ReplayDivergence> verdict;
    bool finished = false;
    std::string summary;
    hooks.loopEnded = [&](Engine&) {
        finished = playback.framesPlayed() >= playback.replay().frameCount() || playback.divergence();
        if (finished) verdict = playback.verdict();
        summary = playback.summary();
        playback.detach();
    };
    const int status = runGame(hooks);
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    if (status != 0) return status;
    if (asked->count()) std::printf("%s: not acted on: %s\n", logSafe(path).c_str(), asked->describe().c_str());
    if (verdict) {
        std::printf("%s: differs at frame %llu: %s\n", logSafe(path).c_str(),
                    static_cast<unsigned long long>(verdict->frame), logSafe(verdict->message).c_str());
        return 1;
    }
    if (!finished) {
        std::printf("%s: stopped at frame %llu of %llu\n", logSafe(path).c_str(),
                    static_cast<unsigned long long>(playback.framesPlayed()),
                    static_cast<unsigned long long>(playback.replay().frameCount()));
        return 0;
    }
    std::printf("%s: %llu frames, %zu checkpoints and the end match; %s\n", logSafe(path).c_str(),
                static_cast<unsigned long long>(playback.framesPlayed()), playback.checkpointsMatched(),
                summary.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace bv;
    const CommandLine cmd = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (cmd.action) {
        case CommandLine::Action::Help:
            printUsage(stdout);
            return 0;
        case CommandLine::Action::Version:
            std::printf("bv %s\n", gameVersion().c_str());
            return 0;
        case CommandLine::Action::Refuse:
            std::fprintf(stderr, "bv: %s; try `bv --help`\n", cmd.problem.c_str());
            return 2;
        case CommandLine::Action::Play:
            break;
    }
    GameHooks hooks;
    hooks.renderer = cmd.renderer;
    hooks.pacing = cmd.pacing;
    // Every desktop and browser gets the tall design, whatever its window.
    hooks.windowShape = kTallDesign;
    if (!cmd.replayPath.empty()) return playReplay(hooks, cmd.replayPath);
    return playRecorded(hooks, cmd.recordPath);
}
