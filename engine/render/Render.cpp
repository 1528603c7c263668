#include "render/Render.h"

#include <algorithm>
#include <cmath>

#include "bv/render/Image.h"
#include "bv/scene/LayerColor.h"
#include "bv/scene/Node.h"
#include "render/ImageTextures.h"

namespace bv {

Viewport fitDesign(Size design, int pixelW, int pixelH) {
    Viewport v;
    v.pixelW = pixelW;
    v.pixelH = pixelH;
    if (design.width <= 0 || design.height <= 0 || pixelW <= 0 || pixelH <= 0) return v;
    v.scale = std::min(pixelW / design.width, pixelH / design.height);
    v.offsetX = (pixelW - design.width * v.scale) / 2;
    v.offsetY = (pixelH - design.height * v.scale) / 2;
    return v;
}

Vec2 windowToDesign(Vec2 wp, Size windowPoints, Size drawablePixels, Size design) {
    const double kx = windowPoints.width > 0 ? drawablePixels.width / windowPoints.width : 1;
    const double ky = windowPoints.height > 0 ? drawablePixels.height / windowPoints.height : 1;
    const Viewport vp =
        fitDesign(design, static_cast<int>(drawablePixels.width), static_cast<int>(drawablePixels.height));
    return {(wp.x * kx - vp.offsetX) / vp.scale, design.height - (wp.y * ky - vp.offsetY) / vp.scale};
}

RenderContext::RenderContext(SDL_Renderer* r, const Viewport& vp, Size design, std::vector<DrawCommand>* record)
    : r_(r), record_(record), prescale_(record != nullptr), vp_(vp), design_(design) {
    SDL_RendererInfo info;
    software_ = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    clip_ = designPixelRect(vp, design);
    drawClip_ = clip_;
}

bool RenderContext::settled(const DrawCommand& c) const {
    if (!c.image || !prescale_ || !software_ || c.image->isTarget()) return true;
    const int w = static_cast<int>(std::lround(c.dst.w)), h = static_cast<int>(std::lround(c.dst.h));
    return (w == c.image->width() && h == c.image->height()) || ImageTextures::hasScaled(*c.image, r_, w, h, c.color);
}

void RenderContext::limitTo(const SDL_Rect* area) {
    drawClip_ = clip_;
    if (area) SDL_IntersectRect(&clip_, area, &drawClip_);
}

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
    if (t.sx < 0) f |= SDL_FLIP_HORIZONTAL;
    if (t.sy < 0) f |= SDL_FLIP_VERTICAL;
    flip = static_cast<SDL_RendererFlip>(f);
    return true;
}

void RenderContext::drawImage(Image& image, const Affine& toWorld, Size content, Color3B tint, double opacity) {
    if (opacity <= 0) return;
    DrawCommand c;
    if (!toPixels(toWorld, content, c.dst, c.flip)) return;
    c.image = &image;
    c.imageSerial = image.serial();
    c.color = tint;
    c.alpha = static_cast<Uint8>(std::lround(std::clamp(opacity, 0.0, 255.0)));
    if (record_)
        record_->push_back(c);
    else
        execute(c);
}

void RenderContext::fillRect(const Affine& toWorld, Size content, Color3B color, double opacity) {
    if (opacity <= 0) return;
    DrawCommand c;
    if (!toPixels(toWorld, content, c.dst, c.flip)) return;
    c.color = color;
    c.alpha = static_cast<Uint8>(std::lround(std::clamp(opacity, 0.0, 255.0)));
    if (record_)
        record_->push_back(c);
    else
        execute(c);
}

