// The browser backend. The page's start-up (programs/web/main.cpp) is the desktop's:
// runGame here builds the same engine on a canvas that fills the browser
// window, a slice at a time with the browser's turn between, and hands the
// frame loop to the browser.
//
// Frames come from the browser's display refresh (requestAnimationFrame),
// at most 100 a second (FrameGate); a frame that would look like the last
// one is neither drawn nor presented, and while nothing moves the frames run
// on timers, one before each refresh, which spares the browser its own work
// of a refresh; while the game says it stays as it is for a while, one timer
// stands for the whole stretch (FrameSource). While the page is away (hidden, frozen,
// left) the page's script stops the frame loop and the sound; the first
// frame after the return steps one frame interval. A lost WebGL context is
// waited out, and the renderer and its textures are made anew when it is back.
//
// Before main runs, the page's script has mounted the persistent storage at
// the writable folder and loaded it (see pre.js), so the settings store opens
// on the stored file. Every finished download is followed by a sync back to
// the browser's storage; the settings are shared by the tabs (WebSettings.cpp).
#include <GLES2/gl2.h>
#include <SDL.h>
#include <SDL_ttf.h>
#include <cxxabi.h>
#include <emscripten.h>
#include <emscripten/html5.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "bv/core/Engine.h"
#include "bv/core/Error.h"
#include "bv/core/Log.h"
#include "bv/scene/Label.h"
#include "bv/scene/Scene.h"
#include "bv/storage/BoundedRead.h"
#include "bv/storage/FileSystem.h"
#include "bv/storage/Json.h"
#include "render/Bitmap.h"
#include "render/ImageTextures.h"
#include "render/Screen.h"
#include "render/TextureCache.h"
#include "sdl2/FrameGate.h"
#include "sdl2/RunGame.h"
#include "sdl2/SdlDevice.h"
#include "sdl2/SdlInput.h"
#include "sdl2/SdlWindow.h"
#include "web/FrameSource.h"
#include "web/Web.h"
#include "web/WebAudio.h"
#include "web/WebReplay.h"
#include "web/WebSettings.h"

