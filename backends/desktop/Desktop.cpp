#include "desktop/Desktop.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <poll.h>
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
#include <optional>
#include <vector>

#include "bv/core/Engine.h"
#include "bv/core/Error.h"
#include "bv/core/Log.h"
#include "bv/replay/ReplayPlayback.h"
#include "bv/storage/Resources.h"
#include "desktop/DataDirectory.h"
#include "desktop/FrameSchedule.h"
#include "desktop/InputTranslator.h"
#include "desktop/RendererChoice.h"
#include "desktop/X11Display.h"
#include "posix/PosixSystem.h"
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

// Seconds as a timespec (a time on a clock, or a length of time).
timespec toTimespec(double seconds) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(seconds);
    t.tv_nsec = static_cast<long>((seconds - static_cast<double>(t.tv_sec)) * 1e9);
    return t;
}

// Sleeps on the monotonic clock until an absolute time. Nothing is spun to
// meet it more closely: the kernel wakes the loop a few tens of microseconds
// late (the timer slack is 1 us), which only moves one frame's start by that
// much and costs nothing; the schedule itself does not drift.
void sleepUntil(double deadline) {
    if (monotonicSeconds() >= deadline) return;
    const timespec t = toTimespec(deadline);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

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
    s.device = std::make_unique<SdlDevice>(
        renderer, [](const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; }, *log);
    s.http = makeCurlHttpClient();
    s.log = std::move(log);
    return s;
}

// F11: full screen and back. With a window manager the manager does it;
// without one (a bare X server) nothing would answer SDL's request and the
// window would keep its size while SDL believed it full screen, so the
// window is moved and sized over the display itself instead.
class FullScreenSwitch {
public:
    explicit FullScreenSwitch(SDL_Window* window) : window_(window) {}
    void toggle() {
        if (filled_) {
            SDL_SetWindowBordered(window_, SDL_TRUE);
            SDL_SetWindowSize(window_, saved_.w, saved_.h);
            SDL_SetWindowPosition(window_, saved_.x, saved_.y);
            filled_ = false;
        } else if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) {
            SDL_SetWindowFullscreen(window_, 0);
        } else if (windowManagerRunning(window_)) {
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            SDL_Rect bounds;
            if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) != 0) return;
            SDL_GetWindowPosition(window_, &saved_.x, &saved_.y);
            SDL_GetWindowSize(window_, &saved_.w, &saved_.h);
            SDL_SetWindowBordered(window_, SDL_FALSE);
            SDL_SetWindowPosition(window_, bounds.x, bounds.y);
            SDL_SetWindowSize(window_, bounds.w, bounds.h);
            filled_ = true;
        }
    }
    bool on() const { return filled_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

private:
    SDL_Window* window_;
    bool filled_ = false;
    SDL_Rect saved_{};
};

InputTranslator::Hooks inputHooks(SDL_Window* window, SDL_Renderer* renderer, FrameLog& frameLog,
                                  FullScreenSwitch& fullScreen) {
    InputTranslator::Hooks h;
    h.geometry = [=] { return windowGeometry(window, renderer); };
    h.toggleFullScreen = [&] {
        fullScreen.toggle();
        frameLog.fullScreen(fullScreen.on());
    };
    h.onMouseTouch = [&](TouchPhase phase, Vec2 p) { frameLog.touch(phase, p); };
    return h;
}