void RenderContext::execute(const DrawCommand& c) {
    SDL_RenderSetClipRect(r_, &drawClip_);
    if (!c.image) {
        // An opaque fill needs no blending, which is much faster in software.
        SDL_SetRenderDrawBlendMode(r_, c.alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(r_, c.color.r, c.color.g, c.color.b, c.alpha);
        SDL_RenderFillRectF(r_, &c.dst);
        return;
    }
    Image& image = *c.image;
    Color3B tint = c.color;
    if (prescale_ && software_ && !image.isTarget()) {
        // A window's frames blit pre-scaled copies where they can.
        const int w = static_cast<int>(std::lround(c.dst.w)), h = static_cast<int>(std::lround(c.dst.h));
        if (w != image.width() || h != image.height()) {
            if (SDL_Texture* tex = ImageTextures::scaled(image, r_, w, h, tint)) {
                const SDL_FRect dst{c.dst.x, c.dst.y, static_cast<float>(w), static_cast<float>(h)};
                SDL_SetTextureColorMod(tex, 255, 255, 255);
                SDL_SetTextureAlphaMod(tex, c.alpha);
                if (c.flip == SDL_FLIP_NONE)
                    SDL_RenderCopyF(r_, tex, nullptr, &dst);
                else
                    SDL_RenderCopyExF(r_, tex, nullptr, &dst, 0.0, nullptr, c.flip);
                return;
            }
        }
    }
    const bool white = tint == Color3B{255, 255, 255};
    // Software colour modulation is slow: tinted copies are made once instead.
    SDL_Texture* tex = software_ && !white && !image.isTarget() ? ImageTextures::tinted(image, r_, tint) : nullptr;
    if (tex) tint = {255, 255, 255};
    if (!tex) tex = ImageTextures::texture(image, r_);
    if (!tex) return;
    SDL_SetTextureColorMod(tex, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(tex, c.alpha);
    if (c.flip == SDL_FLIP_NONE)
        SDL_RenderCopyF(r_, tex, nullptr, &c.dst);
    else
        SDL_RenderCopyExF(r_, tex, nullptr, &c.dst, 0.0, nullptr, c.flip);
}

namespace {
void visit(Node& node, RenderContext& ctx, const Affine& parent) {
    if (!node.isVisible()) return;
    const Affine world = parent * node.nodeToParentTransform();
    const auto& order = node.drawOrder();
    size_t i = 0;
    for (; i < order.size() && order[i]->getLocalZOrder() < 0; ++i) visit(*order[i], ctx, world);
    node.draw(ctx, world);
    for (; i < order.size(); ++i) visit(*order[i], ctx, world);
}
}  // namespace

namespace {
// The pixel rectangle of an opaque colour layer, when it is drawn as one.
bool opaqueFillRect(Node& node, const Affine& world, const Viewport& vp, Size design, SDL_FRect& out) {
    auto* layer = dynamic_cast<LayerColor*>(&node);
    if (!layer || layer->getOpacity() < 255 || world.sx <= 0 || world.sy <= 0) return false;
    const Vec2 a = world.apply({0, 0});
    const Vec2 b = world.apply({layer->getContentSize().width, layer->getContentSize().height});
    out.x = static_cast<float>(vp.offsetX + std::min(a.x, b.x) * vp.scale);
    out.y = static_cast<float>(vp.offsetY + (design.height - std::max(a.y, b.y)) * vp.scale);
    out.w = static_cast<float>(std::abs(b.x - a.x) * vp.scale);
    out.h = static_cast<float>(std::abs(b.y - a.y) * vp.scale);
    return true;
}

bool coversNear(Node& node, const Affine& parent, const SDL_Rect& area, const Viewport& vp, Size design, int depth) {
    if (!node.isVisible()) return false;
    const Affine world = parent * node.nodeToParentTransform();
    SDL_FRect f;
    if (opaqueFillRect(node, world, vp, design, f) && f.x <= area.x && f.y <= area.y && f.x + f.w >= area.x + area.w &&
        f.y + f.h >= area.y + area.h)
        return true;
    if (depth == 0) return false;
    for (Node* child : node.drawOrder())
        if (coversNear(*child, world, area, vp, design, depth - 1)) return true;
    return false;
}

// The logical screen less a band at its edges, where the rounding of fills
// to whole pixels may leave a pixel or two uncovered.
SDL_Rect innerPixelRect(const Viewport& vp, Size design) {
    constexpr int kBand = 2;
    SDL_Rect r = designPixelRect(vp, design);
    r.x += kBand;
    r.y += kBand;
    r.w = std::max(0, r.w - 2 * kBand);
    r.h = std::max(0, r.h - 2 * kBand);
    return r;
}
}  // namespace

bool coversDesignOpaquely(Node& root, const Viewport& vp, Size design) {
    const SDL_Rect area = innerPixelRect(vp, design);
    // Screens keep their background near the top of the tree: a look two
    // levels down finds it without walking the whole scene.
    return coversNear(root, Affine{}, area, vp, design, 2);
}

SDL_Rect designPixelRect(const Viewport& vp, Size design) {
    SDL_Rect r;
    r.x = static_cast<int>(std::lround(vp.offsetX));
    r.y = static_cast<int>(std::lround(vp.offsetY));
    r.w = static_cast<int>(std::lround(design.width * vp.scale));
    r.h = static_cast<int>(std::lround(design.height * vp.scale));
    return r;
}

namespace {
void clearForFrame(SDL_Renderer* r, Node& root, const Viewport& vp, Size design) {
    SDL_RenderSetClipRect(r, nullptr);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    if (coversDesignOpaquely(root, vp, design)) {
        // The scene paints all of its area: only the strips (and the band
        // at the screen's edges) need clearing.
        const SDL_Rect a = innerPixelRect(vp, design);
        const SDL_Rect strips[] = {{0, 0, vp.pixelW, a.y},
                                   {0, a.y + a.h, vp.pixelW, vp.pixelH - a.y - a.h},
                                   {0, a.y, a.x, a.h},
                                   {a.x + a.w, a.y, vp.pixelW - a.x - a.w, a.h}};
        for (const SDL_Rect& s : strips)
            if (s.w > 0 && s.h > 0) SDL_RenderFillRect(r, &s);
    } else {
        SDL_RenderClear(r);
    }
}

bool sameViewport(const Viewport& a, const Viewport& b) {
    return a.scale == b.scale && a.offsetX == b.offsetX && a.offsetY == b.offsetY && a.pixelW == b.pixelW &&
           a.pixelH == b.pixelH;
}

// The pixels a command may touch, within the logical screen: its rectangle
// out to whole pixels and one more on each side for the renderer's rounding.
SDL_Rect touchedPixels(const DrawCommand& c, const SDL_Rect& screen) {
    const double x0 = std::floor(c.dst.x) - 1, y0 = std::floor(c.dst.y) - 1;
    const double x1 = std::ceil(static_cast<double>(c.dst.x) + c.dst.w) + 1;
    const double y1 = std::ceil(static_cast<double>(c.dst.y) + c.dst.h) + 1;
    const auto bound = [](double v, int lo, int hi) { return static_cast<int>(std::clamp(v, double(lo), double(hi))); };
    const int left = bound(x0, screen.x, screen.x + screen.w), right = bound(x1, screen.x, screen.x + screen.w);
    const int top = bound(y0, screen.y, screen.y + screen.h), bottom = bound(y1, screen.y, screen.y + screen.h);
    return {left, top, right - left, bottom - top};
}

bool contains(const SDL_Rect& outer, const SDL_Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// A colour fill over all of the logical screen, with a pixel to spare on
// each side, paints the same pixels wherever its edges lie beyond it.
bool fillsScreen(const DrawCommand& c, const SDL_Rect& screen) {
    return !c.image && c.dst.x <= screen.x - 1 && c.dst.y <= screen.y - 1 &&
           c.dst.x + c.dst.w >= screen.x + screen.w + 1 && c.dst.y + c.dst.h >= screen.y + screen.h + 1;
}

// Whether a command of the last frame and one of this frame paint the same
// pixels. The last frame's pictures may be gone since: only their serials
// are compared, never their images read. A render target may have been drawn
// into since: never the same.
bool sameEffect(const DrawCommand& last, const DrawCommand& next, const SDL_Rect& screen) {
    if (next.image && next.image->isTarget()) return false;
    if (last.sameAs(next)) return true;
    return !last.image && !next.image && last.color == next.color && last.alpha == next.alpha &&
           fillsScreen(last, screen) && fillsScreen(next, screen);
}

// Whether a command cut by a smaller clip paints, inside it, just what it
// paints uncut: fills and pictures copied at their own size do, pixel by
// pixel. A scaled or mirrored copy may sample differently once cut, so it is
// redrawn whole or not at all.
bool sameWhenCut(const DrawCommand& c) {
    if (!c.image) return true;
    if (c.flip != SDL_FLIP_NONE || c.image->isTarget()) return false;
    const int w = c.image->width(), h = c.image->height();
    return static_cast<int>(c.dst.w) == w && static_cast<int>(c.dst.h) == h && std::lround(c.dst.w) == w &&
           std::lround(c.dst.h) == h;
}

// The areas where this frame differs from the last: where any command that
// differs painted or paints. Commands that match in the same order, at the
// start and at the end of both lists, paint the same pixels outside them.
void changedAreas(const std::vector<DrawCommand>& last, const std::vector<DrawCommand>& next, const SDL_Rect& screen,
                  std::vector<SDL_Rect>& out) {
    out.clear();
    const auto add = [&](const DrawCommand& c) {
        const SDL_Rect t = touchedPixels(c, screen);
        if (t.w > 0 && t.h > 0) out.push_back(t);
    };
    if (last.size() == next.size()) {
        for (size_t i = 0; i < next.size(); ++i)
            if (!sameEffect(last[i], next[i], screen)) {
                add(last[i]);
                add(next[i]);
            }
        return;
    }
    const size_t n = std::min(last.size(), next.size());
    size_t head = 0, tail = 0;
    while (head < n && sameEffect(last[head], next[head], screen)) ++head;
    while (tail < n - head && sameEffect(last[last.size() - 1 - tail], next[next.size() - 1 - tail], screen)) ++tail;
    for (size_t i = head; i < last.size() - tail; ++i) add(last[i]);
    for (size_t i = head; i < next.size() - tail; ++i) add(next[i]);
}

// Grows the areas until none cuts a command that must be drawn whole, and
// merges those that meet. False when they come to so much of the screen that
// a whole frame costs less.
bool settleAreas(std::vector<SDL_Rect>& areas, const std::vector<DrawCommand>& next, const SDL_Rect& screen) {
    for (bool grew = true; grew;) {
        grew = false;
        for (size_t i = 0; i < areas.size(); ++i)
            for (size_t j = i + 1; j < areas.size();) {
                if (SDL_HasIntersection(&areas[i], &areas[j])) {
                    SDL_UnionRect(&areas[i], &areas[j], &areas[i]);
                    areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
                    grew = true;
                } else {
                    ++j;
                }
            }
        for (const DrawCommand& c : next) {
            if (sameWhenCut(c)) continue;
            const SDL_Rect t = touchedPixels(c, screen);
            for (SDL_Rect& a : areas)
                if (SDL_HasIntersection(&a, &t) && !contains(a, t)) {
                    SDL_UnionRect(&a, &t, &a);
                    grew = true;
                }
        }
    }
    long long area = 0;
    for (const SDL_Rect& a : areas) area += static_cast<long long>(a.w) * a.h;
    return area * 2 < static_cast<long long>(screen.w) * screen.h;
}

// Redraws the areas alone: each from black (or from the opaque layer that
// covers it) up through every command that touches it.
void redrawAreas(SDL_Renderer* r, RenderContext& ctx, const std::vector<SDL_Rect>& areas,
                 const std::vector<DrawCommand>& next, bool covered, const SDL_Rect& inner) {
    for (const SDL_Rect& a : areas) {
        if (!covered || !contains(inner, a)) {
            SDL_RenderSetClipRect(r, nullptr);
            SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
            SDL_RenderFillRect(r, &a);
        }
        ctx.limitTo(&a);
        for (const DrawCommand& c : next) {
            const SDL_Rect t = touchedPixels(c, ctx.screenClip());
            if (SDL_HasIntersection(&a, &t)) ctx.execute(c);
        }
    }
    ctx.limitTo(nullptr);
}
}  // namespace

namespace {
// A frame of four bars, width w, just outside the box.
void frameAround(RenderContext& ctx, const Rect& box, double w, Color3B colour) {
    const double x0 = box.minX() - w, y0 = box.minY() - w, x1 = box.maxX() + w, y1 = box.maxY() + w;
    const Rect bars[] = {{x0, y0, x1 - x0, w},
                         {x0, y1 - w, x1 - x0, w},
                         {x0, y0 + w, w, y1 - y0 - 2 * w},
                         {x1 - w, y0 + w, w, y1 - y0 - 2 * w}};
    for (const Rect& b : bars)
        ctx.fillRect(Affine{1, 1, b.minX(), b.minY()}, {b.size.width, b.size.height}, colour, 255);
}

void drawFocusRing(RenderContext& ctx, const Rect& box) {
    const Rect inner(box.minX() - kFocusRingGap, box.minY() - kFocusRingGap, box.size.width + 2 * kFocusRingGap,
                     box.size.height + 2 * kFocusRingGap);
    frameAround(ctx, inner, kFocusRingInnerWidth, kFocusRingInner);
    const Rect outer(inner.minX() - kFocusRingInnerWidth, inner.minY() - kFocusRingInnerWidth,
                     inner.size.width + 2 * kFocusRingInnerWidth, inner.size.height + 2 * kFocusRingInnerWidth);
    frameAround(ctx, outer, kFocusRingOuterWidth, kFocusRingOuter);
}
}  // namespace

bool renderTree(SDL_Renderer* r, Node& root, const Viewport& vp, Size design, FrameMemory* memory,
                const Rect* focusRing) {
    if (!memory) {
        clearForFrame(r, root, vp, design);
        RenderContext ctx(r, vp, design);
        // The root's own transform is applied like any other node's.
        visit(root, ctx, Affine{});
        if (focusRing) drawFocusRing(ctx, *focusRing);
        SDL_RenderSetClipRect(r, nullptr);
        return true;
    }
    memory->next.clear();
    RenderContext ctx(r, vp, design, &memory->next);
    visit(root, ctx, Affine{});
    if (focusRing) drawFocusRing(ctx, *focusRing);
    const SDL_Rect& screen = ctx.screenClip();
    bool whole = true;
    if (memory->valid && sameViewport(memory->viewport, vp)) {
        changedAreas(memory->last, memory->next, screen, memory->changed);
        if (memory->changed.empty()) return false;
        for (const DrawCommand& c : memory->next)
            if (!ctx.settled(c)) {
                const SDL_Rect t = touchedPixels(c, screen);
                if (t.w > 0 && t.h > 0) memory->changed.push_back(t);
            }
        whole = !memory->redrawChangesOnly || !ctx.software() || SDL_GetRenderTarget(r) != nullptr ||
                !settleAreas(memory->changed, memory->next, screen);
    }
    if (whole) {
        clearForFrame(r, root, vp, design);
        for (const DrawCommand& c : memory->next) ctx.execute(c);
    } else {
        redrawAreas(r, ctx, memory->changed, memory->next, coversDesignOpaquely(root, vp, design),
                    innerPixelRect(vp, design));
    }
    memory->wholeFrame = whole;
    SDL_RenderSetClipRect(r, nullptr);
    std::swap(memory->last, memory->next);
    memory->viewport = vp;
    memory->valid = true;
    return true;
}

}  // namespace bv
