/*
 * Draws a node tree through SDL, turning design units with y up into target pixels with y down.
 * renderTree clears the target and walks the tree depth first, multiplying each node's transform
 * onto its parent's, and the nodes' draw methods pass the result to drawImage or fillRect. Both
 * use toPixels to place the rectangle and skip what lies outside the logical screen, and both set
 * the clip rectangle before drawing, which keeps the strips beside the screen black.
 */
#include "platform/Render.h"

#include <algorithm>
#include <cmath>

#include "platform/Image.h"
#include "platform/Node.h"

namespace bv {

Viewport fitDesign(Size design, int pixelW, int pixelH) {
    Viewport v;
    v.pixelW = pixelW;
    v.pixelH = pixelH;
    // Keeps scale 1 and zero offsets for an empty size, so windowToDesign never divides by zero.
    if (design.width <= 0 || design.height <= 0 || pixelW <= 0 || pixelH <= 0) return v;
    // A 960 x 640 design on 1920 x 1080 pixels gives min(2, 1.6875) = 1.6875; it covers 1620 x
    // 1080, leaving offsetX 150 and offsetY 0.
    v.scale = std::min(pixelW / design.width, pixelH / design.height);
    v.offsetX = (pixelW - design.width * v.scale) / 2;
    v.offsetY = (pixelH - design.height * v.scale) / 2;
    return v;
}

Vec2 windowToDesign(Vec2 wp, Size windowPoints, Size drawablePixels, Size design) {
    const double kx = windowPoints.width > 0 ? drawablePixels.width / windowPoints.width : 1;
    const double ky = windowPoints.height > 0 ? drawablePixels.height / windowPoints.height : 1;
    const Viewport vp = fitDesign(design, static_cast<int>(drawablePixels.width), static_cast<int>(drawablePixels.height));
    // Undoes fitDesign and turns y over. With that design in a 960 x 540 point window, point (480,
    // 270) is pixel (960, 540) and lands on (480, 320), the centre. A point on a strip gives a
    // result outside the design; nothing is clamped.
    return {(wp.x * kx - vp.offsetX) / vp.scale, design.height - (wp.y * ky - vp.offsetY) / vp.scale};
}

RenderContext::RenderContext(SDL_Renderer* r, const Viewport& vp, Size design) : r_(r), vp_(vp), design_(design) {
    SDL_RendererInfo info;
    software_ = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    clip_.x = static_cast<int>(std::lround(vp.offsetX));
    clip_.y = static_cast<int>(std::lround(vp.offsetY));
    clip_.w = static_cast<int>(std::lround(design.width * vp.scale));
    clip_.h = static_cast<int>(std::lround(design.height * vp.scale));
}

// Maps two opposite corners, which is enough for a box with sides along the axes. Returns false,
// with out and flip untouched, when there is nothing to draw; merely touching the clip edge counts
// as outside.
bool RenderContext::toPixels(const Affine& t, Size content, SDL_FRect& out, SDL_RendererFlip& flip) const {
    const Vec2 a = t.apply({0, 0});
    const Vec2 b = t.apply({content.width, content.height});
    const double s = vp_.scale;
    // Design y grows upwards; pixel y grows downwards.
    double x0 = vp_.offsetX + std::min(a.x, b.x) * s;
    double x1 = vp_.offsetX + std::max(a.x, b.x) * s;
    double y0 = vp_.offsetY + (design_.height - std::max(a.y, b.y)) * s;
    double y1 = vp_.offsetY + (design_.height - std::min(a.y, b.y)) * s;
    if (x1 <= clip_.x || y1 <= clip_.y || x0 >= clip_.x + clip_.w || y0 >= clip_.y + clip_.h) return false;
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return false;
    out = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0), static_cast<float>(y1 - y0)};
    int f = SDL_FLIP_NONE;
    // Sorting the corners lost the sign of the scale, so mirroring is handed on as a flip.
    if (t.sx < 0) f |= SDL_FLIP_HORIZONTAL;
    if (t.sy < 0) f |= SDL_FLIP_VERTICAL;
    flip = static_cast<SDL_RendererFlip>(f);
    return true;
}

void RenderContext::drawImage(Image& image, const Affine& toWorld, Size content, Color3B tint, double opacity) {
    if (opacity <= 0) return;
    SDL_FRect dst;
    SDL_RendererFlip flip;
    if (!toPixels(toWorld, content, dst, flip)) return;
    const bool white = tint == Color3B{255, 255, 255};
    // Software colour modulation is slow: tinted copies are made once instead.
    SDL_Texture* tex = software_ && !white && !image.isTarget() ? image.tintedTexture(r_, tint) : nullptr;
    // The copy already holds the tint; modulating it again would apply the tint twice.
    if (tex) tint = {255, 255, 255};
    if (!tex) tex = image.texture(r_);
    if (!tex) return;
    // SDL stores both modulations in the texture, which other draws of this image share, so they
    // are set for every draw.
    SDL_SetTextureColorMod(tex, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(tex, static_cast<Uint8>(std::lround(std::clamp(opacity, 0.0, 255.0))));
    SDL_RenderSetClipRect(r_, &clip_);
    if (flip == SDL_FLIP_NONE)
        SDL_RenderCopyF(r_, tex, nullptr, &dst);
    else
        SDL_RenderCopyExF(r_, tex, nullptr, &dst, 0.0, nullptr, flip);
}

void RenderContext::fillRect(const Affine& toWorld, Size content, Color3B color, double opacity) {
    if (opacity <= 0) return;
    SDL_FRect dst;
    SDL_RendererFlip flip;
    if (!toPixels(toWorld, content, dst, flip)) return;
    const Uint8 alpha = static_cast<Uint8>(std::lround(std::clamp(opacity, 0.0, 255.0)));
    // An opaque fill needs no blending, which is much faster in software.
    SDL_SetRenderDrawBlendMode(r_, alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r_, color.r, color.g, color.b, alpha);
    SDL_RenderSetClipRect(r_, &clip_);
    SDL_RenderFillRectF(r_, &dst);
}

namespace {
void visit(Node& node, RenderContext& ctx, const Affine& parent) {
    // Hides the whole subtree, not just this node.
    if (!node.isVisible()) return;
    const Affine world = parent * node.nodeToParentTransform();
    const auto& order = node.drawOrder();
    size_t i = 0;
    // Relies on drawOrder being sorted by ascending z: children at -1, 0 and 2 give -1, the node
    // itself, 0, 2.
    for (; i < order.size() && order[i]->getLocalZOrder() < 0; ++i) visit(*order[i], ctx, world);
    node.draw(ctx, world);
    for (; i < order.size(); ++i) visit(*order[i], ctx, world);
}
}  // namespace

void renderTree(SDL_Renderer* r, Node& root, const Viewport& vp, Size design) {
    SDL_RenderSetClipRect(r, nullptr);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    RenderContext ctx(r, vp, design);
    // The root's own transform is applied like any other node's.
    visit(root, ctx, Affine{});
    // Removes the clip left by the last draw, so later drawing on this renderer is not confined to
    // it.
    SDL_RenderSetClipRect(r, nullptr);
}

void Sprite::draw(RenderContext& ctx, const Affine& toWorld) {
    if (image_) ctx.drawImage(*image_, toWorld, contentSize_, getColor(), getOpacity());
}

void LayerColor::draw(RenderContext& ctx, const Affine& toWorld) {
    ctx.fillRect(toWorld, contentSize_, getColor(), getOpacity());
}

}  // namespace bv