namespace bv {

namespace {

constexpr const char* kWritableDir = "/bv/";
constexpr const char* kResourceRoot = "/";

// The slices of the start, in order (see startSlice).
enum class StartStep {
    Context,
    Renderer,
    Draw,
    Storage,
    Settings,
    Services,
    Engine,
    Files,
    Pictures,
    Fonts,
    Layouts,
    Game,
    Running
};

// Everything the frame callback needs; main's stack is gone once the browser
// drives the loop.
struct WebState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // null while the WebGL context is lost
    SdlDevice* device = nullptr;       // the engine's, told of a new renderer
    std::unique_ptr<Engine> engine;
    std::shared_ptr<void> game;
    std::unique_ptr<SdlInput> input;  // the mouse, the fingers and the keys
    FrameGate gate;
    FrameSource source;           // the refresh, or timers while nothing moves
    bool remakeRenderer = false;  // the WebGL context is back
    int renderersMade = 0;
    bool loopStarted = false;
    double longestStep = 0;  // seconds, since the start or the page's last return
    uint64_t presents = 0;   // frames drawn and shown
    uint64_t touchesBegun = 0;
    std::string stateJson;
    ReplayPlayback* playback = nullptr;  // a given replay, played instead of a new run
    // The start, until the game runs.
    GameHooks hooks;
    StartStep startStep = StartStep::Context;
    std::unique_ptr<Log> bootLog;
    SDL_Renderer* bootRenderer = nullptr;
    EngineServices bootServices;
    std::vector<std::string> pictures;   // packaged, not yet decoded
    std::vector<std::string> fonts;      // packaged, not yet opened once
    std::vector<std::string> layouts;    // packaged, not yet read once
    size_t warmDraws = 0;                // of kWarmDraws, made
    SDL_Texture* warmPicture = nullptr;  // the warm draws' picture, while they last
    std::vector<std::string> warmSql;    // statements still to run on warmDb
    sqlite3* warmDb = nullptr;
};
WebState* g_web = nullptr;

// The canvas's points and pixels. Before the first renderer, and while the
// WebGL context is lost, its points stand in for its pixels.
WindowGeometry canvasGeometry() {
    WindowGeometry g = windowGeometry(g_web->window, g_web->renderer);
    if (!g_web->renderer) g.pixels = g.points;
    return g;
}

void handleEvent(WebState& s, const SDL_Event& ev) {
    Engine& engine = *s.engine;
    // Touch-downs the page was given, for the benchmark's latency figures.
    if (ev.type == SDL_FINGERDOWN || (ev.type == SDL_MOUSEBUTTONDOWN && ev.button.which != SDL_TOUCH_MOUSEID))
        ++s.touchesBegun;
    if (s.input->handle(ev)) return;
    switch (ev.type) {
        case SDL_WINDOWEVENT:
            // A canvas that changes size loses its picture.
            if (s.renderer &&
                (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || ev.window.event == SDL_WINDOWEVENT_RESIZED)) {
                takeDrawableSize(engine, s.renderer);
                engine.redrawAll();
            }
            // The page lost the keyboard: the keys it held will not be heard
            // going up.
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) s.input->releaseKeys();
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
    const double now = emscripten_get_now();
    // A frame that ends a wait through a quiet stretch steps all of it.
    const std::optional<double> quietAtMostMs = s.source.quietStepAtMostMs();
    std::optional<double> dt = s.gate.refresh(now, quietAtMostMs.has_value());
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
    if (quietAtMostMs) {
        dt = std::min(*dt, *quietAtMostMs / 1000);
        s.engine->passQuietTime(*dt);
    } else {
        s.engine->frame(*dt);
    }
    if (*dt > s.longestStep) s.longestStep = *dt;
    // A frame that would look like the last one is neither drawn nor
    // presented: the canvas keeps showing the last one, and a still screen
    // costs the step alone.
    const bool drew = s.renderer && s.engine->render();
    if (drew) {
        SDL_RenderPresent(s.renderer);
        ++s.presents;
    }
    s.source.frameRan(now, drew, drew ? 0 : 1000 * s.engine->quietFor());
    if (s.engine->frameCount() == 1) webSignalReady();
}

// The frame loop's own scheduler, in place of the script's: each frame, once
// done, asks where the next comes from (bv_next_frame), a display refresh or
// a timer, which the player's input cuts short (bv_frames_woken). Put back
// each time the loop starts again, which brings the script's own.
// clang-format off
EM_JS(void, js_frames_by_source, (), {
    var loop = Browser.mainLoop;
    var F = Module.bvFrames;
    if (!F) {
        F = Module.bvFrames = { timer: 0, onTimer: false };
        F.wake = function () {
            if (!F.onTimer || !loop.scheduler) return;
            clearTimeout(F.timer);
            F.onTimer = false;
            Module._bv_frames_woken(performance.now());
            loop.scheduler();
        };
        // What the game hears, and what changes the canvas (its size, its
        // context back): taken at the next refresh, not at the end of a wait.
        ["touchstart", "touchmove", "touchend", "touchcancel", "pointerdown", "pointerup", "pointercancel",
         "mousedown", "mouseup", "keydown", "keyup", "resize", "webglcontextrestored"].forEach(function (type) {
            window.addEventListener(type, F.wake, { capture: true, passive: true });
        });
        // A mouse moved with a button held drags; one that only hovers is not heard.
        ["pointermove", "mousemove"].forEach(function (type) {
            window.addEventListener(type, function (e) { if (e.buttons) F.wake(); }, { capture: true, passive: true });
        });
    }
    F.onTimer = false;
    loop.scheduler = function () {
        var now = performance.now();
        var at = Module._bv_next_frame(now);
        if (at < 0) {
            F.onTimer = false;
            requestAnimationFrame(loop.runner);
        } else {
            F.onTimer = true;
            F.timer = setTimeout(loop.runner, at - now);
        }
    };
    loop.method = "bv";
});
// clang-format on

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

namespace {

// ---- the start, in slices ---------------------------------------------------
// Each piece of the start that takes a while (the WebGL context, the
// renderer, the stored settings, the engine, the title screen) runs in a
// task of its own, and the browser has its turn between them: it draws the
// loading screen, answers a touch, runs its timers. Work that comes in many
// small pieces (the pictures, decoded and made textures; the fonts; the
// layouts; a few statements on a scratch database) goes a few pieces a
// slice. Most of a cold start's time is the browser compiling each
// WebAssembly function at its first call, on this thread, so code the title
// needs runs first in those small slices. The frame loop drives the slices,
// on the browser's quickest yield, then turns to the display's refresh once
// the game is up. Each slice is measured for the page's tools ("bv start:
// NAME").

// clang-format off
EM_JS(void, js_slice_done, (const char* name, double startMs), {
    Module.bvSliceDone(UTF8ToString(name), startMs);
});
// clang-format on

// The packaged files under res/, one name under the resources ("res/...")
// a line, listed by the page's file system (its script is running already;
// the C++ listing would be compiled for this one call).
// clang-format off
EM_JS(char*, js_packaged_files, (), {
    const out = [];
    const walk = function (dir) {
        let names = [];
        try {
            names = FS.readdir(dir);
        } catch (e) {
            return;
        }
        names.sort().forEach(function (n) {
            if (n === "." || n === "..") return;
            const p = dir + "/" + n;
            let st = null;
            try {
                st = FS.stat(p);
            } catch (e) {
                return;
            }
            if (FS.isDir(st.mode)) walk(p);
            else if (FS.isFile(st.mode)) out.push(p.slice(1));
        });
    };
    walk("/res");
    return Module.bvNewString(out.join("\n"));
});
// clang-format on

// Those of the packaged files whose names end in one of the endings.
std::vector<std::string> packagedFiles(const std::string& listing, std::initializer_list<const char*> endings) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < listing.size()) {
        size_t end = listing.find('\n', at);
        if (end == std::string::npos) end = listing.size();
        const std::string name = listing.substr(at, end - at);
        at = end + 1;
        for (const char* e : endings) {
            const size_t n = std::strlen(e);
            if (name.size() > n && name.compare(name.size() - n, n, e) == 0) out.push_back(name);
        }
    }
    return out;
}

