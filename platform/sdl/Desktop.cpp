/*
 * Opens a window and renderer, builds the engine's services and runs the game until a quit event
 * arrives. Each pass of the loop drains SDL's event queue, turning mouse and finger events into
 * engine touches in design units, then advances, draws and presents one frame and waits for the
 * next. Order matters in set-up: hints go in before SDL_Init, and the engine has its renderer,
 * pixel size and design resolution before the game starts. Teardown runs the other way: game,
 * engine, renderer, window, SDL.
 */
#include "platform/sdl/Desktop.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>

#include "platform/Engine.h"
#include "platform/FramePacer.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/Render.h"
#include "platform/Resources.h"
#include "platform/sdl/MixerAudio.h"

namespace bv {

namespace {

class DesktopDevice : public Device {
public:
    // Platform name and language are read once here, so a locale changed while the game runs is
    // not noticed.
    explicit DesktopDevice(SDL_Renderer* r) : r_(r) {
        const char* p = SDL_GetPlatform();
        std::string n = p ? p : "unknown";
        // The cast to unsigned char is needed because tolower is undefined for negative char
        // values. "Linux" becomes "linux", and "Mac OS X" ends up as "mac".
        for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (n == "mac os x") n = "mac";
        name_ = n;
        language_ = "en";
        // SDL lists locales by preference, so the first wins. Only its language is kept, not its
        // country; with no list or no language, "en" stays.
        if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
            if (locales[0].language) language_ = locales[0].language;
            SDL_free(locales);
        }
    }
    TargetPlatform targetPlatform() const override { return TargetPlatform::Other; }
    std::string platformName() const override { return name_; }
    std::string languageCode() const override { return language_; }
    std::string deviceModel() const override { return "desktop"; }
    // Pixels, not window points: the two differ on a high-density display.
    Size screenPixels() const override {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(r_, &w, &h);
        return {static_cast<double>(w), static_cast<double>(h)};
    }
    int64_t epochSeconds() const override { return static_cast<int64_t>(std::time(nullptr)); }
    std::tm localTime() const override {
        std::time_t t = std::time(nullptr);
        std::tm out{};
        localtime_r(&t, &out);
        return out;
    }
    bool openURL(const std::string& url) override {
        // SDL starts the desktop's URL handler directly, not through a shell.
        return isOpenableURL(url) && SDL_OpenURL(url.c_str()) == 0;
    }

private:
    // Borrowed: runDesktop destroys the renderer only after the engine, which owns this device,
    // has gone.
    SDL_Renderer* r_;
    std::string name_;
    std::string language_;
};

// SDL's path ends in a separator, as does the "./" fallback, so callers append a file name
// directly.
std::string writableDirectory() {
    char* p = SDL_GetPrefPath("", "bv");
    std::string out = p ? p : "./";
    SDL_free(p);
    return out;
}

// Window point to design units.
Vec2 toDesign(SDL_Window* w, SDL_Renderer* r, Engine& e, double wx, double wy) {
    // Both sizes are read again on every call, so a resize needs no cached scale to be updated. A
    // 576 x 1022 window on a double-density display has 1152 x 2044 pixels.
    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    SDL_GetRendererOutputSize(r, &pw, &ph);
    return windowToDesign({wx, wy}, {static_cast<double>(ww), static_cast<double>(wh)},
                          {static_cast<double>(pw), static_cast<double>(ph)}, e.designSize());
}

}  // namespace