// Everything the window system has queued: pumped once (when pump), then
// taken without pumping again, so that a flood of events still ends the
// batch. Events SDL queued by itself are taken either way.
void takeQueuedEvents(std::vector<SDL_Event>& out, bool pump) {
    out.clear();
    if (pump) SDL_PumpEvents();
    SDL_Event batch[256];
    for (;;) {
        const int n = SDL_PeepEvents(batch, 256, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (n <= 0) break;
        out.insert(out.end(), batch, batch + n);
        if (n < 256) break;
    }
}

// The frame loop's clock, sleeps and presents: SDL's renderer in the window.
// On X the sleep is a wait on the server's connection as well, which then
// tells whether the server sent anything while the loop slept: one call a
// still frame instead of a sleep and a look at the connection.
class SdlFrameDisplay : public FrameDisplay {
public:
    SdlFrameDisplay(SDL_Renderer* renderer, const WindowSystemWatch& watch) : renderer_(renderer), watch_(watch) {}
    double now() override { return monotonicSeconds(); }
    void sleepUntil(double deadline) override {
        const double left = deadline - monotonicSeconds();
        if (watch_.connection() >= 0 && left > 0 && heard_ != Heard::Something) {
            pollfd p{watch_.connection(), POLLIN, 0};
            const timespec t = toTimespec(left);
            const int n = ppoll(&p, 1, &t, nullptr);
            if (n == 0) {
                // Woken at the deadline (a relative wait never ends early).
                heard_ = Heard::Nothing;
                return;
            }
            // Something arrived (or a signal came): the rest of the wait on
            // the clock alone, since the connection stays readable.
            heard_ = Heard::Something;
        }
        bv::sleepUntil(deadline);
    }
    bool hearsInput() const override { return watch_.connection() >= 0; }
    void sleepUntilInput(double deadline) override {
        const double left = deadline - monotonicSeconds();
        if (left <= 0) return;
        pollfd p{watch_.connection(), POLLIN, 0};
        const timespec t = toTimespec(left);
        // Woken at the deadline, or by the server (or a signal): the frame
        // that follows pumps.
        heard_ = ppoll(&p, 1, &t, nullptr) == 0 ? Heard::Nothing : Heard::Something;
    }
    void present() override { SDL_RenderPresent(renderer_); }
    void stopVsync() override { SDL_RenderSetVSync(renderer_, 0); }
    // Whether the window system may have events for the frame now beginning;
    // what the last wait heard is forgotten.
    bool windowSystemMayHaveEvents() {
        const Heard h = heard_;
        heard_ = Heard::NotAsked;
        if (h == Heard::Something) return true;
        if (h == Heard::Nothing) return watch_.eventsQueued();
        return watch_.mayHaveEvents();
    }

private:
    enum class Heard { NotAsked, Nothing, Something };
    SDL_Renderer* renderer_;
    const WindowSystemWatch& watch_;
    Heard heard_ = Heard::NotAsked;
};

// Events, frames and even pacing until the window is closed. A window that
// is hidden, minimised or without the keyboard neither draws nor lets time
// pass.
void runFrameLoop(SDL_Window* window, SDL_Renderer* renderer, Engine& engine, FrameLog& frameLog, double refreshHz,
                  Log& log) {
    FullScreenSwitch fullScreen(window);
    EventFolder folder;
    InputTranslator input(engine, inputHooks(window, renderer, frameLog, fullScreen));
    // A still screen does not ask the X server for events it has not sent.
    const WindowSystemWatch watch(window);
    SdlFrameDisplay display(renderer, watch);
    FrameSchedule schedule(display, engine.frameInterval(), refreshHz);
#if defined(__linux__)
    // Wake-ups within a few microseconds of the deadline, not the default 50.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    bool running = true;
    // Focus counts as there until the window system says it went, and as
    // back when the window is shown again: a bare X server, without a window
    // manager to hand the focus round, may never say either.
    bool focused = true;
    bool shown = windowShown(window);
    bool active = shown;
    std::vector<SDL_Event> events;
    events.reserve(1024);
    bool talked = true;  // to the X server, since the last pump
    int sincePump = 0;
    while (running) {
        // Away: the loop sleeps until the window system has something to say.
        if (!active) SDL_WaitEvent(nullptr);
        // After a quiet stretch's wait, what only a pump hears (controllers)
        // is looked at as it would have been in the frames slept through.
        const bool pump =
            !active || pumpEvents(display.windowSystemMayHaveEvents() || schedule.afterQuietWait(), talked, sincePump);
        takeQueuedEvents(events, pump);
        sincePump = pump ? 0 : sincePump + 1;
        talked = !events.empty();
        folder.fold(events);
        for (const SDL_Event& ev : events) {
            switch (ev.type) {
                case SDL_QUIT:
                    running = false;
                    break;
                case SDL_WINDOWEVENT:
                    if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) takeDrawableSize(engine, renderer);
                    if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                        focused = false;
                        input.releaseAll();
                    }
                    if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focused = true;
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
        if (nowShown && !shown) focused = true;
        shown = nowShown;
        const bool nowActive = focused && shown;
        if (nowActive != active) {
            active = nowActive;
            if (!active) {
                frameLog.pause();
                continue;
            }
            // Back from away: the time spent there is not game time.
            frameLog.resume();
            engine.redrawAll();
            schedule.start();
        }
        if (!active) continue;

        const double dt = schedule.beginFrame();
        if (schedule.afterQuietWait())
            engine.passQuietTime(dt);
        else
            engine.frame(dt);
        // A frame that would look like the last one is neither drawn nor shown.
        const bool drawn = engine.render();
        talked = talked || drawn;
        frameLog.frame(dt, drawn);
        // Shown, then the wait for the next frame's start.
        schedule.setInterval(engine.frameInterval());
        const bool wasOnBeat = schedule.onDisplayBeat();
        schedule.endFrame(drawn, drawn ? 0 : engine.quietFor());
        if (wasOnBeat && !schedule.onDisplayBeat())
            log.info("presents do not wait for the display's refresh: frames at 100 a second");
    }
}

// A replay at its recorded pace: each frame waits the interval it had. The
// mouse and the keys no longer reach the game: Space pauses and resumes, the
// right arrow plays one frame while paused.
void runReplayLoop(SDL_Renderer* renderer, Engine& engine, ReplayPlayback& playback) {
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
        sleepUntil(next);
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

namespace {

// Says in one line on stderr why no window can be opened; the exit status.
// SDL's text may quote what SDL_VIDEODRIVER holds, so it is escaped.
int noWindow(const std::string& why) {
    std::fprintf(stderr, "bv: cannot open a window: %s\n", logSafe(why).c_str());
    return 1;
}
const char* const kNoDisplay = "no display available (set DISPLAY or WAYLAND_DISPLAY)";

// The video driver: only those that show a window, never a fallback to an
// invisible one. False when there is no display to talk to.
bool chooseVideoDriver() {
#if defined(__linux__)
    if (SDL_getenv("SDL_VIDEODRIVER")) return true;
    if (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) return false;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, SDL_getenv("WAYLAND_DISPLAY") ? "wayland,x11" : "x11");
#endif
    return true;
}

// Without a display SDL falls back to drivers that show nothing; only a
// driver asked for by name is taken then.
bool showsAWindow() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver ? driver : "";
    return SDL_getenv("SDL_VIDEODRIVER") || (name != "offscreen" && name != "dummy" && name != "evdev");
}

struct RendererPlan {
    RendererMode mode = RendererMode::Auto;
    std::string glRenderer;  // what OpenGL said of itself, when it was asked
    bool fromCache = false;
};

// The renderer: the command line, then BV_RENDERER, then what OpenGL says of
// itself (kept from an earlier start while the driver is the same). A
// renderer named in SDL_RENDER_DRIVER is left to SDL. Before SDL_Init.
RendererPlan chooseRendererMode(RendererMode fromCommandLine, Log& log, std::optional<DisplayIdentity>& display) {
    RendererPlan plan;
    plan.mode = fromCommandLine;
    if (plan.mode == RendererMode::Auto) {
        if (const char* env = SDL_getenv("BV_RENDERER"); env && !parseRendererMode(env, plan.mode))
            log.error("BV_RENDERER=" + logSafe(env) + " is not auto, software or accelerated; ignored");
    }
    if (plan.mode == RendererMode::Auto && !SDL_getenv("SDL_RENDER_DRIVER")) {
        display.emplace();
        const GLAnswer answer =
            glRendererCached(glProbeCacheFile(SDL_getenv("XDG_CACHE_HOME"), SDL_getenv("HOME")), display->text(), log);
        plan.glRenderer = answer.renderer;
        plan.fromCache = answer.fromCache;
        plan.mode = chooseRenderer(plan.mode, plan.glRenderer);
    }
    if (plan.mode == RendererMode::Software) SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // SDL's software renderer, whoever asked for it (the game's choice,
    // --renderer, BV_RENDERER or SDL_RENDER_DRIVER), draws straight into the
    // window's surface, not through a GL texture.
    if (softwareRendererAsked(plan.mode, SDL_GetHint(SDL_HINT_RENDER_DRIVER)))
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return plan;
}

// The window, hidden until it has its icon and renderer: at the game's
// shape, about 90% of the display high.
SDL_Window* openWindow(Size shape) {
    int displayHeight = 0;
    SDL_DisplayMode displayMode;
    if (SDL_GetDesktopDisplayMode(0, &displayMode) == 0 && displayMode.h > 0) displayHeight = displayMode.h;
    const WindowSize size = openingWindowSize(displayHeight, shape);
    return SDL_CreateWindow("BV", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
}

// The renderer as planned, else SDL's software one, vsync off. Says which in
// the log.
SDL_Renderer* openRenderer(SDL_Window* window, const RendererPlan& plan, Log& log) {
    SDL_Renderer* renderer = nullptr;
    if (plan.mode != RendererMode::Software)
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer) {
        // The fall-back: SDL's software renderer by name, even when
        // SDL_RENDER_DRIVER names the driver that just failed (SDL would try
        // that one again first), and the window's surface not made through
        // OpenGL either (the window has none yet: only a software renderer
        // makes it).
        SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer) return nullptr;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    std::string line = std::string("drawing with SDL's ") + (info.name ? info.name : "?") + " renderer";
    if (!plan.glRenderer.empty())
        line += " (OpenGL renderer: " + logSafe(plan.glRenderer) + (plan.fromCache ? ", as probed before)" : ")");
    log.info(line);
    return renderer;
}

bool isSoftwareRenderer(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) != 0 ||
           (info.name && std::strcmp(info.name, "software") == 0);
}

