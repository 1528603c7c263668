// BV in a browser: the page passes no arguments; the game fills the canvas.
// Every visit is kept as a replay, which the page can download
// (Module.bvDownloadReplay()) and the error report writes and names; a page
// given a replay (?replay=URL) plays it instead of a new run.
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/DesignResolution.h"
#include "app/ReplayState.h"
#include "app/StartUp.h"
#include "app/config.h"
#include "bv/core/Audio.h"
#include "bv/core/Error.h"
#include "bv/core/Log.h"
#include "bv/replay/ReplayPlayback.h"
#include "bv/replay/ReplayRecorder.h"
#include "bv/storage/BoundedRead.h"
#include "bv/storage/FileSystem.h"
#include "bv/storage/SettingsStore.h"
#include "sdl2/RunGame.h"
#include "web/WebReplay.h"

namespace {

using namespace bv;

class SilentAudio : public Audio {
public:
    void playEffect(const std::string&) override {}
    void pauseBackgroundMusic() override {}
};

// The replay the page was given, if it reads as one.
std::unique_ptr<ReplayPlayback> givenReplay() {
    const BoundedRead file = readBoundedFile(kWebGivenReplay, kReplayFileMaxBytes);
    if (!file) {
        if (!file.missing) StderrLog().error(std::string("replay: ") + kWebGivenReplay + " " + file.problem);
        return nullptr;
    }
    ReplayReadResult read = readReplay(*file.bytes);
    if (!read.replay) {
        StderrLog().error(std::string("replay: ") + kWebGivenReplay + ": " + read.error);
        return nullptr;
    }
    return std::make_unique<ReplayPlayback>(std::move(*read.replay), gameVersion());
}

}  // namespace

int main() {
    GameHooks hooks;
    hooks.windowShape = kTallDesign;
    // Both live as long as the page: the browser drives the loop after main.
    static std::unique_ptr<ReplayPlayback> playback = givenReplay();
    static ReplayRecorder recorder(gameVersion());
    if (playback) {
        hooks.playback = playback.get();
        // The play's settings and pictures stay in memory, apart from the
        // visitor's own, and it plays silent: the page's sound device stays
        // open but unused (closing it under the browser's audio callback
        // breaks that callback).
        hooks.services = [](EngineServices real) {
            static EngineServices keptOpen;
            auto files = std::make_unique<FileSystem>(real.files->resourceRoot(), "/replay-play/");
            auto log = std::move(real.log);
            keptOpen = std::move(real);
            return playback->services(std::move(log), std::move(files), std::make_unique<SilentAudio>(),
                                      "/replay-play/settings.sqlite3");
        };
        hooks.start = [](Engine& engine) -> std::shared_ptr<void> {
            playback->attach(engine);
            StateProbe probe;
            StateSummary summary;
            auto game = startGameWithProbe(engine, probe, summary);
            playback->setProbe(probe, summary);
            return game;
        };
        return runGame(hooks);
    }
    hooks.services = [](EngineServices s) { return recorder.wrap(std::move(s)); };
    hooks.start = [](Engine& engine) -> std::shared_ptr<void> {
        recorder.attach(engine);
        StateProbe probe;
        StateSummary summary;
        auto game = startGameWithProbe(engine, probe, summary);
        recorder.setProbe(probe, summary);
        webOfferReplay([] { return writeReplay(recorder.sofar()); });
        const std::string name = "error-replay-" + std::to_string(static_cast<long long>(std::time(nullptr))) + ".bvr";
        setErrorReportAppendix([&engine, name] {
            const std::string path = writeRunSoFar(recorder, engine.files(), name);
            return std::vector<std::string>{path.empty() ? "the replay of this run could not be written"
                                                         : "replay of this run: " + path +
                                                               " (Module.bvDownloadReplay() saves it)"};
        });
        return game;
    };
    return runGame(hooks);
}
