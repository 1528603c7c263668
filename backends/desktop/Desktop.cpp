#include "desktop/Desktop.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <unistd.h>

#include "posix/CurlHttp.h"
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "bv/core/Engine.h"
#include "bv/core/Error.h"
#include "bv/core/Log.h"
#include "bv/core/ReplayPlayback.h"
#include "bv/storage/Resources.h"
#include "desktop/DataDirectory.h"
#include "desktop/FramePacer.h"
#include "desktop/RendererChoice.h"
#include "sdl2/MixerAudio.h"
#include "sdl2/SdlDevice.h"
#include "sdl2/SdlWindow.h"

namespace bv {

namespace {

// Seconds on the monotonic clock, which the frame pacing sleeps against.
double monotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Sleeps to an absolute deadline on the monotonic clock. The kernel wakes a
// sleeper a little late, so the sleep ends early by a little more than the
// wake-ups are late on average (at most 0.3 ms) and the rest is spun. A
// wake-up later than that only makes one frame start a fraction of a
// millisecond late: the schedule itself does not drift.
class DeadlineSleeper {
public:
    void sleepUntil(double deadline) {
        const double wake = deadline - margin_;
        if (monotonicSeconds() < wake) {
            timespec t{};
            t.tv_sec = static_cast<time_t>(wake);
            t.tv_nsec = static_cast<long>((wake - static_cast<double>(t.tv_sec)) * 1e9);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
            }
            const double late = monotonicSeconds() - wake;
            averageLate_ += (std::max(late, 0.0) - averageLate_) * 0.05;
            margin_ = std::clamp(averageLate_ + 0.00002, kMinMargin, kMaxMargin);
        }
        while (monotonicSeconds() < deadline) {
        }
    }

private:
    static constexpr double kMinMargin = 0.00003, kMaxMargin = 0.0003;
    double margin_ = kMaxMargin;
    double averageLate_ = kMaxMargin;
};

// The loop's record for BV_FRAME_LOG, kept in memory and written on exit so
// that recording costs the frames nothing but a push.
class FrameLog {
public:
    explicit FrameLog(const char* path) : path_(path && *path ? path : "") {
        if (enabled()) entries_.reserve(1 << 16);
    }
    bool enabled() const { return !path_.empty(); }
    void frame(double dt, bool drawn) { add('f', dt, drawn ? 1 : 0); }
    void pause() { add('p', 0, 0); }
    void resume() { add('r', 0, 0); }
    void fullScreen(bool on) { add(on ? 'F' : 'W', 0, 0); }
    void touch(TouchPhase ph, Vec2 p) {
        add(ph == TouchPhase::Began ? 'b' : ph == TouchPhase::Moved ? 'm' : 'e', p.x, p.y);
    }
    // Writes the record; a file that cannot be opened, or that takes less
    // than the whole record (a full disk), is reported.
    void write(Log& log) const {
        if (!enabled()) return;
        FILE* f = std::fopen(path_.c_str(), "w");
        if (!f) {
            log.error("cannot write the frame log " + logSafe(path_) + ": " + std::strerror(errno));
            return;
        }
        int error = 0;
        const auto check = [&error](int written) {
            if (written < 0 && error == 0) error = errno != 0 ? errno : EIO;
        };
        for (const Entry& e : entries_) {
            switch (e.kind) {
                case 'f':
                    check(std::fprintf(f, "frame %.6f %s\n", e.a, e.b != 0 ? "drawn" : "same"));
                    break;
                case 'p':
                    check(std::fputs("pause\n", f));
                    break;
                case 'r':
                    check(std::fputs("resume\n", f));
                    break;
                case 'F':
                    check(std::fputs("fullscreen on\n", f));
                    break;
                case 'W':
                    check(std::fputs("fullscreen off\n", f));
                    break;
                default:
                    check(std::fprintf(f, "touch %s %.1f %.1f\n",
                                       e.kind == 'b'   ? "began"
                                       : e.kind == 'm' ? "moved"
                                                       : "ended",
                                       e.a, e.b));
            }
            if (error != 0) break;
        }
        if (std::fflush(f) != 0 && error == 0) error = errno;
        if (std::fclose(f) != 0 && error == 0) error = errno;
        if (error != 0) log.error("the frame log " + logSafe(path_) + " is not whole: " + std::strerror(error));
    }

private:
    struct Entry {
        char kind;
        double a, b;
    };
    void add(char kind, double a, double b) {
        if (enabled()) entries_.push_back({kind, a, b});
    }
    std::string path_;
    std::vector<Entry> entries_;
};

// Loads the game's icon from the packaged images and gives it to the window.
void setWindowIcon(SDL_Window* w, const std::string& resourceDir, Log& log) {
    const std::string path = resourceDir + "res/Icon-100.png";
    SDL_Surface* icon = IMG_Load(path.c_str());
    if (!icon) {
        log.error("no window icon: " + logSafe(path) + ": " + IMG_GetError());
        return;
    }
    SDL_SetWindowIcon(w, icon);
    SDL_FreeSurface(icon);
}

// Whether the window can be seen at all: minimised or hidden, nothing is drawn.
bool windowShown(SDL_Window* w) { return (SDL_GetWindowFlags(w) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0; }

// The engine's services on the desktop: files under the resource folder and
// the data directory, settings in SQLite, sound through SDL_mixer, curl.
EngineServices desktopServices(SDL_Renderer* renderer, const std::string& resources, const DataDirectory& data,
                               std::unique_ptr<Log> log) {
    EngineServices s;
    s.files = std::make_unique<FileSystem>(resources, data.path.empty() ? std::string("./") : data.path);
    s.settings = openSqliteSettings(s.files->writablePath() + "settings.sqlite3", *log);
    s.audio = std::make_unique<MixerAudio>(*s.files, *log);
    // SDL starts the desktop's URL handler directly, not through a shell.
    s.device =
        std::make_unique<SdlDevice>(renderer, [](const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; });
    s.http = makeCurlHttpClient();
    s.log = std::move(log);
    return s;
}

// Mouse, Space key and touch-screen events as the engine's touches.
class InputTranslator {
public:
    InputTranslator(SDL_Window* window, SDL_Renderer* renderer, Engine& engine, FrameLog& frameLog)
        : window_(window), renderer_(renderer), engine_(engine), frameLog_(frameLog) {}

    void handle(const SDL_Event& ev) {
        switch (ev.type) {
            case SDL_MOUSEBUTTONDOWN:
                if (ev.button.button == SDL_BUTTON_LEFT && ev.button.which != SDL_TOUCH_MOUSEID &&
                    holder_ == Holder::None) {
                    holder_ = Holder::Mouse;
                    touch0(TouchPhase::Began, ev.button.x, ev.button.y);
                }
                break;
            case SDL_MOUSEMOTION:
                if (holder_ != Holder::None && ev.motion.which != SDL_TOUCH_MOUSEID)
                    touch0(TouchPhase::Moved, ev.motion.x, ev.motion.y);
                break;
            case SDL_MOUSEBUTTONUP:
                if (ev.button.button == SDL_BUTTON_LEFT && holder_ == Holder::Mouse &&
                    ev.button.which != SDL_TOUCH_MOUSEID) {
                    holder_ = Holder::None;
                    touch0(TouchPhase::Ended, ev.button.x, ev.button.y);
                }
                break;
            case SDL_KEYDOWN:
                if (ev.key.repeat) break;
                if (ev.key.keysym.sym == SDLK_SPACE && holder_ == Holder::None) {
                    holder_ = Holder::Space;
                    pointer(TouchPhase::Began);
                } else if (ev.key.keysym.sym == SDLK_F11) {
                    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                    frameLog_.fullScreen((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0);
                }
                break;
            case SDL_KEYUP:
                if (ev.key.keysym.sym == SDLK_SPACE && holder_ == Holder::Space) {
                    holder_ = Holder::None;
                    pointer(TouchPhase::Ended);
                }
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                if (ev.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
                const Vec2 p = fingerToDesign(window_, renderer_, engine_.designSize(), ev.tfinger.x, ev.tfinger.y);
                if (ev.type == SDL_FINGERDOWN) {
                    fingers_[ev.tfinger.fingerId] = nextFinger_++;
                    engine_.touch(TouchPhase::Began, fingers_[ev.tfinger.fingerId], p);
                } else {
                    auto it = fingers_.find(ev.tfinger.fingerId);
                    if (it == fingers_.end()) break;
                    engine_.touch(ev.type == SDL_FINGERUP ? TouchPhase::Ended : TouchPhase::Moved, it->second, p);
                    if (ev.type == SDL_FINGERUP) fingers_.erase(it);
                }
                break;
            }
            default:
                break;
        }
    }

private:
    void touch0(TouchPhase phase, double wx, double wy) {
        const Vec2 p = windowPointToDesign(window_, renderer_, engine_.designSize(), wx, wy);
        frameLog_.touch(phase, p);
        engine_.touch(phase, 0, p);
    }
    void pointer(TouchPhase phase) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        touch0(phase, x, y);
    }

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    Engine& engine_;
    FrameLog& frameLog_;
    std::map<SDL_FingerID, int> fingers_;
    int nextFinger_ = 1;
    // Touch 0 is the mouse's left button or the Space key, whichever went
    // down first, until it is let go.
    enum class Holder { None, Mouse, Space } holder_ = Holder::None;
};

// Events, frames and even pacing until the window is closed.
void runFrameLoop(SDL_Window* window, SDL_Renderer* renderer, Engine& engine, FrameLog& frameLog) {
    InputTranslator input(window, renderer, engine, frameLog);
    double last = monotonicSeconds();
    FramePacer pacer(engine.frameInterval());
    pacer.start(last);
    DeadlineSleeper sleeper;
#if defined(__linux__)
    // Wake-ups within a few microseconds of the deadline, not the default
    // 50: less to spin.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    bool running = true;
    bool shown = windowShown(window);
    while (running) {
        SDL_Event ev;
        // Minimised or hidden: neither drawing nor time goes on; the loop
        // sleeps until the window system has something to say.
        bool have = shown ? SDL_PollEvent(&ev) != 0 : SDL_WaitEvent(&ev) != 0;
        for (; have; have = SDL_PollEvent(&ev) != 0) {
            switch (ev.type) {
                case SDL_QUIT:
                    running = false;
                    break;
                case SDL_WINDOWEVENT:
                    if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) takeDrawableSize(engine, renderer);
                    engine.redrawAll();
                    break;
                case SDL_RENDER_TARGETS_RESET:
                case SDL_RENDER_DEVICE_RESET:
                    engine.redrawAll();
                    break;
                default:
                    input.handle(ev);
                    break;
            }
            if (!running) break;
        }
        if (!running) break;
        const bool nowShown = windowShown(window);
        if (nowShown != shown) {
            shown = nowShown;
            if (!shown) {
                frameLog.pause();
                continue;
            }
            // Back from away: the time spent there is not game time.
            frameLog.resume();
            engine.redrawAll();
            const double now = monotonicSeconds();
            last = now - engine.frameInterval();
            pacer.start(now);
        }
        if (!shown) continue;

        const double now = monotonicSeconds();
        const double dt = now - last;
        last = now;
        engine.frame(dt);
        // A frame that would look like the last one is neither drawn nor shown.
        const bool drawn = engine.render();
        if (drawn) SDL_RenderPresent(renderer);
        frameLog.frame(dt, drawn);

        // Even pacing: each frame starts one interval after the last one did.
        pacer.setInterval(engine.frameInterval());
        const double done = monotonicSeconds();
        sleeper.sleepUntil(done + pacer.waitAfterFrame(done));
    }
}

// A replay at its recorded pace: each frame waits the interval it had. The
// mouse and the keys no longer reach the game: Space pauses and resumes, the
// right arrow plays one frame while paused.
void runReplayLoop(SDL_Renderer* renderer, Engine& engine, ReplayPlayback& playback) {
    DeadlineSleeper sleeper;
    bool paused = false;
    int steps = 0;
    double next = monotonicSeconds();
    while (!playback.done()) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev) != 0) {
            if (ev.type == SDL_QUIT) return;
            if (ev.type == SDL_WINDOWEVENT) {
                if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) takeDrawableSize(engine, renderer);
                engine.redrawAll();
            } else if (ev.type == SDL_KEYDOWN && !ev.key.repeat) {
                if (ev.key.keysym.sym == SDLK_SPACE) paused = !paused;
                if (ev.key.keysym.sym == SDLK_RIGHT && paused) ++steps;
            }
        }
        if (paused && steps == 0) {
            if (engine.render()) SDL_RenderPresent(renderer);
            SDL_Delay(10);
            next = monotonicSeconds();
            continue;
        }
        const bool stepping = steps > 0;
        if (stepping) --steps;
        const double dt = playback.dtOfNextFrame();
        playback.step();
        if (engine.render()) SDL_RenderPresent(renderer);
        const double now = monotonicSeconds();
        next = stepping || next + dt < now - 0.25 ? now : next + dt;
        sleeper.sleepUntil(next);
    }
}

}  // namespace

