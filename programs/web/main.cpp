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
#include "bv/storage/FileSystem.h"
#include "bv/storage/SettingsStore.h"
#include "native/DesktopBridge.h"
#include "sdl2/RunGame.h"
#include "web/Web.h"
#include "web/WebReplay.h"

namespace {

using namespace bv;

class SilentAudio : public Audio {
public:
    void playEffect(const std::string&) override {}
    void pauseBackgroundMusic() override {}
};

// The page's bridge: Share hands the round's snapshot to the browser (its
// share sheet, else a download); every other call is the desktop's, which
// has no native side.
class PageBridge : public NativeBridge {
public:
    PageBridge(Log& log, std::string snapshotPath) : desktop_(log), snapshotPath_(std::move(snapshotPath)), log_(log) {}
    NativeResult callStaticJava(const std::string& className, const std::string& method,
                                const std::vector<int>& intArgs, const std::string& signature) override {
        return desktop_.callStaticJava(className, method, intArgs, signature);
    }
    NativeResult callStaticObjC(const std::string& className, const std::string& method,
                                const std::vector<NamedArg>& args) override {
        if (className != "AppController" || (method != "shareAction" && method != "sendImageContent"))
            return desktop_.callStaticObjC(className, method, args);
        int score = 0;
        for (const NamedArg& a : args)
            if (a.name == "step") score = a.value;
        const bool shared = webShareSnapshot(snapshotPath_, score);
        if (!shared) log_.info("share: no snapshot to share yet (one is taken when a round ends)");
        return {shared, {}};
    }

private:
    DesktopBridge desktop_;
    std::string snapshotPath_;
    Log& log_;
};

// The replay the page was given, if it reads as one.
std::unique_ptr<ReplayPlayback> givenReplay() {
    std::ifstream in(kWebGivenReplay, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream text;
    text << in.rdbuf();
    ReplayReadResult read = readReplay(text.str());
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
        auto game =
            startGameWithProbe(engine, probe, summary,
                               std::make_unique<PageBridge>(engine.log(), engine.files().writablePath() + "share.jpg"));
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
