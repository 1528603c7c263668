#include "bv/scene/Widgets.h"

#include <nlohmann/json.hpp>

#include "bv/core/Engine.h"
#include "bv/core/Error.h"
#include "bv/flow/Touch.h"
#include "bv/render/Image.h"

namespace bv {

bool isShownOnScreen(const Node* node) {
    for (const Node* n = node; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

std::shared_ptr<Button> Button::create(Engine& engine, const std::string& normal, const std::string& pressed,
                                       const std::string& disabled) {
    auto b = std::make_shared<Button>();
    b->engine_ = &engine;
    b->loadTextureNormal(normal);
    if (!pressed.empty()) b->loadTexturePressed(pressed);
    if (!disabled.empty()) b->loadTextureDisabled(disabled);
    b->init();
    return b;
}

void Button::init() {
    auto l = std::make_shared<TouchListener>();
    l->swallow = true;
    l->onBegan = [this](const Touch& t) {
        if (!touchEnabled_ || !enabled_ || !hitTest(t.location)) return false;
        highlighted_ = true;
        refreshImage();
        auto self = shared_from_this();  // the listener may remove this button
        if (eventFn_) eventFn_(this, TouchEventType::Began);
        return true;
    };
    l->onMoved = [this](const Touch& t) {
        highlighted_ = hitTest(t.location);
        refreshImage();
        auto self = shared_from_this();
        if (eventFn_) eventFn_(this, TouchEventType::Moved);
    };
    l->onEnded = [this](const Touch& t) {
        const bool inside = hitTest(t.location);
        highlighted_ = false;
        refreshImage();
        auto self = shared_from_this();
        if (eventFn_) eventFn_(this, inside ? TouchEventType::Ended : TouchEventType::Canceled);
        if (inside && clickFn_) clickFn_(this);
    };
    l->onCancelled = [this](const Touch&) {
        highlighted_ = false;
        refreshImage();
        auto self = shared_from_this();
        if (eventFn_) eventFn_(this, TouchEventType::Canceled);
    };
    setTouchListener(l);
}

ImagePtr Button::load(const std::string& file) {
    if (!engine_) raiseError("Button: \"" + file + "\" for a button that was not made with Button::create");
    return engine_->loadImage(file);
}

void Button::loadTextureNormal(const std::string& file) {
    normalFile_ = file;
    normal_ = load(file);
    contentSize_ = normal_ ? Size(normal_->width(), normal_->height()) : Size();
    refreshImage();
}

void Button::loadTexturePressed(const std::string& file) {
    pressedFile_ = file;
    pressed_ = load(file);
    refreshImage();
}

void Button::loadTextureDisabled(const std::string& file) {
    disabledFile_ = file;
    disabled_ = load(file);
    refreshImage();
}

void Button::refreshImage() {
    ImagePtr shown = normal_;
    if (!enabled_ && disabled_)
        shown = disabled_;
    else if (highlighted_ && pressed_)
        shown = pressed_;
    const Size keep = contentSize_;
    setImage(shown);
    contentSize_ = keep;  // the normal image sets the size
}

void Button::setTouchEnabled(bool enabled) {
    touchEnabled_ = enabled;
    if (touchListener()) touchListener()->enabled = enabled;
}

void Button::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) highlighted_ = false;
    refreshImage();
}

bool Button::hitTest(Vec2 world) const { return isShownOnScreen(this) && containsWorldPoint(world); }

std::shared_ptr<ImageView> ImageView::create(Engine& engine, const std::string& file) {
    return createAs<ImageView>(engine, file);
}

void ImageView::setTouchEnabled(bool enabled) {
    touchEnabled_ = enabled;
    if (!enabled) {
        setTouchListener(nullptr);
        return;
    }
    auto l = std::make_shared<TouchListener>();
    l->swallow = true;
    l->onBegan = [this](const Touch& t) { return isShownOnScreen(this) && containsWorldPoint(t.location); };
    setTouchListener(l);
}

// ---- layout files -------------------------------------------------------------

namespace {

using nlohmann::json;

[[noreturn]] void bad(const std::string& file, const std::string& what) {
    raiseError("layout \"" + file + "\": " + what);
}

Vec2 pair(const json& w, const char* key, Vec2 def, const std::string& file) {
    if (!w.contains(key)) return def;
    const json& v = w[key];
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        bad(file, std::string("\"") + key + "\" must be [x, y]");
    return {v[0].get<double>(), v[1].get<double>()};
}

std::string text(const json& w, const char* key, const std::string& file, bool required) {
    if (!w.contains(key)) {
        if (required) bad(file, std::string("a widget lacks \"") + key + "\"");
        return {};
    }
    if (!w[key].is_string()) bad(file, std::string("\"") + key + "\" must be a text");
    return w[key].get<std::string>();
}

NodePtr build(Engine& engine, const json& w, const std::string& file, int depth) {
    if (!w.is_object()) bad(file, "a widget must be an object");
    if (depth > 32) bad(file, "widgets nest too deep");
    const std::string kind = text(w, "kind", file, true);
    const std::string name = text(w, "name", file, false);
    NodePtr node;
    if (kind == "panel") {
        node = Node::create();
        const Vec2 size = pair(w, "size", {0, 0}, file);
        node->setContentSize({size.x, size.y});
    } else if (kind == "sprite") {
        node = ImageView::create(engine, text(w, "image", file, true));
    } else if (kind == "button") {
        node = Button::create(engine, text(w, "normal", file, true), text(w, "pressed", file, false),
                              text(w, "disabled", file, false));
    } else {
        bad(file, "unknown widget kind \"" + kind + "\"");
    }
    node->setName(name);
    if (w.contains("tag")) {
        if (!w["tag"].is_number_integer()) bad(file, "\"tag\" of \"" + name + "\" must be an integer");
        node->setTag(w["tag"].get<int>());
    }
    node->setPosition(pair(w, "position", {0, 0}, file));
    node->setAnchorPoint(pair(w, "anchor", {0.5, 0.5}, file));
    if (w.contains("z")) {
        if (!w["z"].is_number_integer()) bad(file, "\"z\" of \"" + name + "\" must be an integer");
        node->setLocalZOrder(w["z"].get<int>());
    }
    if (w.contains("scale")) {
        if (!w["scale"].is_number()) bad(file, "\"scale\" of \"" + name + "\" must be a number");
        node->setScale(w["scale"].get<double>());
    }
    if (w.contains("visible")) {
        if (!w["visible"].is_boolean()) bad(file, "\"visible\" of \"" + name + "\" must be true or false");
        node->setVisible(w["visible"].get<bool>());
    }
    if (w.contains("children")) {
        if (!w["children"].is_array()) bad(file, "\"children\" of \"" + name + "\" must be a list");
        for (const auto& c : w["children"]) node->addChild(build(engine, c, file, depth + 1));
    }
    return node;
}

}  // namespace

std::shared_ptr<Node> loadLayout(Engine& engine, const std::string& file) {
    auto& files = engine.files();
    const std::string path = files.fullPathForFilename(file);
    if (path.empty()) raiseError("layout \"" + file + "\" not found");
    const BoundedRead content = files.readText(path);
    if (!content) raiseError("layout \"" + file + "\" cannot be read: it " + content.problem);
    json doc = json::parse(*content.bytes, nullptr, false);
    if (doc.is_discarded()) bad(file, "not valid JSON");
    if (!doc.is_object() || !doc.contains("root")) bad(file, "lacks \"root\"");
    return build(engine, doc["root"], file, 0);
}

}  // namespace bv
