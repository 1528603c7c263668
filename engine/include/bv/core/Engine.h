#pragma once
// One engine per process (one per test): the services (what a backend hands
// in: bv/core/Backend.h), the director, the global timers, touch routing, the image cache and the logical screen.
#include <map>
#include <memory>
#include <string>

#include "bv/core/Backend.h"
#include "bv/core/Geometry.h"
#include "bv/core/Random.h"
#include "bv/flow/BackgroundJobs.h"
#include "bv/flow/Director.h"
#include "bv/flow/Scheduler.h"
#include "bv/flow/Touch.h"

namespace bv {

class FontCache;
class FrameTap;
class Image;
class KeyFocus;
struct FrameMemory;
struct Screen;

using ImagePtr = std::shared_ptr<Image>;

// The longest step one frame may take, in seconds.
constexpr double kMaxFrameSeconds = 0.1;

class Engine {
public:
    explicit Engine(EngineServices services);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& current();
    static bool hasCurrent();

    Device& device() { return *services_.device; }
    Audio& audio() { return *services_.audio; }
    FileSystem& files() { return *services_.files; }
    SettingsStore& settings() { return *services_.settings; }
    Log& log() { return *services_.log; }
    HttpClient& http() { return *services_.http; }
    Director& director() { return director_; }
    Scheduler& scheduler() { return scheduler_; }
    TouchDispatcher& touches() { return touches_; }
    // Keys and gamepad buttons: the focus walk on screens with buttons, the
    // finger in a round (bv/flow/KeyFocus.h).
    KeyFocus& keyFocus() { return *keyFocus_; }
    Random& random() { return random_; }
    // Work off the main thread; completions arrive in frame().
    BackgroundJobs& backgroundJobs() { return jobs_; }

    // The logical screen, in design units. The game chooses it; until then a
    // design unit is a screen pixel. The director hands it to each scene.
    void setDesignResolution(Size s) {
        design_ = s;
        director_.setDesignSize(designSize());
    }
    Size designSize() const;
    void setFrameInterval(double seconds) { frameInterval_ = seconds; }
    double frameInterval() const { return frameInterval_; }
    // The platform's frame loop stops only while the window is away (hidden,
    // minimised or without the keyboard) and starts again by itself; a round
    // asks for it anyway, so there is nothing left to resume here.
    void resumeFrameLoop() {}

    // Images by asset name or full path, cached. A missing or unreadable file
    // is logged once and gives null. A picture opened by full path or found in
    // the writable directory must be a PNG or JPEG of at most kMaxPictureSide
    // pixels a side (bv/storage/PictureCheck.h); its header is checked before
    // any decoding, and a refusal is logged once and gives null.
    ImagePtr loadImage(const std::string& file);
    FontCache& fonts() { return *fonts_; }

    // What the screen is drawn with (a window's renderer or a software one);
    // only the engine and its drivers see inside (render/Screen.h).
    Screen& screen() { return *screen_; }
    // Size in pixels of the screen the renderer draws.
    void setScreenPixels(int w, int h) {
        screenW_ = w;
        screenH_ = h;
        director_.setDesignSize(designSize());
    }
    int screenPixelWidth() const { return screenW_; }
    int screenPixelHeight() const { return screenH_; }

    // One frame: a pending scene is swapped in, finished background work and
    // the settings store's retries are handled, then actions and node timers
    // advance, then the global timers fire, then network events arrive.
    // dt is taken as at most kMaxFrameSeconds (and a negative or NaN one as
    // 0): a process that was stopped, a page that was frozen or a clock that
    // jumped resumes where it was, one frame's worth on, and no timer catches
    // up on time the game did not run.
    void frame(double dt);
    // Seconds from the end of the last frame during which the scene is known
    // to stay as it is unless input comes: no scene is waiting to come in,
    // no action runs, no background work or network transfer is under way,
    // and no timer fires sooner (one that fires every frame: 0). Infinity
    // when nothing is scheduled at all. A window's loop that drew nothing may
    // sleep that long and then step the time it slept through (passQuietTime()).
    double quietFor() const;
    // Steps the time a loop slept through while the engine was quiet, as
    // frames of at most kMaxFrameSeconds, so that all of it passes.
    void passQuietTime(double seconds);
    // Draws the running scene to the renderer's current target. Answers
    // false when it drew nothing because the frame would have been the same
    // as the last (only after skipUnchangedFrames).
    bool render();
    // A window's frame loop shows only frames that differ from the last one;
    // redrawAll() asks for the next frame whatever it holds (the window was
    // uncovered, resized, or its picture lost).
    void skipUnchangedFrames(bool on);
    // With skipUnchangedFrames, on a target that keeps its pixels from one
    // frame to the next (SDL's software renderer in a window's surface): a
    // frame redraws only the areas where it differs from the last one.
    void redrawChangesOnly(bool on);
    void redrawAll();
    // One touch event at a position in design units.
    void touch(TouchPhase phase, int id, Vec2 location);
    uint64_t frameCount() const { return frames_; }
    // A replay's recorder or player: sees every frame and touch (none: null).
    void setFrameTap(FrameTap* tap) { tap_ = tap; }

private:
    EngineServices services_;
    Director director_;
    Scheduler scheduler_;
    TouchDispatcher touches_;
    Random random_;
    Size design_;
    double frameInterval_ = 1.0 / 60;
    std::map<std::string, ImagePtr> images_;
    std::map<std::string, bool> missing_;
    std::unique_ptr<FontCache> fonts_;
    std::unique_ptr<Screen> screen_;
    std::unique_ptr<FrameMemory> frameMemory_;
    std::unique_ptr<KeyFocus> keyFocus_;
    int screenW_ = 0, screenH_ = 0;
    uint64_t frames_ = 0;
    FrameTap* tap_ = nullptr;
    // Last: its worker is joined before any service it uses goes away.
    BackgroundJobs jobs_;
};

inline Engine& engine() { return Engine::current(); }

}  // namespace bv