// The browser compiles each WebAssembly function the first time it runs,
// on this thread: the database engine's parser, statements, pages and
// journal are several hundred functions. They are compiled a few statements
// at a time, on a scratch database in the memory file system that is gone
// afterwards, before the settings' file is opened with them.
constexpr const char* kWarmDb = "/tmp/bv-warm.sqlite3";
std::vector<std::string> warmStatements() {
    std::vector<std::string> sql = {
        "PRAGMA quick_check",
        "PRAGMA main.table_info(settings)",
        "PRAGMA journal_mode=DELETE",
        "PRAGMA synchronous=FULL",
        "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value)",
        "INSERT OR REPLACE INTO settings (key, value) VALUES ('k', 1)",
        "SELECT rowid, length(value), value FROM main.settings WHERE key = 'k'",
        "BEGIN IMMEDIATE; UPDATE settings SET value = value + 1 WHERE key = 'k'; COMMIT",
    };
    std::reverse(sql.begin(), sql.end());
    return sql;
}
void warmStatement(WebState& s, const std::string& sql) {
    if (s.warmDb) sqlite3_exec(s.warmDb, sql.c_str(), nullptr, nullptr, nullptr);
}

// A font opened and a line set once, so that the font engine's code is
// compiled before the first screen's labels need it; the labels open the
// sizes they use themselves.
void warmFont(const std::string& name) {
    TTF_Font* f = TTF_OpenFont((std::string(kResourceRoot) + name).c_str(), 24);
    if (!f) return;
    if (SDL_Surface* line = TTF_RenderUTF8_Blended(f, "BV 0123456789", SDL_Color{255, 255, 255, 255}))
        SDL_FreeSurface(line);
    TTF_CloseFont(f);
}

