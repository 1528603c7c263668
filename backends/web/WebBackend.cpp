// The browser backend. The page's start-up (src/main.cpp) is the desktop's:
// runGame here builds the same engine on a canvas that fills the browser
// window, and hands the frame loop to the browser.
//
// Frames come from the browser's display refresh (requestAnimationFrame),
// at most 100 a second (FrameGate). While the page is away (hidden, frozen,
// left) the page's script stops the frame loop and the sound; the first
// frame after the return steps one frame interval. A lost WebGL context is
// waited out, and the renderer and its textures are made anew when it is back.
//
// Before main runs, the page's script has mounted the persistent storage at
// the writable folder and loaded it (see pre.js), so the settings store opens
// on the stored file. Every settings write and every finished download is
// followed by a sync back to the browser's storage.
#include <SDL.h>
#include <cxxabi.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

#include "bv/core/Engine.h"
#include "bv/core/Error.h"
#include "bv/core/Log.h"
#include "bv/scene/Label.h"
#include "render/Screen.h"
#include "render/TextureCache.h"
#include "sdl2/MixerAudio.h"
#include "sdl2/RunGame.h"
#include "sdl2/SdlDevice.h"
#include "sdl2/SdlWindow.h"
#include "web/FrameGate.h"
#include "web/Web.h"
#include "web/WebReplay.h"

