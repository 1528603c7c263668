/*
 * Draws a node tree into an off-screen picture by making it the renderer's target for one
 * renderTree call, either fitted like the screen or at one unit per pixel.
 */
#include "platform/RenderTexture.h"

#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/Render.h"

namespace bv {

std::shared_ptr<RenderTexture> RenderTexture::create(int pixelWidth, int pixelHeight) {
    SDL_Renderer* r = engine().renderer();
    if (!r || pixelWidth <= 0 || pixelHeight <= 0) return nullptr;
    auto img = std::make_shared<Image>(r, pixelWidth, pixelHeight);
    // The Image constructor reports a failed texture only through its zero width.
    if (img->width() == 0) return nullptr;
    auto rt = std::shared_ptr<RenderTexture>(new RenderTexture());
    rt->image_ = std::move(img);
    return rt;
}

void RenderTexture::renderWith(Node& node, double designW, double designH) {
    SDL_Renderer* r = engine().renderer();
    SDL_Texture* tex = image_->texture(r);
    if (!tex) return;
    // Putting the previous target back lets this run while another target is in use.
    SDL_Texture* old = SDL_GetRenderTarget(r);
    SDL_SetRenderTarget(r, tex);
    const Size design{designW, designH};
    renderTree(r, node, fitDesign(design, image_->width(), image_->height()), design);
    SDL_SetRenderTarget(r, old);
}

void RenderTexture::renderScene(Node& node) {
    const Size d = engine().designSize();
    renderWith(node, d.width, d.height);
}

// With the design as large as the picture, fitDesign gives scale 1 and no offsets.
void RenderTexture::renderPixels(Node& node) { renderWith(node, image_->width(), image_->height()); }

bool RenderTexture::saveToFile(const std::string& fullPath) { return image_->savePNG(fullPath); }

}  // namespace bv