// The renderer's first draws compile and link its shader programs (round
// trips to the GPU process), and the GPU's first draw of each kind makes its
// own code for it (a software GPU compiles a routine for each program,
// blending and pixel layout it meets, tens of milliseconds at the first
// frame): both done here, on small targets of their own, with the draws the
// screens make (opaque fills, whole and clipped, and blended ones; or a
// picture), so that the first frame finds them made. One call makes one of
// the two, so that each program's round trips fall in a slice of their own.
// The GPU process does its part while the start goes on; nothing here waits
// for it. The renderer picks a picture's program by the layout of the target
// it draws on: a target laid out as the canvas is (RGBA bytes) gets the
// programs and GPU code of the screen, one laid out as the pictures are gets
// those of the game's render targets. The canvas's own drawing buffer has a
// layout of the GPU's choice, so the same draws are made on it too (layout
// 0), in a corner: the page keeps the canvas hidden until the first frame is
// on it, and that frame covers the whole canvas. The renderer's colour,
// blending, clipping and target are left as they were.
struct WarmDraw {
    Uint32 layout;  // of the target; 0 for the canvas
    bool picture;   // the picture, or else the fills
};
constexpr WarmDraw kWarmDraws[] = {
    // on a target laid out as the canvas is
    {SDL_PIXELFORMAT_ABGR8888, false},
    {SDL_PIXELFORMAT_ABGR8888, true},
    // on one laid out as the pictures are
    {kPixelFormat, false},
    {kPixelFormat, true},
    // on the canvas itself
    {0, false},
    {0, true},
};
void warmDraw(SDL_Renderer* renderer, SDL_Texture* picture, const WarmDraw& how) {
    if (how.picture && !picture) return;
    SDL_Texture* target =
        how.layout ? SDL_CreateTexture(renderer, how.layout, SDL_TEXTUREACCESS_TARGET, 8, 8) : nullptr;
    if (how.layout && !target) return;
    SDL_Texture* before = SDL_GetRenderTarget(renderer);
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetRenderDrawColor(renderer, &r, &g, &b, &a);
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    SDL_GetRenderDrawBlendMode(renderer, &blend);
    if (SDL_SetRenderTarget(renderer, target) == 0) {
        const SDL_Rect dot{0, 0, 4, 4};
        if (how.picture) {
            SDL_RenderSetClipRect(renderer, &dot);
            SDL_RenderCopy(renderer, picture, nullptr, &dot);
        } else {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
            if (target) SDL_RenderClear(renderer);
            SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderFillRect(renderer, &dot);
            SDL_RenderSetClipRect(renderer, &dot);
            SDL_RenderFillRect(renderer, &dot);
            SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(renderer, 255, 255, 255, 128);
            SDL_RenderFillRect(renderer, &dot);
        }
        SDL_RenderSetClipRect(renderer, nullptr);
        SDL_RenderFlush(renderer);
        glFlush();
    }
    SDL_SetRenderTarget(renderer, before);
    SDL_SetRenderDrawBlendMode(renderer, blend);
    SDL_SetRenderDrawColor(renderer, r, g, b, a);
    if (target) SDL_DestroyTexture(target);
}

// A small picture laid out, blended and filtered as the game's pictures
// are, half of it translucent, for the warm draws: they run right after the
// renderer is made, before any of the game's pictures is loaded, so that the
// GPU process makes its code for them while the rest of the start goes on
// (made later, it was still at work when the first frame waited for it).
SDL_Texture* makeWarmPicture(SDL_Renderer* renderer) {
    SDL_Texture* t = SDL_CreateTexture(renderer, kPixelFormat, SDL_TEXTUREACCESS_STATIC, 4, 4);
    if (!t) return nullptr;
    Uint32 pixels[16];
    for (int i = 0; i < 16; ++i) pixels[i] = i % 2 ? 0xff1d1838u : 0x80ffffffu;
    SDL_UpdateTexture(t, nullptr, pixels, 4 * sizeof(Uint32));
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return t;
}

