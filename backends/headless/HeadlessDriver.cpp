#include "headless/HeadlessDriver.h"

#include <SDL.h>
#include <SDL_image.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>

#include "bv/core/Error.h"
#include "bv/storage/Resources.h"
#include "headless/HostSystem.h"
#include "render/Bitmap.h"
#include "render/Render.h"
#include "render/Screen.h"

namespace fs = std::filesystem;

namespace bv {

std::tm FakeDevice::localTime() const {
    std::time_t t = static_cast<std::time_t>(clock);
    std::tm out{};
    gmtime_r(&t, &out);
    return out;
}

bool FakeDevice::openURL(const std::string& url) {
    if (!isOpenableURL(url)) return false;
    if (onOpenURL) onOpenURL(url);
    openedURLs.push_back(url);
    return true;
}

void FakeHttpClient::send(HttpRequest request, HttpListener listener) {
    requests_.push_back({std::move(request), std::move(listener), false});
}

void FakeHttpClient::poll() {
    auto events = std::move(queued_);
    queued_.clear();
    for (auto& [listener, e] : events) guarded([&l = listener, &ev = e] { l(ev); });
}

bool FakeHttpClient::idle() const { return queued_.empty() && waiting().empty(); }

std::vector<size_t> FakeHttpClient::waiting() const {
    std::vector<size_t> out;
    for (size_t i = 0; i < requests_.size(); ++i)
        if (!requests_[i].answered) out.push_back(i);
    return out;
}

FakeHttpClient::Pending& FakeHttpClient::waitingRequest(size_t i) {
    if (i >= requests_.size() || requests_[i].answered) raiseError("FakeHttpClient: no such waiting request");
    return requests_[i];
}

void FakeHttpClient::answer(size_t i, std::vector<HttpEvent> events) {
    Pending& p = waitingRequest(i);
    p.answered = true;
    for (auto& e : events) {
        // Like the real client: a body over the request's limit never arrives.
        if (e.name == "completed" && e.body.size() > p.request.maxBodyBytes) {
            HttpEvent failed;
            failed.name = "failed";
            failed.errorCode = 23;
            failed.errorMessage = "answer larger than " + std::to_string(p.request.maxBodyBytes) + " bytes";
            queued_.emplace_back(p.listener, std::move(failed));
            break;
        }
        queued_.emplace_back(p.listener, std::move(e));
    }
}

void FakeHttpClient::complete(size_t i, long status, const std::string& body, const std::string& headers) {
    HttpEvent e;
    e.name = "completed";
    e.statusCode = status;
    e.body = body;
    e.headers = headers;
    answer(i, {e});
}

void FakeHttpClient::progress(size_t i) {
    HttpEvent e;
    e.name = "progress";
    queued_.emplace_back(waitingRequest(i).listener, e);
}

void FakeHttpClient::fail(size_t i, int code, const std::string& message) {
    HttpEvent e;
    e.name = "failed";
    e.errorCode = code;
    e.errorMessage = message;
    answer(i, {e});
}

size_t RecordingAudio::count(const std::string& file) const {
    size_t n = 0;
    for (const auto& p : played) n += p == file;
    return n;
}

FakeHttpClient& HeadlessDriver::http() {
    if (!http_) raiseError("HeadlessDriver: this driver talks through a real HTTP client");
    return *http_;
}

HeadlessDriver::HeadlessDriver(HeadlessOptions options) : options_(std::move(options)) {
    writableDir_ = options_.writableDir;
    if (writableDir_.empty()) {
        ownDir_.emplace("bv-test");
        writableDir_ = ownDir_->string();
    }
    if (writableDir_.back() != '/') writableDir_ += '/';

    auto device = std::make_unique<FakeDevice>();
    device->target = options_.target;
    device->name = options_.platformName;
    device->language = options_.language;
    device->model = options_.deviceModel;
    device->pixels = {static_cast<double>(options_.screenWidth), static_cast<double>(options_.screenHeight)};
    device->clock = options_.clock;
    auto audio = std::make_unique<RecordingAudio>();
    auto log = std::make_unique<CaptureLog>();
    log->echo = options_.echoLog;
    device_ = device.get();
    audio_ = audio.get();
    log_ = log.get();
    installSystem(hostSystem());
    installErrorReport(log_);

    EngineServices s;
    s.files = std::make_unique<FileSystem>(options_.resourceRoot.empty() ? resourceRoot() : options_.resourceRoot,
                                           writableDir_);
    s.settings = openSqliteSettings(writableDir_ + "settings.sqlite3", *log_);
    s.device = std::move(device);
    if (options_.httpClient) {
        s.http = options_.httpClient();
    } else {
        auto http = std::make_unique<FakeHttpClient>();
        http_ = http.get();
        s.http = std::move(http);
    }
    s.audio = std::move(audio);
    s.log = std::move(log);

    surface_ =
        SDL_CreateRGBSurfaceWithFormat(0, options_.screenWidth, options_.screenHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (surface_) screen_ = std::make_unique<Image>(std::make_unique<Bitmap>(surface_));
    if (options_.wrapServices) s = options_.wrapServices(std::move(s));
    engine_ = std::make_unique<Engine>(std::move(s));
    engine_->screen().renderer = renderer_;
    engine_->setScreenPixels(options_.screenWidth, options_.screenHeight);
}

HeadlessDriver::~HeadlessDriver() {
    engine_.reset();
    installErrorReport(nullptr);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    screen_.reset();
}

void HeadlessDriver::step(int frames, double dt) {
    for (int i = 0; i < frames; ++i) {
        device_->clock += dt;
        engine_->frame(dt);
    }
}

void HeadlessDriver::advance(double seconds, double dt) {
    const int frames = static_cast<int>(std::ceil(seconds / dt - 1e-9));
    step(frames, dt);
}

void HeadlessDriver::finishBackgroundWork() { engine_->backgroundJobs().flush(); }

void HeadlessDriver::touchBegan(Vec2 p, int id) { engine_->touch(TouchPhase::Began, id, p); }
void HeadlessDriver::touchMoved(Vec2 p, int id) { engine_->touch(TouchPhase::Moved, id, p); }
void HeadlessDriver::touchEnded(Vec2 p, int id) { engine_->touch(TouchPhase::Ended, id, p); }
void HeadlessDriver::touchCancelled(Vec2 p, int id) { engine_->touch(TouchPhase::Cancelled, id, p); }
void HeadlessDriver::tap(Vec2 p, int id) {
    touchBegan(p, id);
    touchEnded(p, id);
}

void HeadlessDriver::render() {
    if (!renderer_) return;
    SDL_SetRenderTarget(renderer_, nullptr);
    engine_->render();
    SDL_RenderPresent(renderer_);
}

Color4B HeadlessDriver::pixel(int x, int y) const { return screen_ ? screen_->pixel(x, y) : Color4B{}; }

Color4B HeadlessDriver::pixelAt(Vec2 d) const {
    const Viewport vp = fitDesign(engine_->designSize(), options_.screenWidth, options_.screenHeight);
    const double px = vp.offsetX + d.x * vp.scale;
    const double py = vp.offsetY + (engine_->designSize().height - d.y) * vp.scale;
    return pixel(static_cast<int>(std::floor(px)), static_cast<int>(std::floor(py)));
}

bool HeadlessDriver::saveScreenshot(const std::string& path) const { return screen_ && screen_->savePNG(path); }

std::unique_ptr<Image> loadPicture(const std::string& path) {
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) return nullptr;
    auto picture = std::make_unique<Image>(std::make_unique<Bitmap>(s));
    if (picture->width() == 0) return nullptr;
    return picture;
}

}  // namespace bv
