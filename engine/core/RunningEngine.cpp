// The factories that the game calls without naming an engine. Each makes its
// node, picture or tree for the running engine (one per process: the one
// whose director will own the scene the result goes into). This is the one
// place in the engine that looks the running engine up; the engine's own
// parts are handed the engine by whoever makes them.
#include "bv/core/Engine.h"
#include "bv/render/RenderTexture.h"
#include "bv/scene/Label.h"
#include "bv/scene/Sprite.h"
#include "bv/scene/Widgets.h"

namespace bv {

std::shared_ptr<Sprite> Sprite::create(const std::string& file) { return create(Engine::current(), file); }

bool Sprite::initWithFile(const std::string& file) { return initWithFile(Engine::current(), file); }

std::shared_ptr<Label> Label::createWithSystemFont(const std::string& text, const std::string& font, double size) {
    return make(Engine::hasCurrent() ? &Engine::current().fonts() : nullptr, text, font, size);
}

std::shared_ptr<Button> Button::create(const std::string& normal, const std::string& pressed,
                                       const std::string& disabled) {
    return create(Engine::current(), normal, pressed, disabled);
}

std::shared_ptr<ImageView> ImageView::create(const std::string& file) { return create(Engine::current(), file); }

std::shared_ptr<Node> loadLayout(const std::string& file) { return loadLayout(Engine::current(), file); }

std::shared_ptr<RenderTexture> RenderTexture::create(int pixelWidth, int pixelHeight) {
    return create(Engine::current(), pixelWidth, pixelHeight);
}

}  // namespace bv
