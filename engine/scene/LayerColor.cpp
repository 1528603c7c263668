#include "bv/scene/LayerColor.h"

#include "render/Render.h"

namespace bv {

LayerColor::LayerColor() {
    setAnchorPoint({0.5, 0.5});
    setIgnoreAnchorPointForPosition(true);
}

std::shared_ptr<LayerColor> LayerColor::create(Color4B color, double width, double height) {
    auto l = std::make_shared<LayerColor>();
    l->setColor({color.r, color.g, color.b});
    l->setOpacity(color.a);
    l->setContentSize({width, height});
    return l;
}

void LayerColor::draw(RenderContext& ctx, const Affine& toWorld) {
    ctx.fillRect(toWorld, contentSize_, getColor(), getOpacity());
}

}  // namespace bv
