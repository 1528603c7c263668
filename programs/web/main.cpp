// BV in a browser: the page passes no arguments; the game fills the canvas.
// Every visit is kept as a replay, which the page can download
// (Module.bvDownloadReplay()) and the error report writes and names; a page
// given a replay (?replay=URL) plays it instead of a new run.
//
// Put together here: the web backend (runGame on the canvas, the browser's
// frame callback); a visit's services recorded into memory, or the given
// replay's, in memory apart from the visitor's, silent, with the links
// noted; the page's bridge (pageBridge), or the play's, which acts on
// nothing.
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/DesignResolution.h"
#include "app/config.h"
#include "bv/core/Audio.h"
#include "bv/core/Error.h"
#include "bv/core/Log.h"
#include "bv/replay/ReplayPlayback.h"
#include "bv/replay/ReplayRecorder.h"
#include "bv/storage/FileSystem.h"
#include "bv/storage/SettingsStore.h"
#include "common/GameStart.h"
#include "common/PlayBridge.h"
#include "common/ReplayFile.h"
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

// The page's bridge, the one place it is chosen.
std::unique_ptr<NativeBridge> pageBridge(Engine& engine) {
    return std::make_unique<PageBridge>(engine.log(), engine.files().writablePath() + "share.jpg");
}

// The replay the page was given, if it reads as one.
std::unique_ptr<ReplayPlayback> givenReplay() {
    ReplayFile file = readReplayFile(kWebGivenReplay);
    if (!file.replay) {
        // No replay given is the usual visit, not a problem.
        if (!file.unopened) StderrLog().error("replay: " + file.problem);
        return nullptr;
    }
    return std::make_unique<ReplayPlayback>(std::move(*file.replay), gameVersion());
}

// Plays the given replay: the play's settings and pictures stay in memory,
// apart from the visitor's own; it opens nothing and shares nothing, and it
// plays silent: the page's sound device stays open but unused (closing it
// under the browser's audio callback breaks that callback).
int playGiven(GameHooks& hooks, ReplayPlayback& given) {
    static ReplayPlayback* playback = &given;
    static auto asked = std::make_shared<PlayRequests>();
    hooks.playback = playback;
    hooks.services = [](EngineServices real) {
        static EngineServices keptOpen;
        auto files = std::make_unique<FileSystem>(real.files->resourceRoot(), "/replay-play/");
        auto log = std::move(real.log);
        keptOpen = std::move(real);
        return noteLinks(playback->services(std::move(log), std::move(files), std::make_unique<SilentAudio>(),
                                            "/replay-play/settings.sqlite3"),
                         asked);
    };
    hooks.start = [](Engine& engine) -> std::shared_ptr<void> { return startPlayed(engine, *playback, asked); };
    return runGame(hooks);
}

// A visit: recorded into memory all along, the replay offered to the page.
int playRecorded(GameHooks& hooks) {
    // Lives as long as the page: the browser drives the loop after main.
    static ReplayRecorder recorder(gameVersion());
    hooks.services = [](EngineServices s) { return recorder.wrap(std::move(s)); };
    hooks.start = [](Engine& engine) -> std::shared_ptr<void> {
        auto game = startRecorded(engine, recorder, pageBridge);
        webOfferReplay([] { return writeReplay(recorder.sofar()); });
        removeOldErrorReplays(engine.files().writablePath(), kErrorReplaysKept, engine.log());
        const std::string name = errorReplayName(static_cast<int64_t>(std::time(nullptr)));
        setErrorReportAppendix([&engine, name] {
            auto lines = writeErrorReplay(recorder, engine.files(), name);
            lines.front() += " (Module.bvDownloadReplay() saves it)";
            return lines;
        });
        return game;
    };
    return runGame(hooks);
}

}  // namespace

int main() {
    GameHooks hooks;
    hooks.windowShape = kTallDesign;
    // Lives as long as the page, like everything the loop uses after main.
    static std::unique_ptr<ReplayPlayback> given = givenReplay();
    if (given) return playGiven(hooks, *given);
    return playRecorded(hooks);
}