namespace bv {

namespace {

constexpr const char* kWritableDir = "/bv/";
constexpr const char* kResourceRoot = "/";

// Settings writes go to the SQLite file at once; the browser's copy follows.
class SyncedSettings : public SettingsStore {
public:
    explicit SyncedSettings(std::unique_ptr<SettingsStore> inner) : inner_(std::move(inner)) {}
    bool getBool(const std::string& key, bool def) override { return inner_->getBool(key, def); }
    int64_t getInt(const std::string& key, int64_t def) override { return inner_->getInt(key, def); }
    std::string getString(const std::string& key, const std::string& def) override {
        return inner_->getString(key, def);
    }
    void setBool(const std::string& key, bool value) override {
        inner_->setBool(key, value);
        webSyncStorage();
    }
    void setInt(const std::string& key, int64_t value) override {
        inner_->setInt(key, value);
        webSyncStorage();
    }
    void setString(const std::string& key, const std::string& value) override {
        inner_->setString(key, value);
        webSyncStorage();
    }
    int64_t addInt(const std::string& key, int64_t n, int64_t def) override {
        const int64_t sum = inner_->addInt(key, n, def);
        webSyncStorage();
        return sum;
    }
    void setIntMax(const std::string& key, int64_t value) override {
        inner_->setIntMax(key, value);
        webSyncStorage();
    }
    bool knows(const std::string& key) override { return inner_->knows(key); }
    // The store's retries; what they save reaches the browser's storage with
    // the next change.
    void poll(double dt) override { inner_->poll(dt); }

private:
    std::unique_ptr<SettingsStore> inner_;
};

// Everything the frame callback needs; main's stack is gone once the browser
// drives the loop.
struct WebState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // null while the WebGL context is lost
    SdlDevice* device = nullptr;       // the engine's, told of a new renderer
    std::unique_ptr<Engine> engine;
    std::shared_ptr<void> game;
    std::map<SDL_FingerID, int> fingers;
    bool mouseDown = false;
    FrameGate gate;
    bool remakeRenderer = false;  // the WebGL context is back
    int renderersMade = 0;
    bool loopStarted = false;
    double longestStep = 0;  // seconds, since the start or the page's last return
    std::string stateJson;
    ReplayPlayback* playback = nullptr;  // a given replay, played instead of a new run
};
WebState* g_web = nullptr;

Vec2 toDesign(const WebState& s, double wx, double wy) {
    return windowPointToDesign(s.window, s.renderer, s.engine->designSize(), wx, wy);
}

// The mouse and the first finger down are touch 0; fingers added while one
// is down count on from 1.
int fingerId(WebState& s) {
    bool zeroTaken = s.mouseDown;
    for (const auto& [f, id] : s.fingers)
        if (id == 0) zeroTaken = true;
    if (!zeroTaken) return 0;
    int id = 1;
    for (bool used = true; used; ++id) {
        used = false;
        for (const auto& [f, other] : s.fingers)
            if (other == id) used = true;
        if (!used) return id;
    }
    return id;
}

void handleEvent(WebState& s, const SDL_Event& ev) {
    Engine& engine = *s.engine;
    switch (ev.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (ev.button.button == SDL_BUTTON_LEFT && ev.button.which != SDL_TOUCH_MOUSEID && !s.mouseDown) {
                bool fingerIsZero = false;
                for (const auto& [f, id] : s.fingers)
                    if (id == 0) fingerIsZero = true;
                if (fingerIsZero) break;
                s.mouseDown = true;
                engine.touch(TouchPhase::Began, 0, toDesign(s, ev.button.x, ev.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            if (s.mouseDown && ev.motion.which != SDL_TOUCH_MOUSEID)
                engine.touch(TouchPhase::Moved, 0, toDesign(s, ev.motion.x, ev.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (ev.button.button == SDL_BUTTON_LEFT && s.mouseDown && ev.button.which != SDL_TOUCH_MOUSEID) {
                s.mouseDown = false;
                engine.touch(TouchPhase::Ended, 0, toDesign(s, ev.button.x, ev.button.y));
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (ev.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            const Vec2 p = fingerToDesign(s.window, s.renderer, engine.designSize(), ev.tfinger.x, ev.tfinger.y);
            if (ev.type == SDL_FINGERDOWN) {
                if (s.fingers.count(ev.tfinger.fingerId)) break;
                const int id = fingerId(s);
                s.fingers[ev.tfinger.fingerId] = id;
                engine.touch(TouchPhase::Began, id, p);
            } else {
                auto it = s.fingers.find(ev.tfinger.fingerId);
                if (it == s.fingers.end()) break;
                const int id = it->second;
                if (ev.type == SDL_FINGERUP) s.fingers.erase(it);
                engine.touch(ev.type == SDL_FINGERUP ? TouchPhase::Ended : TouchPhase::Moved, id, p);
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (s.renderer &&
                (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || ev.window.event == SDL_WINDOWEVENT_RESIZED))
                takeDrawableSize(engine, s.renderer);
            break;
        default:
            break;
    }
}

// WebGL first; the software renderer (drawing into a 2D canvas) where the
// browser has no WebGL.
SDL_Renderer* makeRenderer(SDL_Window* window, Log& log) {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer) {
        log.info(std::string("bv: no WebGL (") + SDL_GetError() + "); drawing in software");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    return renderer;
}

void useRenderer(WebState& s, SDL_Renderer* renderer) {
    s.renderer = renderer;
    s.device->setRenderer(renderer);
    if (renderer) {
        ++s.renderersMade;
        attachRenderer(*s.engine, renderer);
    } else {
        s.engine->screen().renderer = nullptr;
    }
    s.engine->redrawAll();
}

// The context is gone with every texture and program in it: the renderer
// goes now, while its calls still do nothing, and the images forget the
// textures they held. Cancelling the event lets the browser restore it.
EM_BOOL onContextLost(int, const void*, void*) {
    WebState& s = *g_web;
    s.engine->log().info("bv: the WebGL context is lost; drawing waits for it");
    s.remakeRenderer = false;
    if (s.renderer) SDL_DestroyRenderer(s.renderer);
    rendererLost();
    useRenderer(s, nullptr);
    return EM_TRUE;
}

EM_BOOL onContextRestored(int, const void*, void*) {
    g_web->remakeRenderer = true;
    return EM_TRUE;
}

void frame() {
    WebState& s = *g_web;
    if (s.playback) {
        // A given replay: one recorded frame per frame the gate lets through;
        // each takes the interval it was recorded with.
        if (!s.gate.refresh(emscripten_get_now())) return;
        webReplayFrame(*s.engine, s.renderer, *s.playback);
        if (s.engine->frameCount() == 1) webSignalReady();
        return;
    }
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) handleEvent(s, ev);
    const std::optional<double> dt = s.gate.refresh(emscripten_get_now());
    if (!dt) return;
    if (s.remakeRenderer) {
        s.remakeRenderer = false;
        SDL_Renderer* renderer = makeRenderer(s.window, s.engine->log());
        if (renderer)
            s.engine->log().info("bv: the WebGL context is back; the screen is drawn anew");
        else
            s.engine->log().error(std::string("bv: cannot draw into the canvas again: ") + SDL_GetError());
        useRenderer(s, renderer);
    }
    if (*dt > s.longestStep) s.longestStep = *dt;
    s.engine->frame(*dt);
    if (s.renderer) {
        s.engine->render();
        SDL_RenderPresent(s.renderer);
    }
    if (s.engine->frameCount() == 1) webSignalReady();
}

std::string sceneName(Scene* scene) {
    if (!scene) return "";
    const char* mangled = typeid(*scene).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : mangled;
    std::free(plain);
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// The texts of the labels under node, in drawing order.
void collectLabels(const Node& node, std::vector<std::string>& out) {
    if (auto* label = dynamic_cast<const Label*>(&node)) out.push_back(label->getString());
    for (const auto& child : node.getChildren()) collectLabels(*child, out);
}

std::string jsonText(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    return out + "\"";
}

}  // namespace

int runGame(const GameHooks& hooks) {
    auto logOwned = std::make_unique<ConsoleLog>();
    Log& log = *logOwned;
    installErrorReport(&log);

    setSdlHints();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        log.error(std::string("bv: cannot start SDL in this browser: ") + SDL_GetError());
        return 1;
    }
    // The canvas fills the page (its style says so); the window takes its size.
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    const WindowSize unsaid = openingWindowSize(0, hooks.windowShape);
    const int winW = cssW >= 1 ? static_cast<int>(std::lround(cssW)) : unsaid.width;
    const int winH = cssH >= 1 ? static_cast<int>(std::lround(cssH)) : unsaid.height;
    SDL_Window* window = SDL_CreateWindow("BV", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, winW, winH,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        log.error(std::string("bv: cannot open the canvas: ") + SDL_GetError());
        return 1;
    }
    SDL_Renderer* renderer = makeRenderer(window, log);
    if (!renderer) {
        log.error(std::string("bv: cannot draw into the canvas: ") + SDL_GetError());
        return 1;
    }

    if (!webStorageIsPersistent())
        log.error("settings: the browser refuses persistent storage (" + webStorageError() +
                  "); settings are kept in memory for this visit only");

    EngineServices s;
    s.files = std::make_unique<FileSystem>(kResourceRoot, kWritableDir);
    s.settings =
        std::make_unique<SyncedSettings>(openSqliteSettings(s.files->writablePath() + "settings.sqlite3", log));
    s.audio = std::make_unique<MixerAudio>(*s.files, log);
    auto device = std::make_unique<SdlDevice>(renderer, webOpenInNewTab, log);
    SdlDevice* devicePtr = device.get();
    s.device = std::move(device);
    s.http = makeFetchHttpClient();
    s.log = std::move(logOwned);

    if (hooks.services) s = hooks.services(std::move(s));
    g_web = new WebState;
    g_web->playback = hooks.playback;
    g_web->window = window;
    g_web->device = devicePtr;
    g_web->engine = std::make_unique<Engine>(std::move(s));
    Engine& engine = *g_web->engine;
    installErrorReport(&engine.log());
    useRenderer(*g_web, renderer);
    emscripten_set_webglcontextlost_callback("#canvas", nullptr, EM_TRUE, onContextLost);
    emscripten_set_webglcontextrestored_callback("#canvas", nullptr, EM_TRUE, onContextRestored);
    g_web->game = hooks.start(engine);
    // A page that starts hidden (opened in a background tab) waits.
    webWatchAway();
    // From here the browser calls frame() at each display refresh; this
    // never returns.
    g_web->loopStarted = true;
    emscripten_set_main_loop(frame, 0, 1);
    return 0;
}

}  // namespace bv

// The page's script: the page went away (hidden, frozen, left) or came back.
// Away, no frame runs and the frame loop stops; back, the first frame steps
// one frame interval.
extern "C" EMSCRIPTEN_KEEPALIVE void bv_set_away(int away) {
    using namespace bv;
    if (!g_web) return;
    if (away && !g_web->gate.paused()) {
        g_web->gate.pause();
        if (g_web->loopStarted) emscripten_pause_main_loop();
    } else if (!away && g_web->gate.paused()) {
        g_web->gate.resume();
        g_web->longestStep = 0;
        if (g_web->loopStarted) emscripten_resume_main_loop();
    }
}

// The page's read-only view of the game, for its tests: the running scene's
// class name, the count of game overs, the frames run, the texts of its
// labels (the round's score first), the renderers made, whether the page is
// away and the longest step (seconds) a frame was given since the page last
// came back, as JSON.
extern "C" EMSCRIPTEN_KEEPALIVE const char* bv_state_json() {
    using namespace bv;
    if (!g_web || !g_web->engine) return "{}";
    Engine& e = *g_web->engine;
    Scene* scene = e.director().getRunningScene();
    std::vector<std::string> labels;
    if (scene) collectLabels(*scene, labels);
    std::string texts;
    for (const auto& t : labels) texts += (texts.empty() ? "" : ",") + jsonText(t);
    g_web->stateJson = "{\"scene\":" + jsonText(sceneName(scene)) +
                       ",\"retryNum\":" + std::to_string(e.settings().getInt("retryNum", 0)) +
                       ",\"frames\":" + std::to_string(e.frameCount()) + ",\"labels\":[" + texts + "]" +
                       ",\"renderers\":" + std::to_string(g_web->renderersMade) +
                       ",\"away\":" + (g_web->gate.paused() ? "true" : "false") +
                       ",\"longestStep\":" + std::to_string(g_web->longestStep) + "}";
    return g_web->stateJson.c_str();
}