// Runs the step on the front of the list, and on the next ones while the
// slice is short; true once the list is empty.
bool someOf(std::vector<std::string>& list, double t0, const std::function<void(const std::string&)>& step) {
    constexpr double kSliceMs = 4;
    while (!list.empty()) {
        step(list.back());
        list.pop_back();
        if (emscripten_get_now() - t0 >= kSliceMs) break;
    }
    return list.empty();
}

// False when the start cannot go on (said in the log).
bool startSlice(WebState& s, double t0) {
    Log& log = s.engine ? s.engine->log() : *s.bootLog;
    switch (s.startStep) {
        case StartStep::Context:
            // The WebGL context, a slice of its own: the renderer made in
            // the next one takes the canvas's context as it stands. Where
            // there is none, the renderer looks for itself.
            SDL_GL_CreateContext(s.window);
            s.startStep = StartStep::Renderer;
            return true;
        case StartStep::Renderer: {
            s.bootRenderer = makeRenderer(s.window, log);
            if (!s.bootRenderer) {
                log.error(std::string("bv: cannot draw into the canvas: ") + SDL_GetError());
                return false;
            }
            s.startStep = StartStep::Draw;
            return true;
        }
        case StartStep::Draw:
            // The GPU's code for the screen's draws (see warmDraw), first of all.
            if (s.warmDraws == 0) s.warmPicture = makeWarmPicture(s.bootRenderer);
            warmDraw(s.bootRenderer, s.warmPicture, kWarmDraws[s.warmDraws]);
            if (++s.warmDraws < std::size(kWarmDraws)) return true;
            if (s.warmPicture) SDL_DestroyTexture(s.warmPicture);
            s.warmPicture = nullptr;
            s.startStep = StartStep::Storage;
            return true;
        case StartStep::Storage:
            if (!s.warmDb) {
                // The opening, a slice of its own.
                s.warmSql = warmStatements();
                std::remove(kWarmDb);
                if (sqlite3_open_v2(kWarmDb, &s.warmDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
                    SQLITE_OK)
                    s.warmSql.clear();
                if (s.warmDb) return true;
            }
            if (someOf(s.warmSql, t0, [&s](const std::string& sql) { warmStatement(s, sql); })) {
                sqlite3_close(s.warmDb);
                s.warmDb = nullptr;
                std::remove(kWarmDb);
                std::remove((std::string(kWarmDb) + "-journal").c_str());
                s.startStep = StartStep::Settings;
            }
            return true;
        case StartStep::Settings: {
            if (!webStorageIsPersistent())
                log.error("settings: the browser refuses persistent storage (" + webStorageError() +
                          "); settings are kept in memory for this visit only");
            EngineServices& e = s.bootServices;
            e.files = std::make_unique<FileSystem>(kResourceRoot, kWritableDir);
            e.settings = openSharedSettings(log);
            s.startStep = StartStep::Services;
            return true;
        }
        case StartStep::Services: {
            EngineServices& e = s.bootServices;
            e.audio = std::make_unique<WebAudio>(*e.files, log);
            auto device = std::make_unique<SdlDevice>(s.bootRenderer, webOpenInNewTab, log);
            s.device = device.get();
            e.device = std::move(device);
            e.http = makeFetchHttpClient();
            e.log = std::move(s.bootLog);
            s.startStep = StartStep::Engine;
            return true;
        }
        case StartStep::Engine: {
            EngineServices e = std::move(s.bootServices);
            if (s.hooks.services) e = s.hooks.services(std::move(e));
            s.engine = std::make_unique<Engine>(std::move(e));
            installErrorReport(&s.engine->log());
            s.engine->skipUnchangedFrames(true);
            s.input = std::make_unique<SdlInput>(*s.engine, SdlInput::Hooks{canvasGeometry, {}, {}});
            useRenderer(s, s.bootRenderer);
            emscripten_set_webglcontextlost_callback("#canvas", nullptr, EM_TRUE, onContextLost);
            emscripten_set_webglcontextrestored_callback("#canvas", nullptr, EM_TRUE, onContextRestored);
            s.startStep = StartStep::Files;
            return true;
        }
        case StartStep::Files:
            // The packaged pictures, decoded and made textures a few at a
            // time (the engine keeps them; the screens ask for them by
            // name), and the fonts: the first screen then finds them ready.
            {
                char* raw = js_packaged_files();
                const std::string listing = raw ? raw : "";
                std::free(raw);
                s.pictures = packagedFiles(listing, {".png", ".jpg"});
                std::reverse(s.pictures.begin(), s.pictures.end());
                s.fonts = packagedFiles(listing, {".ttf"});
                s.layouts = packagedFiles(listing, {".json"});
            }
            s.startStep = StartStep::Pictures;
            return true;
        case StartStep::Pictures:
            if (someOf(s.pictures, t0, [&s](const std::string& name) {
                    if (ImagePtr image = s.engine->loadImage(name); image && s.renderer)
                        (void)ImageTextures::texture(*image, s.renderer);
                }))
                s.startStep = StartStep::Fonts;
            // The textures go to the GPU process now, to be made while the
            // start goes on, not at the first frame's wait for its picture.
            if (s.renderer) glFlush();
            return true;
        case StartStep::Fonts:
            if (someOf(s.fonts, t0, warmFont)) s.startStep = StartStep::Layouts;
            return true;
        case StartStep::Layouts:
            // Read once, so that the reader's code is compiled before the
            // first screen reads its layout.
            if (someOf(s.layouts, t0, [&s](const std::string& name) {
                    const BoundedRead text = s.engine->files().readText(std::string(kResourceRoot) + name);
                    if (text) (void)nlohmann::json::parse(*text.bytes, nullptr, false);
                }))
                s.startStep = StartStep::Game;
            return true;
        case StartStep::Game:
            s.game = s.hooks.start(*s.engine);
            s.startStep = StartStep::Running;
            return true;
        case StartStep::Running:
            return true;
    }
    return true;
}

const char* stepName(StartStep step) {
    switch (step) {
        case StartStep::Context:
            return "context";
        case StartStep::Renderer:
            return "renderer";
        case StartStep::Storage:
            return "storage";
        case StartStep::Files:
            return "files";
        case StartStep::Pictures:
            return "pictures";
        case StartStep::Layouts:
            return "layouts";
        case StartStep::Draw:
            return "draw";
        case StartStep::Fonts:
            return "fonts";
        case StartStep::Settings:
            return "settings";
        case StartStep::Services:
            return "services";
        case StartStep::Engine:
            return "engine";
        case StartStep::Game:
            return "title";
        case StartStep::Running:
            break;
    }
    return "";
}

// One slice of the start per call; then the game's frames.
void frameOrStart() {
    WebState& s = *g_web;
    if (s.startStep == StartStep::Running) {
        frame();
        return;
    }
    const double t0 = emscripten_get_now();
    const StartStep step = s.startStep;
    if (!startSlice(s, t0)) {
        emscripten_cancel_main_loop();
        return;
    }
    js_slice_done(stepName(step), t0);
    if (s.startStep == StartStep::Running) {
        // From here on, frames at each display refresh (or their timers).
        emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
        js_frames_by_source();
        // A page that starts hidden (opened in a background tab) waits.
        webWatchAway();
    }
}

}  // namespace

