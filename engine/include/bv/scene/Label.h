#pragma once
// A node that shows a line of text.
#include <memory>
#include <string>

#include "bv/core/Geometry.h"
#include "bv/scene/Node.h"

namespace bv {

class Engine;
class FontCache;
class Image;
class RenderContext;
using ImagePtr = std::shared_ptr<Image>;

// Text in a system font. "Arial-BoldMT" and "Arial" map to Liberation Sans
// Bold and Regular; text with Chinese characters takes WenQuanYi Micro Hei
// (the system's copies, else those in res/fonts; see FontCache).
class Label : public Node {
public:
    Label();
    // Measured and drawn with the engine's fonts.
    static std::shared_ptr<Label> createWithSystemFont(Engine& engine, const std::string& text, const std::string& font,
                                                       double size);
    // The same for the running engine; without one, a label that has no
    // size and draws nothing (core/RunningEngine.cpp).
    static std::shared_ptr<Label> createWithSystemFont(const std::string& text, const std::string& font, double size);
    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    // The text colour (white text tinted, so setColor does the same).
    void setTextColor(Color4B c);
    void draw(RenderContext& ctx, const Affine& toWorld) override;

private:
    static std::shared_ptr<Label> make(FontCache* fonts, const std::string& text, const std::string& font, double size);
    void measure();
    FontCache* fonts_ = nullptr;  // none: no size, nothing drawn
    std::string text_;
    std::string font_;
    double size_ = 12;
    ImagePtr rendered_;
    double renderedScale_ = 0;
};

}  // namespace bv