// The display's refresh rate where the window is, 0 when it does not say.
double displayRefreshHz(SDL_Window* window) {
    SDL_DisplayMode mode{};
    const int index = SDL_GetWindowDisplayIndex(window);
    if (index < 0 || SDL_GetCurrentDisplayMode(index, &mode) != 0) return 0;
    return std::max(mode.refresh_rate, 0);
}

// The frames' pace: the command line, then BV_PACING, then the display's
// beat where the renderer and the display allow it (with vsync turned on),
// else the fixed pacer. A replay keeps its recorded pace. The display's rate,
// or 0 for the fixed pacer; says which in the log.
double choosePacing(const GameHooks& hooks, SDL_Window* window, SDL_Renderer* renderer, Log& log) {
    FramePacing wanted = FramePacing::Display;
    if (hooks.pacing) {
        wanted = *hooks.pacing;
    } else if (const char* env = SDL_getenv("BV_PACING"); env && !parseFramePacing(env, wanted)) {
        log.error("BV_PACING=" + logSafe(env) + " is not display or fixed; ignored");
    }
    if (hooks.playback) return 0;
    const double hz = displayRefreshHz(window);
    const bool software = isSoftwareRenderer(renderer);
    if (followDisplayBeat(wanted, software, hz)) {
        if (SDL_RenderSetVSync(renderer, 1) == 0) {
            log.info("frames on the display's refresh (" + std::to_string(static_cast<int>(hz)) + " Hz)");
            return hz;
        }
        log.info("frames at 100 a second (no vsync: " + logSafe(SDL_GetError()) + ")");
        return 0;
    }
    log.info(std::string("frames at 100 a second (") +
             (wanted == FramePacing::Fixed ? "as asked"
              : software                   ? "SDL's software renderer has no vsync"
                                           : "the display does not say its refresh rate") +
             ")");
    return 0;
}

