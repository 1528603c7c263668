#include "bv/scene/Sprite.h"

#include "bv/core/Engine.h"
#include "bv/render/Image.h"
#include "render/Render.h"

namespace bv {

Sprite::Sprite() { setAnchorPoint({0.5, 0.5}); }

std::shared_ptr<Sprite> Sprite::create(Engine& engine, const std::string& file) {
    return createAs<Sprite>(engine, file);
}

std::shared_ptr<Sprite> Sprite::createWithImage(ImagePtr image) {
    auto s = std::make_shared<Sprite>();
    s->setImage(std::move(image));
    return s;
}

bool Sprite::initWithFile(Engine& engine, const std::string& file) {
    setImage(engine.loadImage(file));
    return image_ != nullptr;
}

void Sprite::setImage(ImagePtr image) {
    image_ = std::move(image);
    contentSize_ = image_ ? Size(image_->width(), image_->height()) : Size();
}

void Sprite::draw(RenderContext& ctx, const Affine& toWorld) {
    if (image_) ctx.drawImage(*image_, toWorld, contentSize_, getColor(), getOpacity());
}

}  // namespace bv