int runGame(const GameHooks& hooks) {
    installSystem(webSystem());
    const double t0 = emscripten_get_now();
    g_web = new WebState;
    WebState& s = *g_web;
    s.hooks = hooks;
    s.playback = hooks.playback;
    s.bootLog = std::make_unique<ConsoleLog>();
    Log& log = *s.bootLog;
    installErrorReport(&log);

    setSdlHints();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        log.error(std::string("bv: cannot start SDL in this browser: ") + SDL_GetError());
        return 1;
    }
    // The page's events reach SDL's queue from the browser's own handlers, as
    // they come: the frame takes what is queued, and SDL need not mark where
    // each frame's taking ends with an event of its own.
    SDL_EventState(SDL_POLLSENTINEL, SDL_IGNORE);
    // The canvas fills the page (its style says so); the window takes its size.
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    const WindowSize unsaid = openingWindowSize(0, hooks.windowShape);
    const int winW = cssW >= 1 ? static_cast<int>(std::lround(cssW)) : unsaid.width;
    const int winH = cssH >= 1 ? static_cast<int>(std::lround(cssH)) : unsaid.height;
    // A window for the renderer's OpenGL ES 2 (WebGL 1) from the start, so
    // that making the renderer does not make the window anew. It draws in
    // two dimensions: a drawing buffer without depth or stencil is cheaper
    // to make and to clear.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    // A drawing buffer with alpha: its pixels are then laid out as the
    // renderer's targets are (RGBA), so the GPU code made for the screen's
    // draws on a small target before the first frame is the code the
    // canvas's draws use (see warmDraw). The page behind the canvas is
    // black, so what shows is the same as from a buffer without alpha.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    s.window = SDL_CreateWindow("BV", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, winW, winH,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_OPENGL);
    if (!s.window) {
        log.error(std::string("bv: cannot open the canvas: ") + SDL_GetError());
        return 1;
    }
    js_slice_done("canvas", t0);
    // The rest of the start, one slice per turn of the loop, each as soon as
    // the browser has had its turn; this never returns.
    // The first turn on a timer, not at a display refresh, so that it is a
    // task of its own and not one with the browser's drawing of the page.
    s.loopStarted = true;
    emscripten_set_main_loop(frameOrStart, 1000, 0);
    emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
    emscripten_exit_with_live_runtime();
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
        g_web->source.forgetRefreshes();
        if (g_web->loopStarted) emscripten_pause_main_loop();
    } else if (!away && g_web->gate.paused()) {
        g_web->gate.resume();
        g_web->longestStep = 0;
        if (g_web->engine) g_web->engine->redrawAll();
        if (g_web->loopStarted) {
            emscripten_resume_main_loop();
            if (g_web->startStep == bv::StartStep::Running) js_frames_by_source();
        }
    }
}