// SDL, its window and renderer, ended in the right order however the
// start-up ends.
struct SdlSession {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool initialised = false;
    ~SdlSession() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        if (initialised) {
            Mix_Quit();
            SDL_Quit();
        }
    }
};

}  // namespace

int runGame(const GameHooks& hooks) {
    installSystem(posixSystem());
    auto logOwned = std::make_unique<StderrLog>();
    Log& log = *logOwned;
    installErrorReport(&log);
    struct ReportGuard {
        ~ReportGuard() { installErrorReport(nullptr); }
    } reportGuard;

    setSdlHints();
    // SDL would grab the pointer at every press and let it go at every
    // release, each a round trip to the X server that reads in all the
    // events queued before its answer: a flood of clicks then never ends.
    // X sends the release to the window the press began in anyway.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // No X or Wayland display to talk to: say so before any driver probes.
    if (!chooseVideoDriver()) return noWindow(kNoDisplay);
    std::optional<DisplayIdentity> display;
    const RendererPlan plan = chooseRendererMode(hooks.renderer, log, display);

    SdlSession sdl;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER | SDL_INIT_GAMECONTROLLER) != 0)
        return noWindow(std::string("no display available (") + SDL_GetError() + ")");
    sdl.initialised = true;
    display.reset();  // SDL has its own connection now
    if (!showsAWindow()) return noWindow(kNoDisplay);
    sdl.window = openWindow(hooks.windowShape);
    if (!sdl.window) return noWindow(SDL_GetError());
    const std::string resources = resourceRoot();
    setWindowIcon(sdl.window, resources, log);
    sdl.renderer = openRenderer(sdl.window, plan, log);
    if (!sdl.renderer) {
        std::fprintf(stderr, "bv: cannot draw into the window: %s\n", logSafe(SDL_GetError()).c_str());
        return 1;
    }
    // Shown once it has its icon and renderer, so it never appears without them.
    SDL_ShowWindow(sdl.window);

    const DataDirectory data = desktopDataDirectory();
    if (!data.refused.empty())
        log.info("keeping settings in " + logSafe(data.path.empty() ? std::string("./") : data.path) + " (cannot use " +
                 logSafe(data.refused) + ")");

    FrameLog frameLog(SDL_getenv("BV_FRAME_LOG"));
    {
        EngineServices services = desktopServices(sdl.renderer, resources, data, std::move(logOwned));
        if (hooks.services) services = hooks.services(std::move(services));
        Engine engine(std::move(services));
        attachRenderer(engine, sdl.renderer);
        engine.skipUnchangedFrames(true);
        // SDL's software renderer draws into the window's surface, which
        // keeps the last frame: a frame redraws only what changed.
        engine.redrawChangesOnly(isSoftwareRenderer(sdl.renderer));
        std::shared_ptr<void> game = hooks.start(engine);
        const double refreshHz = choosePacing(hooks, sdl.window, sdl.renderer, engine.log());
        if (hooks.playback)
            runReplayLoop(sdl.renderer, engine, *hooks.playback);
        else
            runFrameLoop(sdl.window, sdl.renderer, engine, frameLog, refreshHz, engine.log());
        if (hooks.loopEnded) hooks.loopEnded(engine);
        game.reset();
        frameLog.write(engine.log());
    }
    // The log went with the engine.
    installErrorReport(nullptr);
    return 0;
}

}  // namespace bv