int runDesktop(const DesktopHooks& hooks) {
    auto logOwned = std::make_unique<StderrLog>();
    // This reference stays good when the unique_ptr is moved into the services below: ownership
    // changes, the object does not move.
    Log& log = *logOwned;
    installErrorReport(&log);

    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // With these two off, one press reaches the engine once, not as both a mouse and a finger
    // event.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
#if defined(__linux__)
    // No X or Wayland display to talk to: say so before any driver probes.
    if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "bv: cannot open a window: no display available (set DISPLAY or WAYLAND_DISPLAY)\n");
        return 1;
    }
    // Only drivers that show a window: never fall back to an invisible one.
    if (!SDL_getenv("SDL_VIDEODRIVER"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, SDL_getenv("WAYLAND_DISPLAY") ? "wayland,x11" : "x11");
#endif
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "bv: cannot open a window: no display available (%s)\n", SDL_GetError());
        return 1;
    }
    // Without a display SDL falls back to drivers that show nothing; only a
    // driver asked for by name is taken then.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver ? driver : "";
    if (!SDL_getenv("SDL_VIDEODRIVER") && (name == "offscreen" || name == "dummy" || name == "evdev")) {
        std::fprintf(stderr, "bv: cannot open a window: no display available (set DISPLAY or WAYLAND_DISPLAY)\n");
        SDL_Quit();
        return 1;
    }
    // The window starts at the design aspect, about 90% of the display high.
    int winH = 1022, winW = 576;
    SDL_DisplayMode mode;
    // A display 1080 high gives a window 972 high and 548 wide. If the mode cannot be read, 576 x
    // 1022 stays, which has the same aspect.
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.h > 0) {
        winH = static_cast<int>(std::lround(mode.h * 0.9));
        winW = static_cast<int>(std::lround(winH * 640.0 / 1136.0));
    }
    SDL_Window* window = SDL_CreateWindow("BV", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, winW, winH,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "bv: cannot open a window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    // Vsync off: the frame loop paces itself at the frame interval.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        std::fprintf(stderr, "bv: cannot draw into the window: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }

    EngineServices s;
    // Files come first because the settings path and the audio are both made from them.
    s.files = std::make_unique<FileSystem>(resourceRoot(), writableDirectory());
    s.settings = openSqliteSettings(s.files->writablePath() + "settings.sqlite3", log);
    s.audio = std::make_unique<MixerAudio>(*s.files, log);
    s.device = std::make_unique<DesktopDevice>(renderer);
    s.http = makeCurlHttpClient();
    s.log = std::move(logOwned);
    // Size and model are taken now, since the services are moved into the engine below and
    // s.device is then empty.
    const Size pixels = s.device->screenPixels();
    const std::string model = s.device->deviceModel();
    int exitCode = 0;
    {
        // The inner block makes the engine end before the renderer and window are destroyed.
        Engine engine(std::move(s));
        installErrorReport(&engine.log());
        engine.setRenderer(renderer);
        engine.setScreenPixels(static_cast<int>(pixels.width), static_cast<int>(pixels.height));
        engine.setDesignResolution(hooks.designFor(pixels, model));
        std::shared_ptr<void> game = hooks.start(engine);

        // Maps SDL's finger ids to touch numbers. Counting starts at 1 because the mouse is touch
        // 0, and numbers are not reused: a first finger lifted and pressed again becomes 2.
        std::map<SDL_FingerID, int> fingers;
        int nextFinger = 1;
        // Set by a left press and cleared by its release, so movement without a press sends no
        // touch.
        bool mouseDown = false;
        const Uint64 freq = SDL_GetPerformanceFrequency();
        // Taken after the game has started, so loading time does not count in the first frame's
        // step.
        Uint64 last = SDL_GetPerformanceCounter();
        FramePacer pacer(engine.frameInterval());
        pacer.start(static_cast<double>(SDL_GetPerformanceCounter()) / freq);
        bool running = true;
        while (running) {
            SDL_Event ev;
            while (SDL_PollEvent(&ev)) {
                switch (ev.type) {
                    case SDL_QUIT:
                        running = false;
                        break;
                    case SDL_MOUSEBUTTONDOWN:
                        if (ev.button.button == SDL_BUTTON_LEFT && ev.button.which != SDL_TOUCH_MOUSEID) {
                            mouseDown = true;
                            engine.touch(TouchPhase::Began, 0, toDesign(window, renderer, engine, ev.button.x, ev.button.y));
                        }
                        break;
                    case SDL_MOUSEMOTION:
                        if (mouseDown && ev.motion.which != SDL_TOUCH_MOUSEID)
                            engine.touch(TouchPhase::Moved, 0, toDesign(window, renderer, engine, ev.motion.x, ev.motion.y));
                        break;
                    case SDL_MOUSEBUTTONUP:
                        if (ev.button.button == SDL_BUTTON_LEFT && mouseDown && ev.button.which != SDL_TOUCH_MOUSEID) {
                            mouseDown = false;
                            engine.touch(TouchPhase::Ended, 0, toDesign(window, renderer, engine, ev.button.x, ev.button.y));
                        }
                        break;
                    case SDL_FINGERDOWN:
                    case SDL_FINGERMOTION:
                    case SDL_FINGERUP: {
                        if (ev.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
                        // SDL gives fingers as fractions of the window, while toDesign takes
                        // points: 0.5 across a 576-wide window is 288.
                        int ww = 0, wh = 0;
                        SDL_GetWindowSize(window, &ww, &wh);
                        const Vec2 p = toDesign(window, renderer, engine, ev.tfinger.x * ww, ev.tfinger.y * wh);
                        if (ev.type == SDL_FINGERDOWN) {
                            fingers[ev.tfinger.fingerId] = nextFinger++;
                            engine.touch(TouchPhase::Began, fingers[ev.tfinger.fingerId], p);
                        } else {
                            auto it = fingers.find(ev.tfinger.fingerId);
                            // A move or lift whose press was not recorded has no touch number and
                            // is dropped.
                            if (it == fingers.end()) break;
                            engine.touch(ev.type == SDL_FINGERUP ? TouchPhase::Ended : TouchPhase::Moved, it->second, p);
                            if (ev.type == SDL_FINGERUP) fingers.erase(it);
                        }
                        break;
                    }
                    case SDL_WINDOWEVENT:
                        if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                            int pw = 0, ph = 0;
                            SDL_GetRendererOutputSize(renderer, &pw, &ph);
                            engine.setScreenPixels(pw, ph);
                        }
                        break;
                    default:
                        break;
                }
            }
            // After a quit the rest of the queue is still handled, but no further frame is run.
            if (!running) break;

            const Uint64 now = SDL_GetPerformanceCounter();
            // Measured from the top of one frame to the top of the next, so it includes the wait.
            // Subtracting the integer ticks first keeps full precision.
            const double dt = static_cast<double>(now - last) / freq;
            last = now;
            engine.frame(dt);
            engine.render();
            SDL_RenderPresent(renderer);

            // Even pacing: sleep to the next frame's start, spinning the last bit.
            pacer.setInterval(engine.frameInterval());
            const double done = static_cast<double>(SDL_GetPerformanceCounter()) / freq;
            const double until = done + pacer.waitAfterFrame(done);
            for (;;) {
                const double left = until - static_cast<double>(SDL_GetPerformanceCounter()) / freq;
                if (left <= 0) break;
                // SDL_Delay may oversleep, so it is asked for less than what is left: with 10 ms
                // to go it sleeps 8 ms (8.5 cut to whole milliseconds). At 2 ms or less the loop
                // just watches the clock.
                if (left > 0.002) SDL_Delay(static_cast<Uint32>((left - 0.0015) * 1000));
            }
        }
        // The game was built on the engine, so it is released while the engine still exists.
        game.reset();
    }
    // The log went into the engine with the services, so error reports must let go of it here.
    installErrorReport(nullptr);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    Mix_Quit();
    SDL_Quit();
    return exitCode;
}

}  // namespace bv
