#pragma once
// The engine without a window, for tests and benchmarks: virtual time,
// injected device answers, recorders for sounds and opened links, a captured
// log, a fresh writable directory and settings store, and software rendering
// into a picture whose pixels a test can read.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bv/core/Engine.h"
#include "bv/core/Log.h"
#include "bv/render/Image.h"
#include "headless/ScratchDir.h"

struct SDL_Surface;
struct SDL_Renderer;

namespace bv {

class FakeDevice : public Device {
public:
    TargetPlatform target = TargetPlatform::Other;
    std::string name = "linux";
    std::string language = "en";
    std::string model = "desktop";
    Size pixels;                  // set by the driver
    double clock = 1700000000.0;  // seconds since the epoch; advanced by the driver
    std::vector<std::string> openedURLs;
    // Called with every link opened, when set.
    std::function<void(const std::string&)> onOpenURL;

    TargetPlatform targetPlatform() const override { return target; }
    std::string platformName() const override { return name; }
    std::string languageCode() const override { return language; }
    std::string deviceModel() const override { return model; }
    Size screenPixels() const override { return pixels; }
    int64_t epochSeconds() const override { return static_cast<int64_t>(clock); }
    std::tm localTime() const override;
    bool openURL(const std::string& url) override;
};

class RecordingAudio : public Audio {
public:
    std::vector<std::string> played;
    int musicPauses = 0;
    void playEffect(const std::string& file) override { played.push_back(file); }
    void pauseBackgroundMusic() override { ++musicPauses; }
    size_t count(const std::string& file) const;
};

// An HTTP client whose answers the test gives: requests wait until the test
// answers them with events, which are delivered at the next frame's poll.
class FakeHttpClient : public HttpClient {
public:
    struct Pending {
        HttpRequest request;
        HttpListener listener;
        bool answered = false;
    };
    void send(HttpRequest request, HttpListener listener) override;
    void poll() override;
    bool idle() const override;
    // Every request made so far, answered or not.
    const std::vector<Pending>& requests() const { return requests_; }
    // The requests still waiting for an answer, oldest first (indexes into requests()).
    std::vector<size_t> waiting() const;
    // Answers request i: its listener gets these events at the next poll. A
    // completion whose body is over the request's maxBodyBytes becomes a
    // "failed" event and ends the answer, as with the real client.
    void answer(size_t i, std::vector<HttpEvent> events);
    void complete(size_t i, long status, const std::string& body, const std::string& headers = "");
    // A progress event for request i, which goes on waiting.
    void progress(size_t i);
    void fail(size_t i, int code, const std::string& message);

private:
    Pending& waitingRequest(size_t i);
    std::vector<Pending> requests_;
    std::vector<std::pair<HttpListener, HttpEvent>> queued_;
};

// The screen a test's device has unless it says otherwise: a tall phone's,
// in pixels.
constexpr Size kDefaultTestScreen{640, 1136};

struct HeadlessOptions {
    TargetPlatform target = TargetPlatform::Other;
    std::string platformName = "linux";
    std::string language = "en";
    std::string deviceModel = "desktop";
    int screenWidth = static_cast<int>(kDefaultTestScreen.width);
    int screenHeight = static_cast<int>(kDefaultTestScreen.height);
    double clock = 1700000000.0;
    // Empty: a fresh directory that is removed with the driver.
    std::string writableDir;
    // The folder holding res/; empty: the game's own.
    std::string resourceRoot;
    bool echoLog = false;
    // When set, the engine talks HTTP through the client this makes instead
    // of the fake, and http() may not be used.
    std::function<std::unique_ptr<HttpClient>()> httpClient;
    // When set, the services go through this before the engine is built on
    // them (a replay's recorder wraps them); the fakes stay reachable.
    std::function<EngineServices(EngineServices)> wrapServices;
};

class HeadlessDriver {
public:
    explicit HeadlessDriver(HeadlessOptions options = {});
    ~HeadlessDriver();
    HeadlessDriver(const HeadlessDriver&) = delete;
    HeadlessDriver& operator=(const HeadlessDriver&) = delete;

    Engine& engine() { return *engine_; }
    FakeDevice& device() { return *device_; }
    RecordingAudio& audio() { return *audio_; }
    CaptureLog& log() { return *log_; }
    FakeHttpClient& http();
    const std::string& writableDir() const { return writableDir_; }

    // Runs frames of the given length; the clock moves with them.
    void step(int frames, double dt = 0.01);
    // Runs frames of length dt until at least the given time has passed.
    void advance(double seconds, double dt = 0.01);
    // Waits for the engine's background work (picture writes) and delivers
    // its completions, as a later frame would.
    void finishBackgroundWork();

    // Touch events at positions in design units.
    void touchBegan(Vec2 p, int id = 0);
    void touchMoved(Vec2 p, int id = 0);
    void touchEnded(Vec2 p, int id = 0);
    void touchCancelled(Vec2 p, int id = 0);
    void tap(Vec2 p, int id = 0);

    // Draws the running scene into the screen picture.
    void render();
    // A pixel of the last render, in screen pixels from the top-left.
    Color4B pixel(int x, int y) const;
    // A pixel at a design-unit position (origin bottom-left).
    Color4B pixelAt(Vec2 design) const;
    bool saveScreenshot(const std::string& path) const;

private:
    HeadlessOptions options_;
    std::string writableDir_;
    std::optional<ScratchDir> ownDir_;  // when no writable directory was given
    FakeDevice* device_ = nullptr;
    RecordingAudio* audio_ = nullptr;
    CaptureLog* log_ = nullptr;
    FakeHttpClient* http_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // the screen's pixels, owned by screen_
    std::unique_ptr<Image> screen_;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<Engine> engine_;
};

// A picture file decoded for a test to read its size and pixels; null when it
// cannot be read.
std::unique_ptr<Image> loadPicture(const std::string& path);

}  // namespace bv
