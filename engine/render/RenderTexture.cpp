/*
 * Draws a node tree into an off-screen picture and saves it as PNG, at once or as a background
 * job. The two public render methods differ only in the design size they hand to renderWith. The
 * engine is held by plain pointer and must outlive the object.
 */
#include "bv/render/RenderTexture.h"

#include <SDL.h>

#include "bv/core/Engine.h"
#include "bv/core/Log.h"
#include "bv/scene/Node.h"
#include "render/Bitmap.h"
#include "render/ImageTextures.h"
#include "render/Render.h"
#include "render/Screen.h"

namespace bv {

std::shared_ptr<RenderTexture> RenderTexture::create(Engine& engine, int pixelWidth, int pixelHeight) {
    SDL_Renderer* r = engine.screen().renderer;
    if (!r || pixelWidth <= 0 || pixelHeight <= 0) return nullptr;
    auto img = ImageTextures::target(r, pixelWidth, pixelHeight);
    if (img->width() == 0) return nullptr;
    auto rt = std::shared_ptr<RenderTexture>(new RenderTexture());
    rt->engine_ = &engine;
    rt->image_ = std::move(img);
    return rt;
}

void RenderTexture::renderWith(Node& node, double designW, double designH) {
    SDL_Renderer* r = engine_->screen().renderer;
    SDL_Texture* tex = ImageTextures::texture(*image_, r);
    if (!tex) return;
    SDL_Texture* old = SDL_GetRenderTarget(r);
    SDL_SetRenderTarget(r, tex);
    const Size design{designW, designH};
    // With no FrameMemory the tree is drawn at once, over opaque black. A 960 x 640 design in a
    // 480 x 480 picture gets scale 0.5 and black strips 80 pixels high above and below.
    renderTree(r, node, fitDesign(design, image_->width(), image_->height()), design);
    SDL_SetRenderTarget(r, old);
}

void RenderTexture::renderScene(Node& node) {
    const Size d = engine_->designSize();
    renderWith(node, d.width, d.height);
}

// Design size equals pixel size, so the scale is 1 and there are no strips.
void RenderTexture::renderPixels(Node& node) { renderWith(node, image_->width(), image_->height()); }

bool RenderTexture::saveToFile(const std::string& fullPath) { return image_->savePNG(fullPath); }

void RenderTexture::saveToFileInBackground(const std::string& fullPath, std::function<void(bool saved)> done) {
    Engine& e = *engine_;
    Log* log = &e.log();
    const FileSystem* files = &e.files();
    // Read before the job is queued, because reading a target switches the renderer's current
    // target. The job shares this copy and doesn't capture the RenderTexture, which may be drawn
    // into again or released meanwhile.
    std::shared_ptr<SDL_Surface> pixels(ImageTextures::copyPixels(*image_), [](SDL_Surface* s) { SDL_FreeSurface(s); });
    e.backgroundJobs().run([pixels, files, log, fullPath, done = std::move(done)]() -> BackgroundJobs::Completion {
        const std::string png = pixels ? encodePNG(pixels.get()) : std::string();
        // Holds the first step that failed; empty means the file was written.
        std::string error = !pixels       ? "cannot read the picture's pixels"
                            : png.empty() ? "cannot encode the picture as PNG"
                                          : files->tryWriteBytes(fullPath, png.data(), png.size());
        return [error = std::move(error), log, fullPath, done] {
            if (!error.empty())
                log->error("file: cannot write " + fullPath + " (" + error + "); the previous file is kept");
            if (done) done(error.empty());
        };
    });
}

}  // namespace bv
