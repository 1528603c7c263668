// BV on the desktop: the command line, then the game in a window.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/DesignResolution.h"
#include "app/ReplayState.h"
#include "app/StartUp.h"
#include "app/config.h"
#include "bv/core/Error.h"
#include "bv/core/Log.h"
#include "bv/replay/ReplayPlayback.h"
#include "bv/replay/ReplayRecorder.h"
#include "bv/storage/BoundedRead.h"
#include "bv/storage/FileSystem.h"
#include "bv/storage/Resources.h"
#include "bv/storage/SettingsStore.h"
#include "desktop/CommandLine.h"
#include "desktop/Desktop.h"
#include "sdl2/MixerAudio.h"

namespace {

void printUsage(FILE* out) {
    using namespace bv;
    const char* tmp = std::getenv("TMPDIR");
    // Only the first and the last candidate are printed, so the list must not be empty. The
    // variables are passed on as getenv gives them, null when unset.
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
                 "  --record FILE    write the replay of this run to FILE when the window closes\n"
                 "  --replay FILE    play the replay in FILE at its recorded pace (Space pauses,\n"
                 "                   the right arrow plays one frame); the exit status is 1 when\n"
                 "                   the play differs from the recording, 2 when FILE is no replay\n"
                 "  --help           show this help and exit\n"
                 "  --version        show the version and exit\n"
                 "\n"
                 "Files:\n"
                 "  settings and downloaded pictures: %s\n"
                 "    (else %s)\n"
                 "  the game's images, sounds and layouts: %sres/\n"
                 "\n"
                 "BV_FRAME_LOG=FILE writes each frame's interval and each touch to FILE on exit.\n"
                 "Every run is kept as a replay in memory; an error report writes it into the\n"
                 "settings folder and names the file.\n",
                 logSafe(dirs.front()).c_str(), logSafe(dirs.back()).c_str(), logSafe(resourceRoot()).c_str());
}

using namespace bv;

// The replay of every run stays in memory; an error report writes it into
// the writable directory and names it, and --record writes it at the end.
int playRecorded(GameHooks& hooks, const std::string& recordPath) {
    // The hooks below capture this recorder and other locals by reference, so they are good only
    // until this function returns; the caller must not run the same hooks again afterwards.
    ReplayRecorder recorder(gameVersion());
    // The name is fixed once, from the second of the launch, so several error reports in one run
    // all use the same file name.
    const std::string errorReplay =
        "error-replay-" + std::to_string(static_cast<long long>(std::time(nullptr))) + ".bvr";
    hooks.services = [&](EngineServices s) { return recorder.wrap(std::move(s)); };
    hooks.start = [&](Engine& engine) -> std::shared_ptr<void> {
        // The recorder is attached before the game starts, so it is in place for whatever the
        // start does. The probe and summary can only be handed over afterwards, because
        // startGameWithProbe fills them in.
        recorder.attach(engine);
        StateProbe probe;
        StateSummary summary;
        auto game = startGameWithProbe(engine, probe, summary);
        recorder.setProbe(probe, summary);
        // The callback holds references to the recorder and the engine and may be called at any
        // error report from here on, which is why loopEnded takes it away again.
        setErrorReportAppendix([&recorder, &engine, errorReplay] {
            const std::string path = writeRunSoFar(recorder, engine.files(), errorReplay);
            return std::vector<std::string>{path.empty() ? "the replay of this run could not be written"
                                                         : "replay of this run: " + path};
        });
        return game;
    };
    // Starts true so that a run without --record, which writes nothing, is not counted as a failed
    // write.
    bool written = true;
    hooks.loopEnded = [&](Engine& engine) {
        // Cleared first, while the engine and the recorder still exist; left in place, a later
        // error report would reach through dangling references.
        setErrorReportAppendix(nullptr);
        if (!recordPath.empty()) {
            std::ofstream out(recordPath, std::ios::binary | std::ios::trunc);
            // The replay is finished and written before the recorder is detached below.
            out << writeReplay(recorder.finish());
            written = static_cast<bool>(out);
            if (!written) engine.log().error("cannot write the replay " + logSafe(recordPath));
        }
        recorder.detach();
    };
    const int status = runGame(hooks);
    // A failing status of the game itself comes first; a replay that could not be written only
    // turns a 0 into 1.
    return status != 0 ? status : written ? 0 : 1;
}

