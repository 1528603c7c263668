#include "bv/scene/Label.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "bv/core/Engine.h"
#include "render/Fonts.h"
#include "render/ImageTextures.h"
#include "render/Render.h"

namespace bv {

Label::Label() { setAnchorPoint({0.5, 0.5}); }

std::shared_ptr<Label> Label::createWithSystemFont(Engine& engine, const std::string& text, const std::string& font,
                                                   double size) {
    return make(&engine.fonts(), text, font, size);
}

std::shared_ptr<Label> Label::make(FontCache* fonts, const std::string& text, const std::string& font, double size) {
    auto l = std::make_shared<Label>();
    l->fonts_ = fonts;
    l->font_ = font;
    l->size_ = size;
    l->setString(text);
    return l;
}

void Label::setString(const std::string& text) {
    if (text == text_ && contentSize_.height > 0) return;
    text_ = text;
    rendered_.reset();
    measure();
}

void Label::setTextColor(Color4B c) { setColor({c.r, c.g, c.b}); }

void Label::measure() {
    if (!fonts_) return;
    FontCache& fonts = *fonts_;
    const std::string file = fonts.fileFor(font_, text_);
    TTF_Font* f = fonts.font(file, static_cast<int>(std::lround(size_)));
    if (!f) {
        contentSize_ = {0, size_};
        return;
    }
    fonts.checkCoverage(f, file, text_);
    int w = 0, h = TTF_FontHeight(f);
    if (!text_.empty()) TTF_SizeUTF8(f, text_.c_str(), &w, &h);
    contentSize_ = {static_cast<double>(w), static_cast<double>(h)};
}

void Label::draw(RenderContext& ctx, const Affine& toWorld) {
    if (text_.empty() || !fonts_) return;
    // Render the glyphs at the target's pixel density so text stays crisp.
    const double k = std::max(1.0, std::ceil(ctx.pixelScale() * std::abs(toWorld.sy) - 1e-6));
    if (!rendered_ || renderedScale_ != k) {
        FontCache& fonts = *fonts_;
        const std::string file = fonts.fileFor(font_, text_);
        TTF_Font* f = fonts.font(file, static_cast<int>(std::lround(size_ * k)));
        if (!f) return;
        SDL_Surface* s = TTF_RenderUTF8_Blended(f, text_.c_str(), SDL_Color{255, 255, 255, 255});
        if (!s) return;
        rendered_ = ImageTextures::fromSurface(s);
        renderedScale_ = k;
    }
    ctx.drawImage(*rendered_, toWorld, contentSize_, getColor(), getOpacity());
}

}  // namespace bv