// The frame loop's scheduler, once a frame is done: when the next frame
// runs (a time for a timer, on the page's clock), or -1 for the display's
// next refresh.
extern "C" EMSCRIPTEN_KEEPALIVE double bv_next_frame(double nowMs) {
    using namespace bv;
    if (!g_web || g_web->playback) return -1;
    const std::optional<double> at = g_web->source.nextFrame(nowMs);
    return at ? *at : -1;
}

// The player's input at nowMs while the frames were on timers: the next
// frame comes at the next refresh, so that the input is taken there. Right
// after a timer's frame it steps one frame interval however soon it comes;
// in the middle of a quiet wait, the time since the last frame.
extern "C" EMSCRIPTEN_KEEPALIVE void bv_frames_woken(double nowMs) {
    using namespace bv;
    if (!g_web) return;
    if (g_web->source.inputCame(nowMs) && !g_web->gate.paused()) g_web->gate.resume();
}

// The page's read-only view of the game, for its tests: the running scene's
// class name, the count of game overs, the frames run, the texts of its
// labels (the round's score first), the renderers made, whether the page is
// away, the longest step (seconds) a frame was given since the page last
// came back and the frames presented, as JSON.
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
                       ",\"longestStep\":" + std::to_string(g_web->longestStep) +
                       ",\"presents\":" + std::to_string(g_web->presents) + "}";
    return g_web->stateJson.c_str();
}

// Touches begun so far (mouse presses too), for the page's benchmark: a
// cheap read it can make at every display frame to see which one took a
// touch.
extern "C" EMSCRIPTEN_KEEPALIVE double bv_touches_begun() { return bv::g_web ? double(bv::g_web->touchesBegun) : 0; }