// Plays a replay in the window; settings and pictures go to a folder of the
// play's own, never to the player's.
int playReplay(GameHooks& hooks, const std::string& path) {
    const BoundedRead file = readBoundedFile(path, kReplayFileMaxBytes);
    if (!file) {
        std::fprintf(stderr, "bv: cannot read the replay %s: %s\n", logSafe(path).c_str(), file.problem.c_str());
        return 2;
    }
    ReplayReadResult read = readReplay(*file.bytes);
    if (!read.replay) {
        std::fprintf(stderr, "bv: %s: %s%s\n", logSafe(path).c_str(),
                     read.line ? ("line " + std::to_string(read.line) + ": ").c_str() : "",
                     logSafe(read.error).c_str());
        return 2;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "bv-replay-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so from here on tmpl is the real folder's name, and
    // the removal after the run relies on that.
    if (!mkdtemp(tmpl.data())) {
        std::fprintf(stderr, "bv: cannot make a folder for the replay's settings\n");
        return 1;
    }
    // The slash is needed because file names are simply appended, as in dir + "settings.sqlite3".
    const std::string dir = tmpl + "/";
    // The replay is moved out of read, so later code must ask playback.replay() for it.
    ReplayPlayback playback(std::move(*read.replay), gameVersion());
    hooks.playback = &playback;
    hooks.services = [&](EngineServices real) {
        // The game's resources still come from the real root; only the writable folder is replaced
        // by the temporary one.
        auto files = std::make_unique<FileSystem>(real.files->resourceRoot(), dir);
        // The sounds are looked up through the play's own file service.
        real.audio.reset();
        // Built before the two pointers are moved away on the next line. The moves hand over
        // ownership but leave the objects where they are, so what the audio was given stays valid.
        auto audio = std::make_unique<MixerAudio>(*files, *real.log);
        return playback.services(std::move(real.log), std::move(files), std::move(audio), dir + "settings.sqlite3");
    };
    hooks.start = [&](Engine& engine) -> std::shared_ptr<void> {
        // Attach, start, then set the probe: the same order as in playRecorded.
        playback.attach(engine);
        StateProbe probe;
        StateSummary summary;
        auto game = startGameWithProbe(engine, probe, summary);
        playback.setProbe(probe, summary);
        return game;
    };
    // These outlive the loop so that the result can be printed after runGame has returned;
    // loopEnded fills them in before it detaches the playback.
    std::optional<ReplayDivergence> verdict;
    bool finished = false;
    std::string summary;
    hooks.loopEnded = [&](Engine&) {
        // A play counts as finished when all frames were played or when it already differs. If the
        // window is closed at frame 300 of 1000 with no difference, this stays false, no verdict
        // is asked for, and the run is reported as stopped.
        finished = playback.framesPlayed() >= playback.replay().frameCount() || playback.divergence();
        if (finished) verdict = playback.verdict();
        summary = playback.summary();
        playback.detach();
    };
    const int status = runGame(hooks);
    std::error_code ec;
    // The error code form does not throw on a file system error, so a folder that cannot be
    // removed leaves the play's result as it is.
    std::filesystem::remove_all(tmpl, ec);
    // A failure of the game itself is passed on before any verdict, and nothing is printed about
    // the match.
    if (status != 0) return status;
    if (verdict) {
        std::printf("%s: differs at frame %llu: %s\n", logSafe(path).c_str(),
                    static_cast<unsigned long long>(verdict->frame), logSafe(verdict->message).c_str());
        return 1;
    }
    // Closing the window early is no failure: the status is 0, though the end was never compared.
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
            // A refused command line gives status 2 with the reason and the usage on stderr,
            // whereas --help prints the same usage on stdout and gives 0.
            std::fprintf(stderr, "bv: %s\n\n", cmd.problem.c_str());
            printUsage(stderr);
            return 2;
        case CommandLine::Action::Play:
            break;
    }
    GameHooks hooks;
    hooks.renderer = cmd.renderer;
    // Every desktop and browser gets the tall design, whatever its window.
    hooks.windowShape = kTallDesign;
    // A replay path decides the mode: when it is set, recordPath is not looked at.
    if (!cmd.replayPath.empty()) return playReplay(hooks, cmd.replayPath);
    return playRecorded(hooks, cmd.recordPath);
}