DataDirectory desktopDataDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string tmpRoot = tmp && tmp[0] == '/' ? tmp : "/tmp";
    const auto uid = static_cast<unsigned>(getuid());
    return pickDataDirectory(dataDirectoryCandidates(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), tmp, uid),
                             tmpRoot, uid);
}

int runGame(const GameHooks& hooks) {
    auto logOwned = std::make_unique<StderrLog>();
    Log& log = *logOwned;
    installErrorReport(&log);

    setSdlHints();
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
    // The renderer: the command line, then BV_RENDERER, then what OpenGL says
    // of itself. A renderer named in SDL_RENDER_DRIVER is left to SDL.
    RendererMode mode = hooks.renderer;
    if (mode == RendererMode::Auto) {
        if (const char* env = SDL_getenv("BV_RENDERER"); env && !parseRendererMode(env, mode))
            log.error("BV_RENDERER=" + logSafe(env) + " is not auto, software or accelerated; ignored");
    }
    std::string glRenderer;
    if (mode == RendererMode::Auto && !SDL_getenv("SDL_RENDER_DRIVER")) {
        glRenderer = probeGLRenderer();
        mode = chooseRenderer(mode, glRenderer);
    }
    if (mode == RendererMode::Software) {
        // SDL's software renderer straight into the window's surface, not
        // through a GL texture.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        // SDL's text may quote what SDL_VIDEODRIVER holds.
        std::fprintf(stderr, "bv: cannot open a window: no display available (%s)\n", logSafe(SDL_GetError()).c_str());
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
    // The window starts at the game's shape, about 90% of the display high.
    int displayHeight = 0;
    SDL_DisplayMode displayMode;
    if (SDL_GetDesktopDisplayMode(0, &displayMode) == 0 && displayMode.h > 0) displayHeight = displayMode.h;
    const WindowSize size = openingWindowSize(displayHeight, hooks.windowShape);
    SDL_Window* window = SDL_CreateWindow("BV", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!window) {
        std::fprintf(stderr, "bv: cannot open a window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    const std::string resources = resourceRoot();
    setWindowIcon(window, resources, log);
    // Vsync off: the frame loop paces itself at the frame interval.
    SDL_Renderer* renderer = nullptr;
    if (mode != RendererMode::Software)
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        std::fprintf(stderr, "bv: cannot draw into the window: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer, &info);
        std::string line = std::string("drawing with SDL's ") + (info.name ? info.name : "?") + " renderer";
        if (!glRenderer.empty()) line += " (OpenGL renderer: " + glRenderer + ")";
        log.info(line);
    }
    // Shown once it has its icon and renderer, so it never appears without them.
    SDL_ShowWindow(window);

    const DataDirectory data = desktopDataDirectory();
    if (!data.refused.empty())
        log.info("keeping settings in " + logSafe(data.path.empty() ? std::string("./") : data.path) + " (cannot use " +
                 logSafe(data.refused) + ")");

    FrameLog frameLog(SDL_getenv("BV_FRAME_LOG"));
    {
        EngineServices services = desktopServices(renderer, resources, data, std::move(logOwned));
        if (hooks.services) services = hooks.services(std::move(services));
        Engine engine(std::move(services));
        attachRenderer(engine, renderer);
        engine.skipUnchangedFrames(true);
        std::shared_ptr<void> game = hooks.start(engine);
        if (hooks.playback)
            runReplayLoop(renderer, engine, *hooks.playback);
        else
            runFrameLoop(window, renderer, engine, frameLog);
        if (hooks.loopEnded) hooks.loopEnded(engine);
        game.reset();
        frameLog.write(engine.log());
    }
    installErrorReport(nullptr);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    Mix_Quit();
    SDL_Quit();
    return 0;
}

}  // namespace bv
