#include "bv/core/Engine.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "bv/core/Error.h"
#include "bv/core/FrameTap.h"
#include "bv/core/Log.h"
#include "bv/flow/Action.h"
#include "bv/flow/KeyFocus.h"
#include "bv/scene/Scene.h"
#include "bv/storage/PictureCheck.h"
#include "render/Fonts.h"
#include "render/ImageTextures.h"
#include "render/Render.h"
#include "render/Screen.h"

namespace bv {

namespace {
Engine* g_current = nullptr;
}

Engine::Engine(EngineServices services)
    : services_(std::move(services)),
      director_(&touches_),
      screen_(std::make_unique<Screen>()),
      keyFocus_(std::make_unique<KeyFocus>(*this)) {
    g_current = this;
    director_.setDesignSize(design_);
    if (services_.files) {
        services_.files->setLog(services_.log.get());
        services_.files->removeStaleTemporaryFiles();
    }
    if (!TTF_WasInit()) TTF_Init();
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    fonts_ = std::make_unique<FontCache>(*services_.files, *services_.log, installedSystem().systemFonts);
}

Engine::~Engine() {
    director_.end();
    // Pending transfers may hold listeners that refer to the game.
    services_.http.reset();
    images_.clear();
    fonts_.reset();
    if (g_current == this) g_current = nullptr;
}

Engine& Engine::current() {
    if (!g_current) raiseError("no engine is running");
    return *g_current;
}

bool Engine::hasCurrent() { return g_current != nullptr; }

namespace {
// A picture that is not one of the packaged assets: opened by full path, or
// found inside the writable directory, where anything may have been put.
bool fromOutside(const std::string& file, const std::string& path, const std::string& writableDir) {
    if (!file.empty() && file.front() == '/') return true;
    const auto rel = std::filesystem::path(path).lexically_normal().lexically_relative(
        std::filesystem::path(writableDir).lexically_normal());
    return !rel.empty() && *rel.begin() != "..";
}

// Decodes a checked picture from its bytes, with the decoder of the format
// its header declared and no other.
SDL_Surface* decodeChecked(const CheckedPictureFile& checked) {
    SDL_RWops* rw = SDL_RWFromConstMem(checked.bytes.data(), static_cast<int>(checked.bytes.size()));
    if (!rw) return nullptr;
    return IMG_LoadTyped_RW(rw, 1, checked.info->format == PictureFormat::Png ? "PNG" : "JPG");
}
}  // namespace

ImagePtr Engine::loadImage(const std::string& file) {
    auto it = images_.find(file);
    if (it != images_.end()) return it->second;
    const std::string path = files().fullPathForFilename(file);
    // A packaged asset asked for by another name (its path under the
    // resources, or its bare name through a search path) is the same image.
    const bool packaged = !file.empty() && file.front() != '/';
    if (packaged && !path.empty()) {
        auto same = images_.find(path);
        if (same != images_.end()) {
            images_[file] = same->second;
            return same->second;
        }
    }
    ImagePtr img;
    if (path.empty()) {
        if (!missing_[file]) log().error("image not found: " + logSafe(file));
    } else if (fromOutside(file, path, files().writablePath())) {
        // Checked before any pixel buffer exists: only PNG and JPEG, and at
        // most kMaxPictureSide on each side.
        const CheckedPictureFile checked = readCheckedPictureFile(path);
        if (!checked.refusal.empty()) {
            if (!missing_[file]) log().error("image unreadable: " + logSafe(path) + ": refused: " + checked.refusal);
        } else if (SDL_Surface* s = decodeChecked(checked)) {
            img = ImageTextures::fromSurface(s);
            if (img->width() == 0) img.reset();
        } else if (!missing_[file]) {
            log().error("image unreadable: " + logSafe(path) + ": " + IMG_GetError());
        }
    } else {
        SDL_Surface* s = IMG_Load(path.c_str());
        if (!s) {
            if (!missing_[file]) log().error("image unreadable: " + logSafe(path) + ": " + IMG_GetError());
        } else {
            img = ImageTextures::fromSurface(s);
            if (img->width() == 0) img.reset();
        }
    }
    if (!img) {
        missing_[file] = true;
        return nullptr;
    }
    // Downloaded pictures may change on disk: only packaged assets are cached.
    if (packaged) {
        images_[file] = img;
        if (!fromOutside(file, path, files().writablePath())) images_[path] = img;
    }
    return img;
}

void Engine::frame(double dt) {
    if (!(dt >= 0)) dt = 0;
    if (dt > kMaxFrameSeconds) dt = kMaxFrameSeconds;
    ++frames_;
    if (tap_) dt = tap_->frameBegins(frames_, dt);
    advanceFrameClock();
    director_.applyPendingScene();
    jobs_.poll();
    if (services_.settings) services_.settings->poll(dt);
    director_.stepActions(dt);
    scheduler_.tick(dt);
    if (services_.http) services_.http->poll();
    if (tap_) tap_->frameEnded(frames_);
}

double Engine::quietFor() const {
    if (!jobs_.idle()) return 0;
    if (services_.http && !services_.http->idle()) return 0;
    return std::min(director_.untilSceneChange(), scheduler_.untilNextFiring());
}

void Engine::passQuietTime(double seconds) {
    if (!(seconds > 0)) return;
    // Frames of equal length, none longer than a frame may be.
    const int n = static_cast<int>(std::ceil(seconds / kMaxFrameSeconds - 1e-9));
    for (int i = 0; i < n; ++i) frame(seconds / n);
    if (services_.audio) services_.audio->quietPassed(seconds);
}

Size Engine::designSize() const {
    if (design_.width > 0 && design_.height > 0) return design_;
    return {static_cast<double>(screenW_), static_cast<double>(screenH_)};
}

bool Engine::render() {
    Scene* scene = director_.getRunningScene();
    SDL_Renderer* renderer = screen_->renderer;
    if (!renderer) return false;
    const Size design = designSize();
    const Viewport vp = fitDesign(design, screenW_, screenH_);
    if (!scene) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        redrawAll();
        return true;
    }
    Rect ring;
    const bool focusShown = keyFocus_->ringRect(ring);
    return renderTree(renderer, *scene, vp, design, frameMemory_.get(), focusShown ? &ring : nullptr);
}

void Engine::skipUnchangedFrames(bool on) {
    if (on && !frameMemory_) frameMemory_ = std::make_unique<FrameMemory>();
    if (!on) frameMemory_.reset();
}

void Engine::redrawChangesOnly(bool on) {
    if (frameMemory_) frameMemory_->redrawChangesOnly = on;
}

void Engine::redrawAll() {
    if (frameMemory_) frameMemory_->valid = false;
}

void Engine::touch(TouchPhase phase, int id, Vec2 location) {
    if (tap_) tap_->touched(frames_, phase, id, location);
    touches_.dispatch(director_.getRunningScene(), phase, id, location);
}

}  // namespace bv
